// Words of a text as the keyword analyses read them: the segments of
// Unicode Standard Annex #29's default rules (word_break.h), except that a
// run of Chinese and Japanese characters, which those rules leave one
// ideograph or kana at a time, is segmented by ICU's word break iterator
// and its dictionary, as the annex itself calls for in these languages.
// Text the default rules already segment keeps their words: a run of
// katakana alone stays one word, and nothing outside a run changes.
#pragma once

#include <string_view>
#include <type_traits>

namespace quarnel::core::text {

// Whether `segment` is written in Han, Hiragana or Katakana alone (the
// prolonged sound mark and the iteration marks count with them).
bool is_dictionary_segment(std::string_view segment);

// The engine behind for_each_dictionary_word: calls visit(context, word)
// for each word (a segment with a letter or a number), in text order, as
// views into `utf8`.
using WordVisitor = void (*)(void* context, std::string_view word);
void visit_dictionary_words(std::string_view utf8, WordVisitor visit, void* context);

template <typename Visit>
void for_each_dictionary_word(std::string_view utf8, Visit&& visit) {
  visit_dictionary_words(
      utf8,
      [](void* context, std::string_view word) { (*static_cast<std::remove_reference_t<Visit>*>(context))(word); },
      &visit);
}

}  // namespace quarnel::core::text
