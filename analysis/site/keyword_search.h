// A multi-pattern byte search with leftmost-longest semantics (of matches
// that start at the same place the longest wins; reported matches do not
// overlap), by an Aho-Corasick automaton of our own: one pass over the text
// finds every occurrence, and the leftmost-longest ones are picked from
// them. Comparison is exact and case-sensitive on bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quarnel::analysis {

struct KeywordMatch {
  std::size_t start = 0;
  std::size_t end = 0;  // one past the last byte
  std::uint32_t pattern = 0;
  friend bool operator==(const KeywordMatch&, const KeywordMatch&) = default;
};

class KeywordSearch {
 public:
  // Pattern numbers are positions in `patterns`; an empty or repeated
  // pattern, or more pattern bytes than the automaton can number, fail.
  static core::Result<KeywordSearch, std::string> build(const std::vector<std::string>& patterns);

  // The leftmost-longest, non-overlapping matches of `text`, in text order.
  std::vector<KeywordMatch> find(std::string_view text) const;
  // The same among the occurrences that `accept(text, start, end)` takes: a
  // longer pattern that ends inside a word then hides no shorter one that
  // ends at a word's end.
  using Accept = bool (*)(std::string_view text, std::size_t start, std::size_t end);
  std::vector<KeywordMatch> find(std::string_view text, Accept accept) const;

 private:
  struct Node {
    std::uint32_t fail = 0;
    std::uint32_t output = 0;  // nearest match state along the failure links; 0 for none
    std::uint32_t first_edge = 0;
    std::uint32_t edge_count = 0;
    std::uint32_t depth = 0;
    std::int32_t pattern = -1;  // the pattern ending here, or -1
  };

  // The child of `node` over byte `c`, or 0 (the root is never a child).
  std::uint32_t child(std::uint32_t node, unsigned char c) const;

  std::vector<Node> nodes_;
  std::vector<unsigned char> edge_bytes_;  // sorted within each node
  std::vector<std::uint32_t> edge_targets_;
};

}  // namespace quarnel::analysis
