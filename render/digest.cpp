#include "render/digest.h"

#include <openssl/evp.h>

namespace quarnel::render {

Digest::Digest(const EVP_MD* algorithm) : context_(EVP_MD_CTX_new()) {
  EVP_DigestInit_ex(context_, algorithm, nullptr);
}

Digest::~Digest() {
  EVP_MD_CTX_free(context_);
}

void Digest::update(const void* data, std::size_t size) {
  EVP_DigestUpdate(context_, data, size);
}

std::string Digest::hex() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  EVP_DigestFinal_ex(context_, out, &length);
  return to_hex(std::string_view(reinterpret_cast<const char*>(out), length));
}

std::string to_hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out.push_back(kDigits[c >> 4]);
    out.push_back(kDigits[c & 15]);
  }
  return out;
}

std::string sha256_hex(std::string_view bytes) {
  Digest digest(EVP_sha256());
  digest.update(bytes.data(), bytes.size());
  return digest.hex();
}

}  // namespace quarnel::render
