// Words of a text as the keyword analyses read them: the segments of
// Unicode Standard Annex #29's default rules (word_break.h), except that a
// run of Chinese and Japanese characters, which those rules leave one
// ideograph or kana at a time, is cut by a dictionary of its language, as
// the annex itself calls for in these languages: MeCab's morphemes for
// Japanese (japanese_morphemes.h), the most probable cut by a word list for
// Chinese (chinese_word_list.h), and ICU's dictionary break where the one
// the run needs is not installed. Text the default rules already segment
// keeps their words: a run of katakana alone stays one word, and nothing
// outside a run changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace quarnel::core::text {

class ChineseWordList;
class JapaneseMorphemes;

// Which dictionary reads a run of ideographs alone (登山用品 is Japanese
// on a Japanese page, Chinese on a Chinese one). A run with kana is
// Japanese whatever the language; without a language, a run of a text
// that holds kana is Japanese, and Chinese otherwise.
enum class WordLanguage : std::uint8_t { unknown, japanese, chinese };

// The language of a language tag: "ja", "ja-JP" Japanese; "zh", "zh-Hant"
// Chinese; any other, or none, unknown.
WordLanguage word_language_of_tag(std::string_view tag);

// Whether `utf8` holds a hiragana or katakana letter.
bool holds_kana(std::string_view utf8);

// Whether `segment` is written in Han, Hiragana or Katakana alone (the
// prolonged sound mark and the iteration marks count with them).
bool is_dictionary_segment(std::string_view segment);

// The segmenters a run is cut by, each asked for when a run needs it; one
// that is not there (no function, or none given back) leaves its runs to ICU.
struct DictionarySegmenters {
  const JapaneseMorphemes* (*japanese)() = nullptr;
  const ChineseWordList* (*chinese)() = nullptr;
};
// Those installed on this machine, each loaded on its first need: a text
// without ideographs loads neither.
DictionarySegmenters installed_segmenters();

// Whether `utf8` holds a Han, Hiragana or Katakana character: a text
// without one has the same words whatever segmenters are installed.
bool holds_dictionary_text(std::string_view utf8);

// Which installed segmenters cut the words of a text that holds dictionary
// text (mark_of_dictionary_text); a stored result made of such words is
// out of date when the mark now differs. Loads both segmenters.
namespace segmenter_mark {
inline constexpr std::uint8_t dictionary_text = 0x1;
inline constexpr std::uint8_t mecab = 0x2;
inline constexpr std::uint8_t word_list = 0x4;
// Made by segmenters no longer known (a result stored before the mark was).
inline constexpr std::uint8_t unknown = 0x80;
}  // namespace segmenter_mark
std::uint8_t installed_segmenter_mark();

// Which segmenter cuts a language's runs on this machine, in words for
// `doctor`: MeCab with its dictionary folder, the word list with its path,
// or ICU's dictionary break with the reason the other is missing.
std::string segmenter_in_use(WordLanguage language);

// The engine behind for_each_dictionary_word: calls visit(context, word)
// for each word (a segment with a letter or a number), in text order, as
// views into `utf8`.
using WordVisitor = void (*)(void* context, std::string_view word);
void visit_dictionary_words(std::string_view utf8, WordLanguage language, const DictionarySegmenters& segmenters,
                            WordVisitor visit, void* context);

template <typename Visit>
void for_each_dictionary_word(std::string_view utf8, WordLanguage language, const DictionarySegmenters& segmenters,
                              Visit&& visit) {
  visit_dictionary_words(
      utf8, language, segmenters,
      [](void* context, std::string_view word) { (*static_cast<std::remove_reference_t<Visit>*>(context))(word); },
      &visit);
}

// By the installed segmenters.
template <typename Visit>
void for_each_dictionary_word(std::string_view utf8, WordLanguage language, Visit&& visit) {
  for_each_dictionary_word(utf8, language, installed_segmenters(), std::forward<Visit>(visit));
}

template <typename Visit>
void for_each_dictionary_word(std::string_view utf8, Visit&& visit) {
  for_each_dictionary_word(utf8, WordLanguage::unknown, std::forward<Visit>(visit));
}

}  // namespace quarnel::core::text
