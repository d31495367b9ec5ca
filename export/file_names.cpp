/*
 * Cleans text in two passes: the first swaps code points one by one, the second squeezes the
 * underscores that leaves.
 */
#include "export/file_names.h"

#include "core/encoding/utf8.h"
#include "core/text/name_characters.h"

namespace quarnel::exporting {

std::string replace_unsafe_name_chars(std::string_view text, std::string_view kept) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t at = pos;
    const char32_t c = core::next_code_point(text, &pos);
    // The c < 0x80 test must precede the cast, which could cut a larger code point down to a kept
    // mark.
    if (core::text::is_letter_mark_or_number(c) || (c < 0x80 && kept.find(static_cast<char>(c)) != std::string_view::npos)) {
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
  // Runs are already squeezed, so at most one underscore is left here.
  if (!out.empty() && out.back() == '_') out.pop_back();
  return out;
}

}  // namespace quarnel::exporting
