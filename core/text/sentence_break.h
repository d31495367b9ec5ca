// Sentence segmentation by the default rules of Unicode Standard Annex #29,
// computed from ICU's Sentence_Break property (see word_break.h for how
// input is read).
#pragma once

#include <cstddef>
#include <string_view>
#include <cstdint>
#include <vector>

#include "core/text/break_props.h"

namespace quarnel::core::text {

// Byte offsets of the sentence boundaries of `utf8`, ascending: 0 and
// utf8.size() are included for a non-empty text; an empty text has none.
std::vector<std::size_t> sentence_boundaries(std::string_view utf8);

// The number of sentences of `utf8` that hold at least one character with
// the Alphabetic property or of general category Number; "..." alone is
// none, "Version 2.0 is out." is one.
std::size_t count_unicode_sentences(std::string_view utf8);

// Whether `c` is a full stop of Chinese and Japanese text: "。", "！",
// "？", "．" or the half-width "｡" (each a sentence terminal by the
// Sentence_Break property), for rules that end sentences by their marks.
constexpr bool is_wide_sentence_end(char32_t c) {
  return c == 0x3002 || c == 0xFF01 || c == 0xFF1F || c == 0xFF0E || c == 0xFF61;
}

// Buffers of the segmentation, kept from one text to the next.
struct SentenceScratch {
  detail::BreakUnits units;
  std::vector<std::uint32_t> base;
  std::vector<std::uint8_t> tail;
  std::vector<std::uint32_t> first_strong;
};

// count_unicode_sentences for many texts in turn (the lines of a page),
// without fresh buffers for each.
class SentenceCounter {
 public:
  std::size_t count(std::string_view utf8);

 private:
  SentenceScratch scratch_;
};

}  // namespace quarnel::core::text
