// Word segmentation by the default rules of Unicode Standard Annex #29,
// computed from ICU's Word_Break property. Page texts are counted and
// hashed by these segments, so the rules are applied exactly, without the
// dictionary tailoring of ICU's own break iterator. Input is UTF-8;
// ill-formed bytes are read as U+FFFD, one per maximal ill-formed run.
#pragma once

#include <cstddef>
#include <string_view>
#include <type_traits>
#include <vector>

namespace quarnel::core::text {

// Byte offsets of the word boundaries of `utf8`, ascending: 0 and
// utf8.size() are included for a non-empty text; an empty text has none.
std::vector<std::size_t> word_boundaries(std::string_view utf8);

// Whether `segment` holds a character with the Alphabetic property or of
// general category Number, which is what makes a segment a word.
bool has_alphanumeric(std::string_view segment);

// The engine behind for_each_word_segment: calls visit(context, segment)
// for each segment between word boundaries, in text order.
using SegmentVisitor = void (*)(void* context, std::string_view segment);
void visit_word_segments(std::string_view utf8, SegmentVisitor visit, void* context);

// Calls `visit(segment)` for every segment between word boundaries, words,
// spaces and punctuation alike, as views into `utf8`.
template <typename Visit>
void for_each_word_segment(std::string_view utf8, Visit&& visit) {
  visit_word_segments(
      utf8,
      [](void* context, std::string_view segment) {
        (*static_cast<std::remove_reference_t<Visit>*>(context))(segment);
      },
      &visit);
}

// Calls `visit(word)` for each segment between word boundaries that is a
// word (see has_alphanumeric), in text order.
template <typename Visit>
void for_each_unicode_word(std::string_view utf8, Visit&& visit) {
  for_each_word_segment(utf8, [&](std::string_view segment) {
    if (has_alphanumeric(segment)) visit(segment);
  });
}

// The words of `utf8` as views into it, and their number.
std::vector<std::string_view> unicode_words(std::string_view utf8);
std::size_t count_unicode_words(std::string_view utf8);

}  // namespace quarnel::core::text
