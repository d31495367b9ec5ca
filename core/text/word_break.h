// Word segmentation by the default rules of Unicode Standard Annex #29,
// computed from ICU's Word_Break property. Page texts are counted and
// hashed by these segments, so the rules are applied exactly, without the
// dictionary tailoring of ICU's own break iterator. Input is UTF-8;
// ill-formed bytes are read as U+FFFD, one per maximal ill-formed run.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace quarnel::core::text {

// Byte offsets of the word boundaries of `utf8`, ascending: 0 and
// utf8.size() are included for a non-empty text; an empty text has none.
std::vector<std::size_t> word_boundaries(std::string_view utf8);

// Whether `segment` holds a character with the Alphabetic property or of
// general category Number, which is what makes a segment a word.
bool has_alphanumeric(std::string_view segment);

// Calls `visit(word)` for each segment between word boundaries that is a
// word (see has_alphanumeric), in text order.
template <typename Visit>
void for_each_unicode_word(std::string_view utf8, Visit&& visit) {
  const std::vector<std::size_t> cuts = word_boundaries(utf8);
  for (std::size_t i = 1; i < cuts.size(); ++i) {
    const std::string_view segment = utf8.substr(cuts[i - 1], cuts[i] - cuts[i - 1]);
    if (has_alphanumeric(segment)) visit(segment);
  }
}

// The words of `utf8` as views into it, and their number.
std::vector<std::string_view> unicode_words(std::string_view utf8);
std::size_t count_unicode_words(std::string_view utf8);

}  // namespace quarnel::core::text
