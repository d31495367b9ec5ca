// Flesch reading ease of a text, with the sentence and syllable counts it
// rests on (those of the text's segmentation): 206.835 - 1.015 * words /
// sentences - 84.6 * syllables / words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/text/text_segmentation.h"

namespace quarnel::analysis {

// None for a text without words. Neither rounded nor clamped.
std::optional<double> flesch_reading_ease(const core::text::TextSegmentation& text);
std::optional<double> flesch_reading_ease(std::string_view text);

// The word's syllables by the rule of core/text/syllables.h.
std::uint64_t syllable_count(std::string_view word);

}  // namespace quarnel::analysis
