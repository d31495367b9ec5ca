// Syllables of a word by the vowel-run rule the readability score counts:
// runs of the vowels a e i o u y among the word's letters, less a silent
// final "e" and a silent "es"/"ed" ending; at least 1 for a word with a
// letter, 0 for one without.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel::core::text {

// Of a word already lower-cased (the full lower-case mapping).
std::uint64_t syllables_of_lowered_word(std::string_view lowered);

}  // namespace quarnel::core::text
