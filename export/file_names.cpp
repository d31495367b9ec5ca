#include "export/file_names.h"

#include <unicode/uchar.h>

#include "core/encoding/utf8.h"

namespace quarnel::exporting {

namespace {

bool is_letter_or_digit(char32_t c) {
  if (c < 0x80) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  }
  if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(static_cast<UChar32>(c));
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

}  // namespace

std::string replace_unsafe_name_chars(std::string_view text, std::string_view kept) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = core::next_code_point(text, &pos);
    if (is_letter_or_digit(c) || (c < 0x80 && kept.find(static_cast<char>(c)) != std::string_view::npos)) {
      out.append(text.substr(at, pos - at));
    } else {
      out += '_';
    }
  }
  return out;
}

std::string sanitize_file_name(std::string_view text) {
  const std::string mapped = replace_unsafe_name_chars(text, "-");
  std::string out;
  out.reserve(mapped.size());
  for (char c : mapped) {
    if (c == '_' && (out.empty() || out.back() == '_')) continue;
    out += c;
  }
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

}  // namespace quarnel::exporting
