// A fixed estimate of a text's width in pixels, the same on every computer
// and in every language: advance widths of a proportional sans-serif face
// for printable ASCII, a full em for East Asian wide characters, 0.6 em for
// everything else. Pixel meters, tab and column widths and the shortening
// of titles to a pixel limit use it.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::app::ui {

float estimate_text_width(std::string_view utf8, float font_px);
// The text when its estimate fits; else its longest prefix that fits with
// "…", trailing white space removed before the "…".
std::string truncate_to_width(std::string_view utf8, float font_px, float limit_px);

}  // namespace quarnel::app::ui
