/*
 * Turns a page's title and H1 into its main keyword, then finds that keyword again with the
 * numbers the page writes into it. Both texts are cut into lower-cased words, their common runs
 * are trimmed of stop words, and the longest one left is joined with spaces. Numbers drop out at
 * that stage, so the later name lookup reads the texts again with numbers kept and matches the
 * keyword's words in order. Both steps need the same word language, or the words may be cut
 * differently and not be found.
 */
#include "analysis/main_keyword.h"

#include <unicode/uchar.h>

#include <array>

#include "analysis/text_functions.h"
#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "core/text/dictionary_words.h"
#include "core/text/word_break.h"

namespace quarnel::analysis {
namespace {

constexpr std::size_t kLeadingWords = 40;
constexpr std::size_t kMaxKeywordWords = 5;
constexpr std::size_t kMinKeywordWords = 2;

bool has_alphabetic(std::string_view word) {
  std::size_t pos = 0;
  while (pos < word.size()) {
    const unsigned char byte = static_cast<unsigned char>(word[pos]);
    if (byte < 0x80) {
      if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z')) return true;
      ++pos;
      continue;
    }
    if (u_hasBinaryProperty(static_cast<UChar32>(core::next_code_point(word, &pos)),
                            UCHAR_ALPHABETIC)) {
      return true;
    }
  }
  return false;
}

// The result is a view into `texts`, valid only while those strings live unchanged; it is empty
// when all are blank or there are none.
std::string_view first_non_blank(const std::vector<std::string>& texts) {
  for (const std::string& text : texts) {
    if (!is_blank(text)) return trim(text);
  }
  return {};
}

// The title before its first separator: ":", "|", "·", "–", "—" or " - ".
std::string_view cut_at_separator(std::string_view title) {
  constexpr std::array<std::string_view, 6> kSeparators = {
      ":", "|", "\xC2\xB7", "\xE2\x80\x93", "\xE2\x80\x94", " - "};
  std::size_t cut = title.size();
  // A separator that is not found gives npos, the largest size, so the minimum then leaves the cut
  // where it was.
  for (std::string_view separator : kSeparators) cut = std::min(cut, title.find(separator));
  return title.substr(0, cut);
}

std::string join_words(const std::vector<std::string>& words) {
  std::string out;
  for (const std::string& word : words) {
    if (!out.empty()) out.push_back(' ');
    out += word;
  }
  return out;
}

}  // namespace

std::vector<std::string> tokenize_words(std::string_view text, core::text::WordLanguage language) {
  std::vector<std::string> out;
  core::text::for_each_dictionary_word(text, language, [&](std::string_view segment) {
    std::string word = core::text::to_lower(segment);
    // Dropping numbers makes their neighbours adjacent: "Canyon 2 Backpack" gives "canyon",
    // "backpack", which can then form one phrase. page_keyword_name brings the number back.
    if (has_alphabetic(word)) out.push_back(std::move(word));
  });
  return out;
}

namespace {

// `text` with each white space run between two dictionary characters left out.
std::string without_dictionary_spaces(std::string_view text) {
  std::string closed;
  closed.reserve(text.size());
  std::string_view before;  // the last character before the white space run
  // Start of the pending white space run, npos when none is open. A run is held back until the
  // next character shows whether it stands between two dictionary characters.
  std::size_t space_from = std::string_view::npos;
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t start = pos;
    const char32_t c = core::next_code_point(text, &pos);
    const std::string_view character = text.substr(start, pos - start);
    if (core::text::is_white_space(c)) {
      if (space_from == std::string_view::npos) space_from = start;
      continue;
    }
    if (space_from != std::string_view::npos) {
      if (!(core::text::is_dictionary_segment(before) && core::text::is_dictionary_segment(character))) {
        closed.append(text.substr(space_from, start - space_from));
      }
      space_from = std::string_view::npos;
    }
    closed.append(character);
    before = character;
  }
  // A run at the end has no character after it to decide by, so it is kept.
  if (space_from != std::string_view::npos) closed.append(text.substr(space_from));
  return closed;
}

}  // namespace

bool same_keyword_text(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // White space is dropped only between dictionary characters, so "red shoes" and "redshoes" stay
  // different.
  if (!core::text::holds_dictionary_text(a) || !core::text::holds_dictionary_text(b)) return false;
  return without_dictionary_spaces(a) == without_dictionary_spaces(b);
}

core::text::WordLanguage page_word_language(const core::PageData& page) {
  if (page.lang) {
    if (const auto declared = core::text::word_language_of_tag(trim(*page.lang));
        declared != core::text::WordLanguage::unknown) {
      return declared;
    }
  }
  return core::text::holds_kana(page.text) ? core::text::WordLanguage::japanese : core::text::WordLanguage::unknown;
}

std::vector<std::string> leading_words(std::string_view text, core::text::WordLanguage language) {
  std::vector<std::string> words = tokenize_words(text, language);
  if (words.size() > kLeadingWords) words.resize(kLeadingWords);
  return words;
}

std::optional<std::string_view> stop_word_language(const std::optional<std::string>& lang) {
  std::string code = core::text::to_lower(trim(lang.value_or("")));
  code = code.substr(0, code.find_first_of("-_"));
  if (code.empty()) code = "en";
  // The list's own code is returned, since a view of the local string would dangle.
  if (const StopWordList* list = stop_words_for(code)) return list->code;
  return std::nullopt;
}

bool dictionary_language(const std::optional<std::string>& lang) {
  std::string code = core::text::to_lower(trim(lang.value_or("")));
  code = code.substr(0, code.find_first_of("-_"));
  return code == "ja" || code == "zh";
}

const StopWordList* stop_words_for(std::string_view code) {
  for (const StopWordList& list : stop_word_table()) {
    if (list.code == code) return &list;
  }
  return nullptr;
}

std::vector<std::string> trim_stop_words(std::vector<std::string> words,
                                         const StopWordList& stop_words) {
  std::size_t first = 0;
  while (first < words.size() && stop_words.contains(words[first])) ++first;
  // Stopping at `first` keeps the indexes from crossing: a run of stop words alone comes out
  // empty. Stop words inside the run stay, as in "achat de chaussures".
  std::size_t last = words.size();
  while (last > first && stop_words.contains(words[last - 1])) --last;
  words.erase(words.begin() + static_cast<std::ptrdiff_t>(last), words.end());
  words.erase(words.begin(), words.begin() + static_cast<std::ptrdiff_t>(first));
  return words;
}

std::optional<std::vector<std::string>> keyword_candidate(std::vector<std::string> run,
                                                          const StopWordList& stop_words) {
  // Trimming before the cut keeps leading stop words from using up the five places; trimming again
  // removes those the cut has laid bare. "big red shoes and the best hats here" is cut to "big red
  // shoes and the", then ends as "big red shoes".
  run = trim_stop_words(std::move(run), stop_words);
  if (run.size() > kMaxKeywordWords) run.resize(kMaxKeywordWords);
  run = trim_stop_words(std::move(run), stop_words);
  if (run.size() < kMinKeywordWords) return std::nullopt;
  return run;
}

std::optional<std::string> shared_title_h1_phrase(std::string_view title, std::string_view h1,
                                                  const std::optional<std::string>& lang,
                                                  core::text::WordLanguage words) {
  const std::optional<std::string_view> code = stop_word_language(lang);
  // Chinese and Japanese have no list; their words are the dictionary's,
  // and a phrase of them is trimmed of none.
  static const StopWordList kNoStopWords{};
  if (!code && !dictionary_language(lang)) return std::nullopt;
  // The lookup cannot give null here, as `code` was itself read from a list found by the same
  // search.
  const StopWordList& stop_words = code ? *stop_words_for(*code) : kNoStopWords;
  const std::vector<std::string> t = leading_words(title, words);
  const std::vector<std::string> h = leading_words(h1, words);

  std::optional<std::vector<std::string>> best;
  for (std::size_t f = 0; f < t.size(); ++f) {
    for (std::size_t i = 0; i < h.size(); ++i) {
      if (t[f] != h[i]) continue;
      if (f > 0 && i > 0 && t[f - 1] == h[i - 1]) continue;  // not the start of the run
      std::size_t j = 0;
      while (f + j < t.size() && i + j < h.size() && t[f + j] == h[i + j]) ++j;
      std::vector<std::string> run(t.begin() + static_cast<std::ptrdiff_t>(f),
                                   t.begin() + static_cast<std::ptrdiff_t>(f + j));
      auto candidate = keyword_candidate(std::move(run), stop_words);
      // Sizes are compared after trimming and capping, so a run of nine words can tie with one of
      // five; the one met first, in title order, then stays.
      if (candidate && (!best || candidate->size() > best->size())) best = std::move(candidate);
    }
  }
  // `h` holds words with a letter, so an H1 such as "2024" falls back to the title like a missing
  // one. An H1 with words decides alone: for "Shoes | Shop" and "the shoes" neither the run nor
  // the H1 leaves two words, so there is no keyword.
  if (!best) {
    best = h.empty() ? keyword_candidate(leading_words(cut_at_separator(title), words), stop_words)
                     : keyword_candidate(h, stop_words);
  }
  if (!best) return std::nullopt;
  return join_words(*best);
}

std::optional<std::string> page_main_keyword(const core::PageData& page) {
  return page_main_keyword(page, page_word_language(page));
}

std::optional<std::string> page_main_keyword(const core::PageData& page, core::text::WordLanguage words) {
  return shared_title_h1_phrase(first_non_blank(page.titles), first_non_blank(page.h1), page.lang, words);
}

bool is_name_word(std::string_view segment) {
  std::size_t pos = 0;
  const char32_t c = core::next_code_point(segment, &pos);
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  if (c < 0x80) return false;
  return (c > 0xA9 && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) ||
         u_isdigit(static_cast<UChar32>(c));
}

namespace {

// The words of the keyword's lookup: the dictionary's, as the keyword was
// made of, numbers kept.
std::vector<std::string> name_words(std::string_view text, core::text::WordLanguage language) {
  std::vector<std::string> out;
  core::text::for_each_dictionary_word(text, language, [&](std::string_view segment) {
    if (is_name_word(segment)) out.push_back(core::text::to_lower(segment));
  });
  return out;
}

// A word without letters: "5", "2024", "49.00".
bool is_number(std::string_view word) { return !has_alphabetic(word); }

// The keyword's words in `words` from their first, numbers between them
// allowed, and one number after them; none when they do not stand there.
std::optional<std::string> named_in(const std::vector<std::string>& words, const std::vector<std::string>& keyword) {
  // `keyword` must not be empty, as its front() is read; page_keyword_name checks that before
  // calling.
  for (std::size_t start = 0; start < words.size(); ++start) {
    if (words[start] != keyword.front()) continue;
    std::size_t at = start;
    std::size_t matched = 0;
    while (at < words.size() && matched < keyword.size()) {
      // With the words canyon, 2, backpack, 5 and the keyword "canyon backpack", 2 is passed over,
      // backpack completes the match with `at` at 3, and the number there moves it to 4: "canyon 2
      // backpack 5". A word such as "trail" in between breaks off, and the search goes on from the
      // next start.
      if (words[at] == keyword[matched]) {
        ++matched;
      } else if (!is_number(words[at])) {
        break;
      }
      ++at;
    }
    if (matched < keyword.size()) continue;
    if (at < words.size() && is_number(words[at])) ++at;
    return join_words(std::vector<std::string>(words.begin() + static_cast<std::ptrdiff_t>(start),
                                               words.begin() + static_cast<std::ptrdiff_t>(at)));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> page_keyword_name(const core::PageData& page, std::string_view keyword) {
  return page_keyword_name(page, keyword, page_word_language(page));
}

std::optional<std::string> page_keyword_name(const core::PageData& page, std::string_view keyword,
                                             core::text::WordLanguage language) {
  std::vector<std::string> words;
  // The keyword is split at white space and not tokenized again, so it must come lower-cased and
  // cut as page_main_keyword makes it; name_words lower-cases the page's side.
  for (std::string_view word : split_white_space(keyword)) words.emplace_back(word);
  if (words.empty()) return std::nullopt;
  for (std::string_view text : {first_non_blank(page.h1), first_non_blank(page.titles)}) {
    const std::optional<std::string> name = named_in(name_words(text, language), words);
    if (!name) continue;
    // A text that names the keyword without a number settles the answer: with the H1 "Blue
    // widgets", the title "Blue Widgets 2024 Sale" is not looked at.
    if (*name == join_words(words)) return std::nullopt;
    return name;
  }
  return std::nullopt;
}

}  // namespace quarnel::analysis
