// The word tokens of the keyword analyses and a page's main keyword: the
// longest phrase of two to five words that its title and its H1 share,
// without leading and trailing stop words of the page's language (none for
// Chinese and Japanese, which have no list).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/stop_words.h"
#include "core/records/page_data.h"
#include "core/text/dictionary_words.h"

namespace quarnel::analysis {

// UAX #29 words, lower-cased with the full mapping, that hold a letter
// (numbers such as "2024" are not words; "mp3" is); Chinese and Japanese
// runs in the dictionary's words (core/text/dictionary_words.h), of
// `language` where the text is a page's (page_word_language).
std::vector<std::string> tokenize_words(std::string_view text,
                                        core::text::WordLanguage language);

// Whether two keywords are one text cut by different segmenters ("轻 量
// 防水" by ICU's break, "轻量 防水" by the word list): equal once the white
// space between two Chinese or Japanese characters is left out.
bool same_keyword_text(std::string_view a, std::string_view b);

// The language whose dictionary reads a page's texts: its declared
// language when that is Japanese or Chinese, else Japanese when its text
// holds kana; every text of the page (title, headings, text, the texts of
// its links) is read by it, so a keyword made of its title is found in its
// text by the same words.
core::text::WordLanguage page_word_language(const core::PageData& page);

// The first 40 tokens.
std::vector<std::string> leading_words(std::string_view text,
                                       core::text::WordLanguage language);

// The code of the stop-word list for a page language ("pt-BR" -> "pt"; no
// language -> "en"); none when no list has that code.
std::optional<std::string_view> stop_word_language(const std::optional<std::string>& lang);
const StopWordList* stop_words_for(std::string_view code);
// Whether the page language is Chinese or Japanese ("ja", "zh-Hant", ...):
// no stop-word list, yet a main keyword of the dictionary's words.
bool dictionary_language(const std::optional<std::string>& lang);

std::vector<std::string> trim_stop_words(std::vector<std::string> words,
                                         const StopWordList& stop_words);

// 2 to 5 words of the run without stop words at its ends, or none.
std::optional<std::vector<std::string>> keyword_candidate(std::vector<std::string> run,
                                                          const StopWordList& stop_words);

std::optional<std::string> shared_title_h1_phrase(std::string_view title, std::string_view h1,
                                                  const std::optional<std::string>& lang,
                                                  core::text::WordLanguage words);

// From the page's first non-blank title and H1 and its language; `words`:
// its page_word_language, when the caller has it already.
std::optional<std::string> page_main_keyword(const core::PageData& page);
std::optional<std::string> page_main_keyword(const core::PageData& page, core::text::WordLanguage words);

// Whether a UAX #29 segment is a word of the link search: it begins with a
// letter (an ASCII letter, or an Alphabetic character above U+00A9) or a
// decimal digit. Numbers are words there: "Canyon Backpack 5" is not
// "Canyon Backpack 25".
bool is_name_word(std::string_view segment);

// The main keyword as the page names itself: its words in the H1 (else the
// title), with the numbers between them and the number right after them
// ("canyon backpack 5" for the H1 "Canyon Backpack 5" and the keyword
// "canyon backpack"); lower-cased, single-spaced. None when the page adds
// no number to the keyword, or names it nowhere.
std::optional<std::string> page_keyword_name(const core::PageData& page, std::string_view keyword);
std::optional<std::string> page_keyword_name(const core::PageData& page, std::string_view keyword,
                                             core::text::WordLanguage words);

}  // namespace quarnel::analysis
