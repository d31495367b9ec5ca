/*
 * Hashes the whole text in one call, then writes both 64-bit halves as hex from their last digit
 * backwards.
 */
#include "core/records/content_hash.h"

#include <xxhash.h>

namespace quarnel::core {

std::string content_hash(std::string_view normalised_text) {
  // Without this return, empty input would get the ordinary 32-digit hash of zero bytes.
  if (normalised_text.empty()) return {};
  const XXH128_hash_t h = XXH3_128bits(normalised_text.data(), normalised_text.size());
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out(32, '0');
  // i = 0 puts the lowest four bits of each half at positions 15 and 31; i = 15 puts the highest
  // at 0 and 16.
  for (int i = 0; i < 16; ++i) {
    out[15 - i] = kDigits[(h.high64 >> (4 * i)) & 0xf];
    out[31 - i] = kDigits[(h.low64 >> (4 * i)) & 0xf];
  }
  return out;
}

}  // namespace quarnel::core
