// Shared by the word and sentence segmenters: one decoded code point with
// its break property and where it starts in the UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnel::core::text::detail {

struct BreakUnit {
  std::uint32_t prop;   // ICU UWordBreakValues or USentenceBreak value
  std::size_t offset;   // byte offset of the code point
  char32_t c;
};

// Decodes `utf8` (ill-formed runs as U+FFFD) and looks up `property`
// (a UProperty) for each code point.
std::vector<BreakUnit> decode_break_units(std::string_view utf8, int property);

}  // namespace quarnel::core::text::detail
