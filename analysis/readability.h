// Flesch reading ease of a text, with the sentence and syllable counts it
// rests on: 206.835 - 1.015 * words / sentences - 84.6 * syllables / words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace quarnel::analysis {

// None for a text without words. Neither rounded nor clamped.
std::optional<double> flesch_reading_ease(std::string_view text);

// UAX #29 sentences that hold a letter or a digit.
std::uint64_t sentence_count(std::string_view text);

// Runs of the vowels a e i o u y among the word's letters, less a silent
// final "e" and a silent "es"/"ed" ending; at least 1 for a word with a
// letter, 0 for one without.
std::uint64_t syllable_count(std::string_view word);

}  // namespace quarnel::analysis
