#include "core/text/dictionary_words.h"

#include <unicode/ubrk.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/text/ascii.h"
#include "core/text/chinese_word_list.h"
#include "core/text/japanese_morphemes.h"
#include "core/text/word_break.h"

namespace quarnel::core::text {
namespace {

bool dictionary_code_point(UChar32 c) {
  // Han, Hiragana and Katakana all lie at U+2E80 and above: Latin text
  // costs no script lookup.
  if (c < 0x2E80) return false;
  // The prolonged sound mark and the kana iteration marks are Common or
  // Inherited by script, yet written only within Japanese words.
  if (c == 0x30FC || c == 0x309D || c == 0x309E || c == 0x30FD || c == 0x30FE || c == 0x3005) return true;
  UErrorCode status = U_ZERO_ERROR;
  const UScriptCode script = uscript_getScript(c, &status);
  if (U_FAILURE(status)) return false;
  return script == USCRIPT_HAN || script == USCRIPT_HIRAGANA || script == USCRIPT_KATAKANA;
}

bool has_han_or_hiragana(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto size = static_cast<std::int32_t>(text.size());
  for (std::int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c < 0) continue;
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(c, &status);
    if (U_SUCCESS(status) && (script == USCRIPT_HAN || script == USCRIPT_HIRAGANA)) return true;
  }
  return false;
}

struct BreakCloser {
  void operator()(UBreakIterator* breaks) const { ubrk_close(breaks); }
};

// One dictionary iterator a thread, opened on first need: opening one
// loads its rules, which costs far more than a run of text.
UBreakIterator* dictionary_breaks() {
  thread_local std::unique_ptr<UBreakIterator, BreakCloser> breaks = [] {
    UErrorCode status = U_ZERO_ERROR;
    UBreakIterator* opened = ubrk_open(UBRK_WORD, "ja", nullptr, 0, &status);
    if (U_FAILURE(status)) {
      if (opened != nullptr) ubrk_close(opened);
      opened = nullptr;
    }
    return std::unique_ptr<UBreakIterator, BreakCloser>(opened);
  }();
  return breaks.get();
}

// The words of one run by ICU's dictionary; the run as one word when ICU
// cannot segment it.
void visit_icu_run(std::string_view run, WordVisitor visit, void* context) {
  UBreakIterator* breaks = dictionary_breaks();
  UErrorCode status = U_ZERO_ERROR;
  UText* text = breaks ? utext_openUTF8(nullptr, run.data(), static_cast<std::int64_t>(run.size()), &status) : nullptr;
  if (breaks) ubrk_setUText(breaks, text, &status);
  if (!breaks || U_FAILURE(status)) {
    if (text != nullptr) utext_close(text);
    visit(context, run);
    return;
  }
  std::int32_t from = ubrk_first(breaks);
  for (std::int32_t to = ubrk_next(breaks); to != UBRK_DONE; from = to, to = ubrk_next(breaks)) {
    const std::string_view word = run.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    if (has_alphanumeric(word)) visit(context, word);
  }
  // The iterator outlives the text: it must not keep pointing into it.
  utext_close(text);
  UText* empty = utext_openUTF8(nullptr, "", 0, &status);
  ubrk_setUText(breaks, empty, &status);
  utext_close(empty);
}

// The words of one run by the segmenter of its language, ICU's break where
// that one is not installed.
void visit_run(std::string_view run, WordLanguage language, const DictionarySegmenters& segmenters,
               WordVisitor visit, void* context) {
  // The thread's buffer, kept from one run to the next; a visitor that
  // segments a text of its own meanwhile gets a buffer of its own.
  thread_local std::vector<std::uint32_t> kept;
  thread_local bool kept_in_use = false;
  std::vector<std::uint32_t> own;
  const bool borrowed = !kept_in_use;
  std::vector<std::uint32_t>& ends = borrowed ? kept : own;
  struct Release {
    bool borrowed;
    ~Release() {
      if (borrowed) kept_in_use = false;
    }
  } release{borrowed};
  if (borrowed) kept_in_use = true;
  const JapaneseMorphemes* japanese =
      language == WordLanguage::japanese && segmenters.japanese != nullptr ? segmenters.japanese() : nullptr;
  const ChineseWordList* chinese =
      language == WordLanguage::chinese && segmenters.chinese != nullptr ? segmenters.chinese() : nullptr;
  if (japanese != nullptr) {
    japanese->cut(run, ends);
  } else if (chinese != nullptr) {
    chinese->cut(run, ends);
  } else {
    visit_icu_run(run, visit, context);
    return;
  }
  std::uint32_t from = 0;
  for (std::uint32_t to : ends) {
    const std::string_view word = run.substr(from, to - from);
    if (has_alphanumeric(word)) visit(context, word);
    from = to;
  }
  // A rare long run gives its memory back rather than keep it for the thread.
  if (borrowed && kept.capacity() > (std::size_t{1} << 16)) kept = {};
}

bool is_kana_letter(UChar32 c) {
  return (c >= 0x3041 && c <= 0x3096) || (c >= 0x309D && c <= 0x309F) || (c >= 0x30A1 && c <= 0x30FA) ||
         (c >= 0x30FD && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF) || (c >= 0xFF66 && c <= 0xFF9D);
}

}  // namespace

bool is_dictionary_segment(std::string_view segment) {
  if (segment.empty()) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(segment.data());
  const auto size = static_cast<std::int32_t>(segment.size());
  for (std::int32_t i = 0; i < size;) {
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c < 0 || !dictionary_code_point(c)) return false;
  }
  return true;
}

WordLanguage word_language_of_tag(std::string_view tag) {
  const std::string_view code = tag.substr(0, tag.find_first_of("-_"));
  if (ascii_iequals(code, "ja")) return WordLanguage::japanese;
  if (ascii_iequals(code, "zh")) return WordLanguage::chinese;
  return WordLanguage::unknown;
}

bool holds_kana(std::string_view utf8) {
  // Every kana letter is three bytes led by 0xE3 (or 0xEF, half width): a
  // text is searched for those bytes at memchr's speed.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto size = static_cast<std::int32_t>(utf8.size());
  for (const std::uint8_t lead : {std::uint8_t{0xE3}, std::uint8_t{0xEF}}) {
    for (const void* found = std::memchr(bytes, lead, utf8.size()); found != nullptr;) {
      std::int32_t i = static_cast<std::int32_t>(static_cast<const std::uint8_t*>(found) - bytes);
      UChar32 c;
      U8_NEXT(bytes, i, size, c);
      if (is_kana_letter(c)) return true;
      found = i < size ? std::memchr(bytes + i, lead, static_cast<std::size_t>(size - i)) : nullptr;
    }
  }
  return false;
}

DictionarySegmenters installed_segmenters() { return {&installed_japanese_morphemes, &installed_chinese_words}; }

bool holds_dictionary_text(std::string_view utf8) {
  // Every dictionary character is three bytes or more, led by 0xE2 or above.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
  const auto size = static_cast<std::int32_t>(utf8.size());
  for (std::int32_t i = 0; i < size;) {
    if (bytes[i] < 0xE2) {
      ++i;
      continue;
    }
    UChar32 c;
    U8_NEXT(bytes, i, size, c);
    if (c >= 0 && dictionary_code_point(c)) return true;
  }
  return false;
}

std::uint8_t installed_segmenter_mark() {
  static const std::uint8_t mark = [] {
    std::uint8_t m = segmenter_mark::dictionary_text;
    if (installed_japanese_morphemes() != nullptr) m |= segmenter_mark::mecab;
    if (installed_chinese_words() != nullptr) m |= segmenter_mark::word_list;
    return m;
  }();
  return mark;
}

std::string segmenter_in_use(WordLanguage language) {
  switch (language) {
    case WordLanguage::japanese: {
      const InstalledJapanese& installed = installed_japanese();
      if (installed.morphemes != nullptr) return "MeCab, dictionary " + std::string(installed_japanese_dictionary());
      return "ICU's dictionary break (" + installed.problem + ")";
    }
    case WordLanguage::chinese: {
      const InstalledChinese& installed = installed_chinese();
      if (installed.words != nullptr) {
        return "word list " + std::string(installed_chinese_word_list()) + " (" +
               std::to_string(installed.words->words()) + " words)";
      }
      return "ICU's dictionary break (" + installed.problem + ")";
    }
    case WordLanguage::unknown: break;
  }
  return "ICU's dictionary break";
}

void visit_dictionary_words(std::string_view utf8, WordLanguage language, const DictionarySegmenters& segmenters,
                            WordVisitor visit, void* context) {
  // The run of adjacent dictionary segments not yet visited, as a range of `utf8`.
  std::size_t run_start = 0, run_end = 0;
  std::size_t run_segments = 0;
  // Whether the whole text holds kana: looked at once, for the first run of
  // ideographs alone without a language.
  int text_has_kana = -1;
  const auto language_of = [&](std::string_view run) {
    if (holds_kana(run)) return WordLanguage::japanese;
    if (language != WordLanguage::unknown) return language;
    if (text_has_kana < 0) text_has_kana = holds_kana(utf8) ? 1 : 0;
    return text_has_kana == 1 ? WordLanguage::japanese : WordLanguage::chinese;
  };
  const auto flush = [&] {
    if (run_segments == 0) return;
    const std::string_view run = utf8.substr(run_start, run_end - run_start);
    // Katakana alone is one word by the default rules already.
    if (run_segments > 1 || has_han_or_hiragana(run)) visit_run(run, language_of(run), segmenters, visit, context);
    else visit(context, run);
    run_segments = 0;
  };
  for_each_word_segment(utf8, [&](std::string_view segment) {
    const auto start = static_cast<std::size_t>(segment.data() - utf8.data());
    if (is_dictionary_segment(segment)) {
      if (run_segments == 0) run_start = start;
      run_end = start + segment.size();
      ++run_segments;
      return;
    }
    flush();
    if (has_alphanumeric(segment)) visit(context, segment);
  });
  flush();
}

}  // namespace quarnel::core::text
