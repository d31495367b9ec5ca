// ASCII helpers for the byte-level grammars (JSON, URLs, headers), where
// letters, digits and case are ASCII by definition.
#pragma once

#include <cstddef>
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

// Equal but for the case of ASCII letters ("Content-Type", "content-type").
constexpr bool ascii_iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    char y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace quarnel::core::text
