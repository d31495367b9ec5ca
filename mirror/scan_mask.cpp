#include "mirror/scan_mask.h"

namespace quarnel::mirror {

namespace {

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

}  // namespace

std::optional<std::string> masked_for_scan(std::string_view text, core::Encoding encoding) {
  using E = core::Encoding;
  if (encoding != E::kShiftJis && encoding != E::kBig5 && encoding != E::kEucKr && encoding != E::kGbk &&
      encoding != E::kGb18030 && encoding != E::kIso2022Jp) {
    return std::nullopt;
  }
  std::string masked(text);
  if (encoding == E::kIso2022Jp) {
    // Its escapes switch what the bytes after them are: ASCII, JIS Roman
    // (0x5C is a yen sign, 0x7E an overline), half-width katakana or a
    // two-byte set; only ASCII keeps every byte its meaning.
    enum class Mode { ascii, roman, katakana, two_byte } mode = Mode::ascii;
    for (std::size_t i = 0; i < masked.size(); ++i) {
      const char c = masked[i];
      if (c == '\x1B' && i + 2 < masked.size()) {
        const char a = masked[i + 1];
        const char b = masked[i + 2];
        if (a == '$' && (b == '@' || b == 'B')) mode = Mode::two_byte;
        if (a == '(' && b == 'B') mode = Mode::ascii;
        if (a == '(' && b == 'J') mode = Mode::roman;
        if (a == '(' && b == 'I') mode = Mode::katakana;
        masked[i] = masked[i + 1] = masked[i + 2] = '\x80';
        i += 2;
        continue;
      }
      if (c == '\n' || c == '\r') continue;
      const bool mask = mode == Mode::two_byte || mode == Mode::katakana ||
                        (mode == Mode::roman && (c == '\\' || c == '~'));
      if (mask) masked[i] = '\x80';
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

}  // namespace quarnel::mirror
