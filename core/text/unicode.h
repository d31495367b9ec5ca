// Unicode text helpers shared by the configuration, URL rewriting and page
// extraction: full lower-case mapping and White_Space-based trimming and
// collapsing. Input is UTF-8; ill-formed sequences are treated as U+FFFD by
// the lower-casing and as non-space by the white-space helpers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quarnel::core::text {

// The full Unicode lower-case mapping (root locale, so no Turkish or
// Lithuanian special rules; final sigma by context): "ÀB" -> "àb",
// "İ" -> "i̇". Unlike ASCII folding this may change the length.
std::string to_lower(std::string_view utf8);
// The full Unicode upper-case mapping, root locale: "straße" -> "STRASSE".
std::string to_upper(std::string_view utf8);

// Whether `c` has the Unicode White_Space property. Inline for ASCII, where
// texts are split byte by byte: tab to carriage return, and space.
bool is_non_ascii_white_space(char32_t c);
inline bool is_white_space(char32_t c) {
  if (c < 0x80) return c == U' ' || (c >= U'\t' && c <= U'\r');
  return is_non_ascii_white_space(c);
}

// `utf8` without leading and trailing White_Space characters.
std::string_view trim_white_space(std::string_view utf8);
// The same, also trimming C0 controls, DEL and C1 controls (links copied out
// of pages often carry them).
std::string_view trim_white_space_and_controls(std::string_view utf8);

// Every run of White_Space characters becomes one space, and none remains at
// either end: " a \u00A0\n b " -> "a b".
std::string collapse_white_space(std::string_view utf8);

// collapse_white_space over a text that comes in pieces (the text nodes
// under an element), kept to at most `max_bytes` bytes: the collapsed
// concatenation, cut before the first character that does not fit. Once
// cut, further pieces are not looked at, so that a long text is never built
// whole only to be cut.
class CollapsedText {
 public:
  explicit CollapsedText(std::size_t max_bytes = static_cast<std::size_t>(-1)) : max_(max_bytes) {}

  // False once the text is cut: the rest is not wanted.
  bool append(std::string_view utf8);
  // Whether a character was left out (white space at the end never counts).
  bool cut() const { return cut_; }
  const std::string& text() const { return out_; }
  std::string take() { return std::move(out_); }

 private:
  std::string out_;
  std::size_t max_;
  bool pending_space_ = false;
  bool cut_ = false;
};

// The longest prefix of `utf8` of at most `max_bytes` bytes that does not
// end inside a character's bytes.
inline std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  std::size_t at = max_bytes;
  while (at > 0 && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) --at;
  return utf8.substr(0, at);
}

// The characters of UTF-8 text, counted as the bytes that start a sequence
// (what column widths and length limits count).
inline std::size_t scalar_count(std::string_view utf8) {
  std::size_t n = 0;
  for (unsigned char c : utf8) n += (c & 0xC0) != 0x80;
  return n;
}

// The first `n` characters of UTF-8 text, counted as scalar_count counts
// them: a cut never falls inside a character's bytes.
inline std::string_view scalar_prefix(std::string_view utf8, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t chars = 0; at < utf8.size(); ++at) {
    const bool lead = (static_cast<unsigned char>(utf8[at]) & 0xC0) != 0x80;
    if (lead && ++chars > n) break;
  }
  return utf8.substr(0, at);
}

// The longest prefix of UTF-8 text of at most `max_chars` characters (as
// scalar_count counts them) and `max_bytes` bytes that ends where a
// user-perceived character ends: a letter keeps its combining marks.
std::string_view grapheme_prefix(std::string_view utf8, std::size_t max_chars, std::size_t max_bytes);

}  // namespace quarnel::core::text
