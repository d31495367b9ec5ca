/*
 * Escapes a text byte by byte for a message, after shortening it when it exceeds a given limit.
 */
#include "core/text/quoted.h"

#include "core/encoding/utf8.h"

namespace quarnel::core::text {

std::string quoted_form(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  // Unsigned, so the bytes of a multi-byte character (0x80 and up) are not taken for control
  // characters and are copied unchanged.
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          out += "\\u{";
          if (c >= 0x10) out += kHex[c >> 4];
          out += kHex[c & 0xF];
          out += '}';
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

std::string quoted_prefix(std::string_view text, std::size_t max_bytes) {
  if (text.size() <= max_bytes) return quoted_form(text);
  return quoted_form(utf8_prefix(text, max_bytes)) + "...";
}

}  // namespace quarnel::core::text
