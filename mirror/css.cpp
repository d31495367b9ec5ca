#include "mirror/css.h"

#include <optional>
#include <string>

#include "core/text/ascii.h"

namespace quarnel::mirror {

namespace {

bool is_css_space(unsigned char c) {
  return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ';
}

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
  if (j >= css.size()) return {open + 1, css.size(), css.size()};
  return {open + 1, j, j + 1};
}

bool in(unsigned char c, unsigned char low, unsigned char high) { return c >= low && c <= high; }

// How many bytes the character at `at` takes past its first, by the
// decoders' rules for the encodings whose later bytes may be ASCII; 0 for a
// single byte (or a lead whose next byte the decoder gives back).
std::size_t later_bytes(std::string_view text, std::size_t at, core::Encoding encoding) {
  using E = core::Encoding;
  const auto lead = static_cast<unsigned char>(text[at]);
  if (at + 1 >= text.size()) return 0;
  const auto next = static_cast<unsigned char>(text[at + 1]);
  switch (encoding) {
    case E::kShiftJis:
      return (in(lead, 0x81, 0x9F) || in(lead, 0xE0, 0xFC)) && (in(next, 0x40, 0x7E) || in(next, 0x80, 0xFC)) ? 1
                                                                                                              : 0;
    case E::kBig5:
      return in(lead, 0x81, 0xFE) && (in(next, 0x40, 0x7E) || in(next, 0xA1, 0xFE)) ? 1 : 0;
    case E::kEucKr:
      return in(lead, 0x81, 0xFE) && in(next, 0x41, 0xFE) ? 1 : 0;
    case E::kGbk:
    case E::kGb18030:
      if (!in(lead, 0x81, 0xFE)) return 0;
      if (in(next, 0x30, 0x39)) {
        return at + 3 < text.size() && in(static_cast<unsigned char>(text[at + 2]), 0x81, 0xFE) &&
                       in(static_cast<unsigned char>(text[at + 3]), 0x30, 0x39)
                   ? 3
                   : 0;
      }
      return in(next, 0x40, 0x7E) || in(next, 0x80, 0xFE) ? 1 : 0;
    default:
      return 0;
  }
}

// The text with every byte that is not a character of its own (a
// character's later bytes; ISO-2022-JP's two-byte runs and escapes) made
// 0x80, a byte the scan gives no meaning; none when the encoding has none.
std::optional<std::string> masked_for_scan(std::string_view css, core::Encoding encoding) {
  using E = core::Encoding;
  if (encoding != E::kShiftJis && encoding != E::kBig5 && encoding != E::kEucKr && encoding != E::kGbk &&
      encoding != E::kGb18030 && encoding != E::kIso2022Jp) {
    return std::nullopt;
  }
  std::string masked(css);
  if (encoding == E::kIso2022Jp) {
    bool two_byte = false;
    for (std::size_t i = 0; i < masked.size(); ++i) {
      if (masked[i] == '\x1B' && i + 2 < masked.size()) {
        const char a = masked[i + 1];
        const char b = masked[i + 2];
        if (a == '$' && (b == '@' || b == 'B')) two_byte = true;
        if (a == '(' && (b == 'B' || b == 'J' || b == 'I')) two_byte = false;
        masked[i] = masked[i + 1] = masked[i + 2] = '\x80';
        i += 2;
      } else if (two_byte && masked[i] != '\n') {
        masked[i] = '\x80';
      }
    }
    return masked;
  }
  for (std::size_t i = 0; i < masked.size(); ++i) {
    const std::size_t later = later_bytes(masked, i, encoding);
    for (std::size_t k = 1; k <= later; ++k) masked[i + k] = '\x80';
    i += later;
  }
  return masked;
}

}  // namespace

std::vector<CssUrlRef> scan_css(std::string_view text, core::Encoding encoding) {
  // Offsets stay those of `text`: only bytes are masked, none removed.
  const std::optional<std::string> masked = masked_for_scan(text, encoding);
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
        const std::size_t close = css.find(')', k);
        i = close == std::string_view::npos ? n : close + 1;
      }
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
