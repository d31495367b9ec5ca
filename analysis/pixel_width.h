// The width model of search-result snippets: every character has a width in
// thousandths of the font size (Helvetica's metrics for ASCII, a fixed table
// for common Latin-1 and punctuation, 1000 for wide East Asian characters
// and emoji, 556 for the rest). Titles are measured at 20 px, descriptions
// at 13 px.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel::analysis {

inline constexpr std::uint32_t kTitleFontPx = 20;
inline constexpr std::uint32_t kDescriptionFontPx = 13;

std::uint32_t char_width(char32_t c);

// The sum of char_width over the text's characters (saturating).
std::uint32_t text_width_units(std::string_view utf8);

// The text's width at `font_px` in single precision, unrounded.
float text_width_px(std::string_view utf8, std::uint32_t font_px);

// text_width_px rounded half away from zero and clamped to 0..4294967295:
// the width the rules compare with the pixel limits.
std::uint32_t pixel_width(std::string_view utf8, std::uint32_t font_px);

}  // namespace quarnel::analysis
