#include "analysis/readability.h"

#include <unicode/uchar.h>

#include <string>

#include "core/encoding/utf8.h"
#include "core/text/sentence_break.h"
#include "core/text/unicode.h"
#include "core/text/word_break.h"

namespace quarnel::analysis {
namespace {

bool is_vowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

// The word lower-cased with only its alphabetic characters kept.
std::string letters_of(std::string_view word) {
  bool ascii = true;
  for (char c : word) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  std::string out;
  if (ascii) {
    for (char c : word) {
      if (c >= 'A' && c <= 'Z') out.push_back(static_cast<char>(c - 'A' + 'a'));
      else if (c >= 'a' && c <= 'z') out.push_back(c);
    }
    return out;
  }
  const std::string lowered = core::text::to_lower(word);
  std::size_t pos = 0;
  while (pos < lowered.size()) {
    const char32_t c = core::next_code_point(lowered, &pos);
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) core::append_utf8(c, out);
  }
  return out;
}

}  // namespace

std::uint64_t syllable_count(std::string_view word) {
  const std::string letters = letters_of(word);
  if (letters.empty()) return 0;
  std::uint64_t count = 0;
  bool in_vowels = false;
  for (char c : letters) {
    const bool vowel = is_vowel(c);
    if (vowel && !in_vowels) ++count;
    in_vowels = vowel;
  }
  const std::string_view l = letters;
  if (l.size() > 2 && l.ends_with("e") && !l.ends_with("le") && count > 1) --count;
  if ((l.ends_with("es") || l.ends_with("ed")) && count > 1) {
    const bool sounded = l.ends_with("ted") || l.ends_with("ded") || l.ends_with("ses") ||
                         l.ends_with("zes") || l.ends_with("ches") || l.ends_with("shes");
    if (!sounded) --count;
  }
  return count == 0 ? 1 : count;
}

std::uint64_t sentence_count(std::string_view text) {
  return core::text::count_unicode_sentences(text);
}

namespace {

std::optional<double> score_text(std::string_view text) {
  std::uint64_t words = 0;
  std::uint64_t syllables = 0;
  core::text::for_each_unicode_word(text, [&](std::string_view word) {
    ++words;
    syllables += syllable_count(word);
  });
  if (words == 0) return std::nullopt;
  std::uint64_t sentences = sentence_count(text);
  if (sentences == 0) sentences = 1;
  const double n = static_cast<double>(words);
  return 206.835 - 1.015 * n / static_cast<double>(sentences) -
         84.6 * static_cast<double>(syllables) / n;
}

// A page's rules and its summary score the same text one after the other on
// one thread: the second is handed the first's score.
struct LastScore {
  bool held = false;
  std::string text;
  std::optional<double> score;
};

constexpr std::size_t kLongestTextHeld = 1 << 20;

}  // namespace

std::optional<double> flesch_reading_ease(std::string_view text) {
  thread_local LastScore last;
  if (last.held && last.text == text) return last.score;
  const std::optional<double> score = score_text(text);
  last.held = text.size() <= kLongestTextHeld;
  last.text.assign(last.held ? text : std::string_view());
  last.score = score;
  return score;
}

}  // namespace quarnel::analysis
