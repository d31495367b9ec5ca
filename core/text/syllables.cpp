/*
 * Estimates the syllables of a lower-cased word by counting vowel runs and then taking off silent
 * endings. A word of plain a to z is counted in place; any other is first reduced to its letters
 * in a buffer, which then goes through the same count.
 */
#include "core/text/syllables.h"

#include <unicode/uchar.h>

#include <string>

#include "core/encoding/utf8.h"

namespace quarnel::core::text {
namespace {

// Bytes of a multi-byte character never match, so an accented vowel ends a run as a consonant
// does: "café" has the single run "a".
bool is_vowel(char c) {
  return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u' || c == 'y';
}

std::uint64_t syllables_of_letters(std::string_view l) {
  if (l.empty()) return 0;
  std::uint64_t count = 0;
  bool in_vowels = false;
  for (char c : l) {
    const bool vowel = is_vowel(c);
    if (vowel && !in_vowels) ++count;
    in_vowels = vowel;
  }
  // "cake" drops from 2 to 1, "table" keeps 2 for its "le", and "the" keeps its only run.
  if (l.size() > 2 && l.ends_with("e") && !l.ends_with("le") && count > 1) --count;
  if ((l.ends_with("es") || l.ends_with("ed")) && count > 1) {
    // These endings are spoken: "wanted" stays at 2, while "jumped" falls to 1.
    const bool sounded = l.ends_with("ted") || l.ends_with("ded") || l.ends_with("ses") ||
                         l.ends_with("zes") || l.ends_with("ches") || l.ends_with("shes");
    if (!sounded) --count;
  }
  return count == 0 ? 1 : count;
}

}  // namespace

std::uint64_t syllables_of_lowered_word(std::string_view lowered) {
  bool plain = true;
  for (char c : lowered) plain = plain && c >= 'a' && c <= 'z';
  if (plain) return syllables_of_letters(lowered);
  // Only the alphabetic characters count.
  std::string letters;
  std::size_t pos = 0;
  while (pos < lowered.size()) {
    const auto byte = static_cast<unsigned char>(lowered[pos]);
    if (byte < 0x80) {
      // What is dropped lets its neighbours join: "we're" is counted as "were", and "3.5" leaves
      // no letters and gives 0.
      if (byte >= 'a' && byte <= 'z') letters.push_back(static_cast<char>(byte));
      ++pos;
      continue;
    }
    const char32_t c = next_code_point(lowered, &pos);
    if (u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC)) append_utf8(c, letters);
  }
  return syllables_of_letters(letters);
}

}  // namespace quarnel::core::text
