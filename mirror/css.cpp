/*
 * Walks CSS bytes with one index, and each branch moves that index past a whole construct: a
 * string, a comment, an at-word or a url(...). Text inside strings and comments is therefore not
 * searched for url(. The flag import_pending links the branches: @import sets it, the next
 * reference takes and clears it, and a semicolon or brace drops it.
 */
#include "mirror/css.h"

#include <optional>
#include <string>

#include "core/text/ascii.h"
#include "mirror/scan_mask.h"

namespace quarnel::mirror {

namespace {

bool is_css_space(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

// Bytes from 0x80 up count as name bytes, so a multi-byte character directly before "url(" makes
// it part of a longer name.
bool is_name_byte(unsigned char c) {
  return core::text::is_ascii_digit(c) || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z') || c == '_' ||
         c == '-' || c >= 0x80;
}

// The string whose opening quote stands at `open`: its content ends at the
// matching quote, a line feed or the end; a backslash takes the next byte.
struct CssString {
  std::size_t start;
  std::size_t end;
  std::size_t next;  // after the closing byte
};

// For "a\"b" with the opening quote at 0, the result is start 1, end 5 and next 6; the backslash
// stays in the range.
CssString read_string(std::string_view css, std::size_t open) {
  const char quote = css[open];
  std::size_t j = open + 1;
  while (j < css.size()) {
    if (css[j] == '\\') {
      j += 2;
      continue;
    }
    if (css[j] == quote || css[j] == '\n') break;
    ++j;
  }
  // A backslash as the last byte moves j one past the size, so the result is clamped to the text.
  if (j >= css.size()) return {open + 1, css.size(), css.size()};
  return {open + 1, j, j + 1};
}

}  // namespace

std::vector<CssUrlRef> scan_css(std::string_view text, core::Encoding encoding) {
  // Offsets stay those of `text`: only bytes are masked, none removed.
  const std::optional<std::string> masked = masked_for_scan(text, encoding);
  // This view may point into masked, which has to live until the scan ends.
  const std::string_view css = masked ? std::string_view(*masked) : text;
  std::vector<CssUrlRef> refs;
  bool import_pending = false;
  const std::size_t n = css.size();
  std::size_t i = 0;
  const auto report = [&](std::size_t start, std::size_t end) {
    refs.push_back({start, end, import_pending});
    import_pending = false;
  };
  while (i < n) {
    const auto c = static_cast<unsigned char>(css[i]);
    if (c == '"' || c == '\'') {
      const CssString s = read_string(css, i);
      // Without a pending import a string is plain content and is only skipped.
      if (import_pending) report(s.start, s.end);
      i = s.next;
    } else if (c == '/' && i + 1 < n && css[i + 1] == '*') {
      const std::size_t close = css.find("*/", i + 2);
      i = close == std::string_view::npos ? n : close + 2;
    } else if (c == ';' || c == '{' || c == '}') {
      import_pending = false;
      ++i;
    } else if (c == '@') {
      std::size_t j = i + 1;
      while (j < n && is_name_byte(static_cast<unsigned char>(css[j]))) ++j;
      if (core::text::ascii_iequals(css.substr(i + 1, j - i - 1), "import")) import_pending = true;
      i = j;
    } else if ((c | 0x20) == 'u' && i + 3 < n && (css[i + 1] | 0x20) == 'r' &&
               (css[i + 2] | 0x20) == 'l' && css[i + 3] == '(' &&
               !(i > 0 && is_name_byte(static_cast<unsigned char>(css[i - 1])))) {
      std::size_t k = i + 4;
      while (k < n && is_css_space(static_cast<unsigned char>(css[k]))) ++k;
      if (k >= n) break;
      std::size_t start = 0;
      std::size_t end = 0;
      if (css[k] == '"' || css[k] == '\'') {
        const CssString s = read_string(css, k);
        start = s.start;
        end = s.end;
        k = s.next;
        while (k < n && is_css_space(static_cast<unsigned char>(css[k]))) ++k;
        if (k < n && css[k] == ')') ++k;
        i = k;
      } else {
        start = k;
        while (k < n && !is_css_space(static_cast<unsigned char>(css[k])) && css[k] != ')') ++k;
        end = k;
        // Anything between the end of the address and the closing parenthesis is skipped
        // unreported.
        const std::size_t close = css.find(')', k);
        i = close == std::string_view::npos ? n : close + 1;
      }
      // An empty url() yields no reference but still uses up the import, so a later string is not
      // taken for its target.
      if (end > start) {
        report(start, end);
      } else {
        import_pending = false;
      }
    } else {
      ++i;
    }
  }
  return refs;
}

}  // namespace quarnel::mirror
