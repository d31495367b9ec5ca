// Incremental message digests (MD5, SHA-256) over OpenSSL, written out as
// lower-case hexadecimal.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

typedef struct evp_md_st EVP_MD;
typedef struct evp_md_ctx_st EVP_MD_CTX;

namespace quarnel::render {

class Digest {
 public:
  explicit Digest(const EVP_MD* algorithm);
  ~Digest();
  Digest(const Digest&) = delete;
  Digest& operator=(const Digest&) = delete;

  void update(const void* data, std::size_t size);
  // The digest of everything fed so far; the object is spent afterwards.
  std::string hex();

 private:
  EVP_MD_CTX* context_;
};

std::string to_hex(std::string_view bytes);
std::string sha256_hex(std::string_view bytes);

}  // namespace quarnel::render
