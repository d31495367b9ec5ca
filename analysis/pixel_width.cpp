/*
 * Measures text by adding up a width for each code point, in thousandths of the font size, and
 * scaling the sum to pixels. char_width looks up one character, text_width_units sums them,
 * text_width_px scales the sum and pixel_width rounds it. Only the last two depend on the font
 * size.
 */
#include "analysis/pixel_width.h"

#include <array>
#include <cmath>
#include <limits>

#include "core/encoding/utf8.h"

namespace quarnel::analysis {
namespace {

// Helvetica advance widths from its Adobe font metrics for 32..126, with
// quotesingle for the apostrophe and grave for the backquote.
// clang-format off
constexpr std::array<std::uint16_t, 95> kAscii = {
  278, 278, 355, 556, 556, 889, 667, 191, 333, 333, 389, 584, 278, 333, 278, 278,  //  !"#$%&'()*+,-./
  556, 556, 556, 556, 556, 556, 556, 556, 556, 556, 278, 278, 584, 584, 584, 556,  // 0-9:;<=>?
  1015, 667, 667, 722, 722, 667, 611, 778, 722, 278, 500, 667, 556, 833, 722, 778, // @A-O
  667, 778, 722, 667, 611, 722, 667, 944, 667, 667, 611, 278, 278, 278, 469, 556,  // P-Z[\]^_
  333, 556, 556, 500, 556, 556, 278, 556, 556, 222, 222, 500, 222, 833, 556, 556,  // `a-o
  556, 556, 333, 500, 278, 556, 500, 722, 500, 500, 500, 334, 260, 334, 584,       // p-z{|}~
};
// clang-format on

struct Range {
  char32_t first;
  // Included in the range, so a single character has first equal to last.
  char32_t last;
  std::uint16_t width;
};

// clang-format off
constexpr Range kFixed[] = {
  {0x2018, 0x201A, 222},
  {0xA0, 0xA0, 278}, {0xB7, 0xB7, 278}, {0xCC, 0xCF, 278}, {0xEC, 0xEF, 278},
  {0xA1, 0xA1, 333}, {0x201C, 0x201E, 333},
  {0x2022, 0x2022, 350},
  {0xB0, 0xB0, 400},
  {0xE7, 0xE7, 500}, {0xFD, 0xFD, 500}, {0xFF, 0xFF, 500},
  {0xA2, 0xA5, 556}, {0xAB, 0xAB, 556}, {0xBB, 0xBB, 556}, {0xE0, 0xE5, 556},
  {0xE8, 0xEB, 556}, {0xF1, 0xF1, 556}, {0xF2, 0xF6, 556}, {0xF8, 0xF8, 556},
  {0xF9, 0xFC, 556}, {0x2013, 0x2013, 556}, {0x20AC, 0x20AC, 556},
  {0xDF, 0xDF, 611},
  {0xC0, 0xC5, 667}, {0xC8, 0xCB, 667}, {0xDD, 0xDD, 667}, {0x100, 0x105, 667},
  {0x112, 0x11B, 667},
  {0xC7, 0xC7, 722}, {0xD1, 0xD1, 722}, {0xD9, 0xDC, 722}, {0x106, 0x10D, 722},
  {0xA9, 0xA9, 737}, {0xAE, 0xAE, 737},
  {0xD2, 0xD6, 778}, {0xD8, 0xD8, 778},
  {0x2014, 0x2014, 1000}, {0x2026, 0x2026, 1000}, {0x2122, 0x2122, 1000},
  {0x300, 0x36F, 0},
  // wide characters
  {0x1100, 0x11FF, 1000}, {0x2E80, 0xA4CF, 1000}, {0xAC00, 0xD7AF, 1000},
  {0xF900, 0xFAFF, 1000}, {0xFE30, 0xFE6F, 1000}, {0xFF00, 0xFF60, 1000},
  {0xFFE0, 0xFFE6, 1000}, {0x1F000, 0x1FAFF, 1000},
};
// clang-format on

constexpr std::uint32_t kOtherWidth = 556;

}  // namespace

std::uint32_t char_width(char32_t c) {
  // Control characters take no room. This test must come first: for a value below 32 the index c -
  // 32 in the next line would wrap around and read outside the table.
  if (c < 32 || c == 127) return 0;
  if (c < 127) return kAscii[c - 32];
  // A combining mark (0x300 to 0x36F) is found here with width 0, so "e" followed by an accent
  // measures 556, the same as the single character for it.
  for (const Range& range : kFixed) {
    if (c >= range.first && c <= range.last) return range.width;
  }
  return kOtherWidth;
}

std::uint32_t text_width_units(std::string_view utf8) {
  // Summed in 64 bits so that a very long text is clamped at the end instead of wrapping around.
  std::uint64_t total = 0;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    // The cast matters where char is signed: a byte from 0x80 up would be negative there and pass
    // the ASCII test.
    const unsigned char byte = static_cast<unsigned char>(utf8[pos]);
    if (byte < 0x80) {
      total += char_width(byte);
      ++pos;
    } else {
      // next_code_point moves pos itself, and the loop relies on it to advance.
      total += char_width(core::next_code_point(utf8, &pos));
    }
  }
  return total > std::numeric_limits<std::uint32_t>::max()
             ? std::numeric_limits<std::uint32_t>::max()
             : static_cast<std::uint32_t>(total);
}

float text_width_px(std::string_view utf8, std::uint32_t font_px) {
  return static_cast<float>(text_width_units(utf8)) * static_cast<float>(font_px) / 1000.0f;
}

std::uint32_t pixel_width(std::string_view utf8, std::uint32_t font_px) {
  const float rounded = std::round(text_width_px(utf8, font_px));
  // Written as a negated comparison, which would turn NaN into 0 as well.
  if (!(rounded > 0.0f)) return 0;
  // 4294967040 is the largest float below 2^32. Casting a float of 2^32 or more to uint32_t is
  // undefined, so the clamp has to come before the cast.
  if (rounded >= 4294967040.0f) return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

}  // namespace quarnel::analysis
