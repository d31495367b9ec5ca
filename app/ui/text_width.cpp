/*
 * Adds up table widths in thousandths of an em and scales the sum by the font size, without asking
 * a real font. Truncation uses the same advances as the estimate, so both agree on what fits. Text
 * is walked by code point, so a cut never splits a UTF-8 sequence.
 */
#include "app/ui/text_width.h"

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"

namespace quarnel::app::ui {
namespace {

// Thousandths of an em for U+0020 .. U+007E.
constexpr unsigned short kAscii[95] = {
    278, 278, 355, 556, 556, 889, 667, 191,   //
    333, 333, 389, 584, 278, 333, 278, 278,   //
    556, 556, 556, 556, 556, 556, 556, 556,   //
    556, 556, 278, 278, 584, 584, 584, 556,   //
    1015, 667, 667, 722, 722, 667, 611, 778,  //
    722, 278, 500, 667, 556, 833, 722, 778,   //
    667, 778, 722, 667, 611, 722, 667, 944,   //
    667, 667, 611, 278, 278, 278, 469, 556,   //
    333, 556, 556, 500, 556, 556, 278, 556,   //
    556, 222, 222, 500, 222, 833, 556, 556,   //
    556, 556, 333, 500, 278, 556, 500, 722,   //
    500, 500, 500, 334, 260, 334, 584};

// Both ends of a range belong to it.
constexpr char32_t kWide[][2] = {{0x1100, 0x115F}, {0x2E80, 0x303E}, {0x3041, 0x33FF}, {0x3400, 0x4DBF},
                                 {0x4E00, 0x9FFF}, {0xA960, 0xA97F}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
                                 {0xFE30, 0xFE4F}, {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}};

// U+2026 lies outside kWide, so advance() gives it 600; truncate_to_width() writes that number
// out, and the two must change together.
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

float advance(char32_t c) {
  if (c >= 0x20 && c <= 0x7E) return kAscii[c - 0x20];
  for (const auto& range : kWide) {
    if (c >= range[0] && c <= range[1]) return 1000;
  }
  return 600;
}

float advance_sum(std::string_view utf8) {
  float sum = 0;
  std::size_t at = 0;
  while (at < utf8.size()) sum += advance(core::next_code_point(utf8, &at));
  return sum;
}

}  // namespace

// "Hi" at 10 px: 722 + 222 = 944 thousandths, so 9.44 px.
float estimate_text_width(std::string_view utf8, float font_px) {
  float sum = advance_sum(utf8);
  if (sum < 0) sum = 0;
  return font_px * sum / 1000.0f;
}

// "Hi Bob" at 10 px with a limit of 20: "Hi " needs 18.22 px with the ellipsis and "Hi B" 24.89,
// so the prefix is "Hi ", trimmed to "Hi…". When no character fits, the result is "…" alone, even
// if that is wider than the limit.
std::string truncate_to_width(std::string_view utf8, float font_px, float limit_px) {
  if (limit_px >= estimate_text_width(utf8, font_px)) return std::string(utf8);
  // The ellipsis counts 600 in every candidate; the prefix's advances add up.
  float prefix_sum = 0;
  std::size_t prefix_end = 0;
  std::size_t at = 0;
  while (at < utf8.size()) {
    std::size_t next = at;
    const char32_t c = core::next_code_point(utf8, &next);
    const float candidate = prefix_sum + advance(c) + 600.0f;
    if (font_px * candidate / 1000.0f > limit_px) break;
    prefix_sum += advance(c);
    prefix_end = next;
    at = next;
  }
  std::string prefix(utf8.substr(0, prefix_end));
  // Trailing White_Space goes before the ellipsis.
  while (!prefix.empty()) {
    // Steps back over continuation bytes to the lead byte: for U+3000 (E3 80 80) two steps, and
    // the resize then drops all three bytes.
    std::size_t last = prefix.size() - 1;
    while (last > 0 && (static_cast<unsigned char>(prefix[last]) & 0xC0) == 0x80) --last;
    std::size_t pos = last;
    const char32_t c = core::next_code_point(prefix, &pos);
    if (!core::text::is_white_space(c)) break;
    prefix.resize(last);
  }
  return prefix + std::string(kEllipsis);
}

}  // namespace quarnel::app::ui
