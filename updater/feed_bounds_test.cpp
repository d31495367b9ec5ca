// What the updater takes from a feed that sends more than it should: files
// longer than a manifest can be, an installer longer than it was declared, an
// installer without a declared size, and a redirect from https to http.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "testing/temp_dir.h"
#include "updater/http_client.h"
#include "updater/test_feed.h"
#include "updater/update_check.h"

namespace quarnel::updater {
namespace {

namespace fs = std::filesystem;
using testing::Response;

// Flattens an outcome into one string, such as "network", "up to date" or "staged 1.0.3", so that
// a failed comparison prints what happened instead.
std::string code_of(const CheckOutcome& outcome) {
  if (const auto* failed = std::get_if<Failure>(&outcome)) return std::string(failure_code(failed->kind));
  if (std::holds_alternative<UpToDate>(outcome)) return "up to date";
  return "staged " + std::get<AvailableUpdate>(outcome).version;
}

// An https server on loopback under a certificate made for the run, which
// answers every request with a redirect to `location`.
class RedirectingTlsServer {
 public:
  // Makes a key and a certificate, writes the certificate where the client can load it as its CA,
  // then opens the listener. The thread starts last because serve() reads the context, the
  // listener and the location.
  RedirectingTlsServer(const fs::path& folder, std::string location) : location_(std::move(location)) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
    // Starts a minute in the past so that the certificate is already valid when the client looks
    // at it, and lasts an hour.
    X509_gmtime_adj(X509_getm_notBefore(cert), -60);
    X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer and subject are the same, so the certificate signs itself and can serve as the CA the
    // client trusts.
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    // Clients match an IP address in a URL against the alternative names of type IP, and the CA
    // flag lets the certificate vouch for itself.
    for (const auto& [nid, value] : {std::pair{NID_subject_alt_name, "IP:127.0.0.1"},
                                     std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
      X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
      X509_add_ext(cert, ext, -1);
      X509_EXTENSION_free(ext);
    }
    // Comes after all the fields and extensions, because the signature covers them.
    X509_sign(cert, key, EVP_sha256());
    ca_file_ = folder / "loopback-ca.pem";
    FILE* out = std::fopen(ca_file_.c_str(), "w");
    PEM_write_X509(out, cert);
    std::fclose(out);

    ctx_ = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx_, cert);
    SSL_CTX_use_PrivateKey(ctx_, key);
    // The context holds its own references to both by now.
    X509_free(cert);
    EVP_PKEY_free(key);

    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::listen(listener_, 8);
    // sin_port was left at 0, so the system picks a free port; getsockname() tells which one.
    socklen_t size = sizeof addr;
    ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size);
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~RedirectingTlsServer() {
    // The flag ends a loop that is between connections, and the shutdown wakes a thread blocked in
    // accept(). The context is freed only after the join, as serve() may use it until then.
    stopping_ = true;
    ::shutdown(listener_, SHUT_RDWR);
    ::close(listener_);
    thread_.join();
    SSL_CTX_free(ctx_);
  }
  std::string url(std::string_view path) const { return "https://127.0.0.1:" + std::to_string(port_) + std::string(path); }
  const fs::path& ca_file() const { return ca_file_; }
  int answered() const { return answered_; }

 private:
  // Handles one connection at a time and closes it after one answer, as the "Connection: close"
  // header announces. A failed accept() ends the thread.
  void serve() {
    while (!stopping_) {
      const int fd = ::accept(listener_, nullptr, nullptr);
      if (fd < 0) return;
      SSL* ssl = SSL_new(ctx_);
      SSL_set_fd(ssl, fd);
      if (SSL_accept(ssl) == 1) {
        std::string head;
        char buffer[4096];
        // Reads until the blank line that ends the request's head; searching the whole text finds
        // it even when two reads split it.
        while (head.find("\r\n\r\n") == std::string::npos) {
          const int n = SSL_read(ssl, buffer, sizeof buffer);
          if (n <= 0) break;
          head.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string answer = "HTTP/1.1 302 Found\r\nLocation: " + location_ +
                                   "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        SSL_write(ssl, answer.data(), static_cast<int>(answer.size()));
        // Counts only connections whose TLS handshake went through, so a client that refuses the
        // certificate leaves it at 0.
        ++answered_;
        SSL_shutdown(ssl);
      }
      SSL_free(ssl);
      ::close(fd);
    }
  }

  std::string location_;
  fs::path ca_file_;
  SSL_CTX* ctx_ = nullptr;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::atomic<int> answered_{0};
  std::thread thread_;
};

// The manifest and its signature are read up to their caps and no further:
// a longer answer fails the fetch, whether its length is declared or not.
TEST(FeedBounds, TheManifestAndItsSignatureAreCapped) {
  test::TestFeed feed;
  const HttpClient client = *HttpClient::build("Quarnel/1.0.2");
  const struct {
    const char* name;
    // max_bytes is the cap given to the fetch, served the length the server sends, fetched whether
    // the fetch should succeed.
    std::uint64_t max_bytes;
    std::uint64_t served;
    Response::Framing framing;
    bool fetched;
  } cases[] = {
      {"a manifest at its cap", kMaxManifestBytes, kMaxManifestBytes, Response::Framing::kContentLength, true},
      {"a manifest one byte over", kMaxManifestBytes, kMaxManifestBytes + 1, Response::Framing::kContentLength, false},
      {"a long manifest of no declared length", kMaxManifestBytes, 64 << 20, Response::Framing::kClose, false},
      {"a long chunked manifest", kMaxManifestBytes, 64 << 20, Response::Framing::kChunked, false},
      {"a signature at its cap", kMaxSignatureBytes, kMaxSignatureBytes, Response::Framing::kContentLength, true},
      {"a signature one byte over", kMaxSignatureBytes, kMaxSignatureBytes + 1, Response::Framing::kClose, false},
  };
  for (const auto& c : cases) {
    Response long_answer = Response::text(200, "");
    long_answer.generated_size = c.served;
    long_answer.framing = c.framing;
    feed.server.serve("/long", long_answer);
    // The cap is inclusive: exactly max_bytes passes whole, and one byte more is an error, not a
    // shortened body.
    const auto fetched = client.fetch_bytes(feed.server.url("/long"), kFetchLimit, c.max_bytes);
    EXPECT_EQ(static_cast<bool>(fetched), c.fetched) << c.name;
    if (fetched) EXPECT_EQ(fetched->size(), c.served) << c.name;
    else EXPECT_EQ(fetched.error(), too_long_text(feed.server.url("/long"), c.max_bytes)) << c.name;
  }
  // Through a check: a manifest of no end (64 MiB here) ends it as a failed fetch.
  testing::TempDir dir;
  Response endless = Response::text(200, "");
  endless.generated_size = 64 << 20;
  endless.framing = Response::Framing::kClose;
  feed.server.serve("/latest.json", endless);
  const FeedSource source{feed.manifest_url(), feed.key.key(), "1.0.2", &linux_platform()};
  EXPECT_EQ(code_of(check_for_update(client, source, dir.path() / "update", {})), "network");
}

// An installer is never written past its declared size.
TEST(FeedBounds, TheDownloadStopsAtTheDeclaredSize) {
  test::TestFeed feed;
  testing::TempDir dir;
  const HttpClient client = *HttpClient::build("Quarnel/1.0.2");
  Response long_answer = Response::text(200, "", "application/octet-stream");
  long_answer.generated_size = 64 << 20;
  long_answer.framing = Response::Framing::kClose;
  feed.server.serve("/files/setup", long_answer);
  const fs::path part = dir.path() / "setup.part";
  const auto done = client.download(feed.server.url("/files/setup"), part, kDownloadLimit, 200141);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), too_long_text(feed.server.url("/files/setup"), 200141));
  // The part file is left behind, full to the limit; after a failed download() clearing it away is
  // up to the caller, as the check below does.
  EXPECT_EQ(fs::file_size(part), 200141u);

  // Through a check: the signed size bounds the transfer, and nothing stays.
  const std::string bytes = test::installer_bytes("1.0.3");
  // Starts with the true installer, whose digest would match if the transfer were simply cut at
  // the signed size. The bytes that follow must make it fail.
  Response longer = Response::text(200, bytes + std::string(64 << 20, 'q'), "application/octet-stream");
  longer.framing = Response::Framing::kClose;
  feed.release("1.0.3", bytes);
  feed.server.serve("/files/1.0.3/setup", longer);
  const FeedSource source{feed.manifest_url(), feed.key.key(), "1.0.2", &linux_platform()};
  EXPECT_EQ(code_of(check_for_update(client, source, dir.path() / "update", {})), "checksum");
  // is_empty() throws for a missing folder, so this also shows that the check had made it.
  EXPECT_TRUE(fs::is_empty(dir.path() / "update"));
}

// Without a declared size the download has no bound: such a feed is refused
// before anything is fetched, whatever version it offers.
TEST(FeedBounds, AnInstallerWithoutASizeIsRefused) {
  const std::string bytes = test::installer_bytes("1.0.3");
  // Four feeds in all: a newer and an equal version, each with size 0 and with no size.
  for (const bool newer : {true, false}) {
    for (const char* size : {R"(, "size": 0)", ""}) {
      test::TestFeed feed;
      testing::TempDir dir;
      const HttpClient client = *HttpClient::build("Quarnel/1.0.2");
      feed.server.serve("/files/setup", Response::text(200, bytes, "application/octet-stream"));
      const std::string entry = R"({"url": ")" + feed.server.url("/files/setup") + R"(", "sha256": ")" +
                                render::sha256_hex(bytes) + "\"" + size + "}";
      feed.publish(R"({"version": ")" + std::string(newer ? "1.0.3" : "1.0.2") + R"(", "platforms": {"linux": )" +
                   entry + "}}");
      int download_starts = 0;
      const FeedSource source{feed.manifest_url(), feed.key.key(), "1.0.2", &linux_platform()};
      // For version 1.0.2 the result would otherwise be "up to date", so the size has to be
      // checked before the versions decide.
      EXPECT_EQ(code_of(check_for_update(client, source, dir.path() / "update", [&] { ++download_starts; })),
                "invalid_feed")
          << size << (newer ? " newer" : " same");
      EXPECT_EQ(download_starts, 0);
      EXPECT_TRUE(feed.server.requests_for("/files/setup").empty());
      // Unlike the checksum failure in the test above, this refusal comes before the folder is
      // created.
      EXPECT_FALSE(fs::exists(dir.path() / "update"));
    }
  }
}

// A feed or an installer asked for over https is never fetched over http,
// whatever a redirect says.
TEST(FeedBounds, RedirectsDoNotFallFromHttpsToHttp) {
  // Holds good answers under both paths, so a redirect that was followed would succeed and show up
  // in its requests.
  testing::FixtureServer plain;
  plain.serve("/latest.json", Response::text(200, "{}"));
  plain.serve("/files/setup", Response::text(200, "installer", "application/octet-stream"));
  testing::TempDir dir;
  for (const char* path : {"/latest.json", "/files/setup"}) {
    // Each server makes a new certificate and overwrites loopback-ca.pem, so the client has to be
    // built after it.
    RedirectingTlsServer secure(dir.path(), plain.url(path));
    const HttpClient client = *HttpClient::build("Quarnel/1.0.2", secure.ca_file());
    if (std::string_view(path) == "/latest.json") {
      EXPECT_FALSE(client.fetch_bytes(secure.url(path)));
    } else {
      // The body "installer" is 9 bytes long, so the size limit cannot be the cause of the
      // failure.
      EXPECT_FALSE(client.download(secure.url(path), dir.path() / "setup.part", kDownloadLimit, 9));
    }
    // Without this a failed handshake would pass for a refused redirect.
    EXPECT_EQ(secure.answered(), 1) << path << ": the https request was made";
    EXPECT_TRUE(plain.requests_for(path).empty()) << path << " was fetched in clear text";
  }
  // http to http stays allowed (the feed address is the release's choice).
  testing::FixtureServer hop;
  hop.redirect("/latest.json", 302, plain.url("/latest.json"));
  const HttpClient client = *HttpClient::build("Quarnel/1.0.2");
  // A redirect between two plain addresses is followed, so the refusals above come from the change
  // of scheme.
  const auto followed = client.fetch_bytes(hop.url("/latest.json"));
  ASSERT_TRUE(followed) << followed.error();
  EXPECT_EQ(*followed, "{}");
}

}  // namespace
}  // namespace quarnel::updater
