// The built-in stop-word lists of the keyword analyses: nine languages, each
// a set of lower-case words (ASCII apostrophes). Membership is exact,
// case-sensitive equality. Built once per process on first use, then only read.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace quarnel::analysis {

// Looks words up by view, without building a string per look-up.
struct WordHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using WordSet = std::unordered_set<std::string, WordHash, std::equal_to<>>;

struct StopWordList {
  std::string_view code;  // "en", "it", ...
  WordSet words;

  bool contains(std::string_view word) const { return words.find(word) != words.end(); }
};

// en, it, fr, de, es, pt, nl, pl, tr, in this order.
using StopWordTable = std::vector<StopWordList>;

const StopWordTable& stop_word_table();

}  // namespace quarnel::analysis
