#include "core/robots/path_pattern.h"

#include "core/text/ascii.h"

namespace quarnel::core::robots {
namespace {

bool is_unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

void append_escape(std::string& out, unsigned char c) {
  static const char digits[] = "0123456789ABCDEF";
  out += '%';
  out += digits[c >> 4];
  out += digits[c & 15];
}

}  // namespace

std::string normalize_robots_path(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' && i + 2 < text.size() &&
        text::hex_digit_value(text[i + 1]) >= 0 && text::hex_digit_value(text[i + 2]) >= 0) {
      auto value = static_cast<unsigned char>(text::hex_digit_value(text[i + 1]) * 16 +
                                              text::hex_digit_value(text[i + 2]));
      if (is_unreserved(value)) {
        out += static_cast<char>(value);
      } else {
        append_escape(out, value);
      }
      i += 2;
    } else if (c <= 0x20 || c >= 0x7F || c == '%') {
      // A lone "%" is written %25, so that a decoded character after it
      // cannot make a new escape: the spelling is stable when repeated.
      append_escape(out, c);
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool pattern_matches(std::string_view pattern, std::string_view path) {
  bool anchored = pattern.ends_with('$');
  if (anchored) pattern.remove_suffix(1);
  size_t star = pattern.find('*');
  if (star == std::string_view::npos) {
    return anchored ? path == pattern : path.starts_with(pattern);
  }
  // The first piece is a prefix; every further piece is found leftmost
  // after the one before, which is enough for a prefix match; an anchored
  // pattern's last piece must also end the path.
  std::string_view first = pattern.substr(0, star);
  if (!path.starts_with(first)) return false;
  size_t position = first.size();
  std::string_view rest = pattern.substr(star + 1);
  for (;;) {
    size_t next = rest.find('*');
    std::string_view piece = rest.substr(0, next);
    if (next == std::string_view::npos) {
      if (!anchored) return path.find(piece, position) != std::string_view::npos;
      return path.size() >= position + piece.size() && path.ends_with(piece);
    }
    size_t found = path.find(piece, position);
    if (found == std::string_view::npos) return false;
    position = found + piece.size();
    rest = rest.substr(next + 1);
  }
}

}  // namespace quarnel::core::robots
