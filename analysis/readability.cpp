/*
 * Computes the Flesch score from the counts of a text's segmentation; the string overload segments
 * first and then shares the same formula.
 */
#include "analysis/readability.h"

#include "core/text/syllables.h"
#include "core/text/unicode.h"

namespace quarnel::analysis {

std::uint64_t syllable_count(std::string_view word) {
  return core::text::syllables_of_lowered_word(core::text::to_lower(word));
}

std::optional<double> flesch_reading_ease(const core::text::TextSegmentation& text) {
  const std::uint64_t words = text.word_count();
  if (words == 0) return std::nullopt;
  // Words without a counted sentence form one sentence, which keeps the division defined.
  const std::uint64_t sentences = text.sentences == 0 ? 1 : text.sentences;
  const double n = static_cast<double>(words);
  return 206.835 - 1.015 * n / static_cast<double>(sentences) -
         84.6 * static_cast<double>(text.syllables) / n;
}

std::optional<double> flesch_reading_ease(std::string_view text) {
  return flesch_reading_ease(core::text::segment_text(text));
}

}  // namespace quarnel::analysis
