// One segmentation of a text into words and sentences, made once and read
// by every figure drawn from the same text: the word count, the content hash
// and SimHash, the sentence count, readability and the spelling check. Words
// are UAX #29 word segments holding a letter or a digit (see word_break.h),
// sentences UAX #29 sentences holding one (see sentence_break.h).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::core::text {

struct TextSegmentation {
  // A word as a byte range of the text (texts are far below 4 GiB: pages
  // are read to at most 1 GiB, core/config/page_read_limit.h).
  struct Word {
    std::uint32_t offset = 0;
    std::uint32_t size = 0;
  };
  std::vector<Word> words;  // in text order
  // Each word with the full lower-case mapping (word by word), joined by
  // single spaces, and where each word starts in it.
  std::string lowered;
  std::vector<std::uint32_t> lowered_starts;
  // Counted line by line: a line break always ends a sentence.
  std::uint64_t sentences = 0;
  // The words' syllables (see syllables.h).
  std::uint64_t syllables = 0;
  // Which text this is of.
  std::uint64_t text_size = 0;
  std::uint64_t text_hash = 0;

  std::size_t word_count() const { return words.size(); }
  std::string_view word(std::string_view text, std::size_t i) const {
    return text.substr(words[i].offset, words[i].size);
  }
  // Lowered words `first` to `last`, inclusive, with the spaces between them.
  std::string_view lowered_run(std::size_t first, std::size_t last) const {
    const std::size_t end = last + 1 < lowered_starts.size() ? lowered_starts[last + 1] - 1 : lowered.size();
    return std::string_view(lowered).substr(lowered_starts[first], end - lowered_starts[first]);
  }
  std::string_view lowered_word(std::size_t i) const { return lowered_run(i, i); }
  // Whether this is the segmentation of `text` (its size and XXH3-64 match).
  bool describes(std::string_view text) const;
};

TextSegmentation segment_text(std::string_view text);

}  // namespace quarnel::core::text
