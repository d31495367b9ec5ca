// For the updater's tests: an update feed on loopback signed with a key
// pair made for the test run (no signing key exists anywhere else), and
// the few helpers the tests share.
#pragma once

#include <openssl/evp.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "fetch/http_auth.h"
#include "render/digest.h"
#include "testing/fixture_server.h"
#include "updater/feed_signature.h"

namespace quarnel::updater::test {

class TestKey {
 public:
  TestKey() {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY* key = nullptr;
    EVP_PKEY_keygen_init(ctx);
    EVP_PKEY_keygen(ctx, &key);
    EVP_PKEY_CTX_free(ctx);
    key_.reset(key);
  }
  // The public key as a build carries it: base64 and a line break.
  std::string public_text() const {
    std::string raw(32, '\0');
    std::size_t size = raw.size();
    EVP_PKEY_get_raw_public_key(key_.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
    return fetch::base64_encode(raw) + "\n";
  }
  // The detached signature file: base64 of the 64 signature bytes and a line break.
  std::string sign(std::string_view bytes) const {
    std::string signature(64, '\0');
    std::size_t size = signature.size();
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    EVP_DigestSignInit(md, nullptr, nullptr, nullptr, key_.get());
    EVP_DigestSign(md, reinterpret_cast<unsigned char*>(signature.data()), &size,
                   reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    EVP_MD_CTX_free(md);
    return fetch::base64_encode(signature) + "\n";
  }
  UpdateKey key() const { return *parse_update_key(public_text()); }

 private:
  struct Free {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
  };
  std::unique_ptr<EVP_PKEY, Free> key_;
};

// An installer's bytes: recognisable, and a shell script so that the Linux
// apply step can really start it.
inline std::string installer_bytes(std::string_view version, std::size_t padding = 200000) {
  std::string text = "#!/bin/sh\n# Quarnel " + std::string(version) + " installer\n";
  text += "printf '%s\\n' \"$@\" > \"$0.args\"\nexit 0\n#";
  text.append(padding, 'q');
  text += "\n";
  return text;
}

inline std::string asset_json(const std::string& url, std::string_view bytes, std::optional<std::uint64_t> size = {},
                              std::optional<std::string> sha256 = {}) {
  const std::string digest = sha256 ? *sha256 : render::sha256_hex(bytes);
  std::string json = R"({"url": ")" + url + R"(", "sha256": ")" + digest + "\"";
  json += ", \"size\": " + std::to_string(size ? *size : bytes.size()) + "}";
  return json;
}

// A feed: "/latest.json", "/latest.json.sig" and the installers below
// "/files/".
struct TestFeed {
  testing::FixtureServer server;
  TestKey key;

  std::string manifest_url() const { return server.url("/latest.json"); }
  // Publishes a manifest, signed as served.
  void publish(const std::string& manifest) {
    server.serve("/latest.json", testing::Response::text(200, manifest, "application/json"));
    server.serve("/latest.json.sig", testing::Response::text(200, key.sign(manifest)));
  }
  // A release of `version` whose Linux and Windows entries both name this
  // installer; `asset` overrides them.
  std::string release(std::string_view version, const std::string& bytes, std::optional<std::string> asset = {}) {
    const std::string path = "/files/" + std::string(version) + "/setup";
    server.serve(path, testing::Response::text(200, bytes, "application/octet-stream"));
    const std::string entry = asset ? *asset : asset_json(server.url(path), bytes);
    const std::string manifest = R"({"version": ")" + std::string(version) +
                                 R"(", "notes": "Faster crawls.\nNew AI pages.", "platforms": {"windows": )" + entry +
                                 ", \"linux\": " + entry + ", \"macos\": null}}";
    publish(manifest);
    return manifest;
  }
};

inline std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace quarnel::updater::test
