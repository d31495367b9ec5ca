// ASCII helpers for the byte-level grammars (JSON, URLs, headers), where
// letters, digits and case are ASCII by definition.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core::text {

constexpr bool is_ascii_digit(int c) {
  return c >= '0' && c <= '9';
}

// 0..15 for a hexadecimal digit of either case, else -1.
constexpr int hex_digit_value(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace quarnel::core::text
