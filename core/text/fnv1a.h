// FNV-1a, 64 bits: a stable hash of a text's bytes for names and marks that
// are written down (lock file names, the hashes of shipped texts), so its
// value must never change.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel::core::text {

constexpr std::uint64_t fnv1a_64(std::string_view text) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

}  // namespace quarnel::core::text
