// Shared by the word and sentence segmenters: the decoded code points of a
// text as break properties with the byte offsets where they start.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quarnel::core::text::detail {

struct BreakUnits {
  std::vector<std::uint8_t> prop;     // ICU UWordBreakValues or USentenceBreak value
  std::vector<std::size_t> offset;    // byte offset of each code point
};

// Decodes `utf8` (ill-formed runs as U+FFFD) and looks up `property`
// (UCHAR_WORD_BREAK or UCHAR_SENTENCE_BREAK) for each code point.
BreakUnits decode_break_units(std::string_view utf8, int property);
// The same into `out`, reusing its buffers.
void decode_break_units(std::string_view utf8, int property, BreakUnits& out);

// The property (UCHAR_WORD_BREAK or UCHAR_SENTENCE_BREAK) of each ASCII
// character.
const std::array<std::uint8_t, 128>& ascii_break_props(int property);

// Whether every byte of `text` is ASCII.
bool is_ascii(std::string_view text);

// The code point starting at byte `offset` (U+FFFD when ill-formed).
char32_t code_point_at(std::string_view utf8, std::size_t offset);

}  // namespace quarnel::core::text::detail
