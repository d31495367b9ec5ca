/*
 * Finds the occurrences of many byte strings in one pass over a text. build() lays the patterns
 * out as a flat trie whose nodes are numbered breadth first, then adds failure and output links
 * that rely on that numbering. find() walks the text through child() and these links, notes the
 * longest accepted pattern at each start, then picks matches from left to right. Node 0 is the
 * root and doubles as "none" in links and lookups.
 */
#include "analysis/site/keyword_search.h"

#include <algorithm>
#include <deque>
#include <limits>
#include <numeric>

namespace quarnel::analysis {

core::Result<KeywordSearch, std::string> KeywordSearch::build(const std::vector<std::string>& patterns) {
  // The trie is built breadth first over the patterns in byte order: the
  // patterns below a node are one contiguous range, its children the runs of
  // equal bytes at the node's depth, so every node's edges are contiguous and
  // sorted.
  std::vector<std::uint32_t> order(patterns.size());
  std::iota(order.begin(), order.end(), 0u);
  // std::string compares bytes as unsigned values, the same order child() needs for its binary
  // search. Sorting also puts equal patterns side by side, so comparing neighbours finds every
  // repeat.
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return patterns[a] < patterns[b]; });
  std::uint64_t total = 0;
  for (std::size_t k = 0; k < order.size(); ++k) {
    const std::string& p = patterns[order[k]];
    if (p.empty()) return core::fail(std::string("a keyword is empty"));
    if (k > 0 && p == patterns[order[k - 1]]) return core::fail("keyword \"" + p + "\" is listed twice");
    total += p.size();
  }
  // The trie has at most one node per pattern byte plus the root, so this bound keeps node and
  // edge numbers within 32 bits.
  if (total >= std::numeric_limits<std::uint32_t>::max() / 2) {
    return core::fail("the keywords hold " + std::to_string(total) + " bytes, too many to search");
  }
  if (patterns.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) {
    return core::fail("there are " + std::to_string(patterns.size()) + " keywords, too many to search");
  }

  KeywordSearch search;
  search.nodes_.emplace_back();
  struct Pending {
    std::uint32_t node;
    std::size_t lo, hi;  // range of `order`
  };
  std::deque<Pending> queue{{0, 0, order.size()}};
  while (!queue.empty()) {
    const Pending at = queue.front();
    queue.pop_front();
    const std::uint32_t depth = search.nodes_[at.node].depth;
    std::size_t k = at.lo;
    // A pattern that ends here sorts before its extensions, and the patterns are distinct, so only
    // the first of the range can end at this node.
    if (k < at.hi && patterns[order[k]].size() == depth) {
      search.nodes_[at.node].pattern = static_cast<std::int32_t>(order[k]);
      ++k;
    }
    search.nodes_[at.node].first_edge = static_cast<std::uint32_t>(search.edge_bytes_.size());
    while (k < at.hi) {
      const unsigned char c = static_cast<unsigned char>(patterns[order[k]][depth]);
      std::size_t end = k + 1;
      while (end < at.hi && static_cast<unsigned char>(patterns[order[end]][depth]) == c) ++end;
      const auto id = static_cast<std::uint32_t>(search.nodes_.size());
      search.nodes_.emplace_back();
      search.nodes_.back().depth = depth + 1;
      search.edge_bytes_.push_back(c);
      search.edge_targets_.push_back(id);
      queue.push_back({id, k, end});
      k = end;
    }
    search.nodes_[at.node].edge_count =
        static_cast<std::uint32_t>(search.edge_bytes_.size()) - search.nodes_[at.node].first_edge;
  }

  // Held for the whole analysis: only as large as the trie came out (the
  // patterns share their beginnings).
  search.nodes_.shrink_to_fit();
  search.edge_bytes_.shrink_to_fit();
  search.edge_targets_.shrink_to_fit();

  // Failure and output links, in breadth-first order (node ids already are).
  for (std::uint32_t u = 0; u < search.nodes_.size(); ++u) {
    const Node node = search.nodes_[u];
    for (std::uint32_t e = node.first_edge; e < node.first_edge + node.edge_count; ++e) {
      const unsigned char c = search.edge_bytes_[e];
      const std::uint32_t v = search.edge_targets_[e];
      std::uint32_t fail = 0;
      if (u != 0) {
        // The child falls back to its longest proper suffix that is also in the trie, found by
        // trying c along u's own failure chain. Those nodes are shallower, so their links are
        // already set.
        std::uint32_t f = node.fail;
        while (f != 0 && search.child(f, c) == 0) f = search.nodes_[f].fail;
        fail = search.child(f, c);
      }
      search.nodes_[v].fail = fail;
      // With the patterns "red shoes", "shoes" and "hoe", the node "red shoe" fails to "shoe",
      // which ends no pattern, so its output is taken over from there: "hoe".
      search.nodes_[v].output = search.nodes_[fail].pattern >= 0 ? fail : search.nodes_[fail].output;
    }
  }
  return search;
}

std::uint32_t KeywordSearch::child(std::uint32_t node, unsigned char c) const {
  const Node& n = nodes_[node];
  const auto begin = edge_bytes_.begin() + n.first_edge;
  const auto end = begin + n.edge_count;
  const auto it = std::lower_bound(begin, end, c);
  if (it == end || *it != c) return 0;
  return edge_targets_[n.first_edge + static_cast<std::uint32_t>(it - begin)];
}

std::vector<KeywordMatch> KeywordSearch::find(std::string_view text) const { return find(text, nullptr); }

std::vector<KeywordMatch> KeywordSearch::find(std::string_view text, Accept accept) const {
  // Every occurrence, as the longest pattern starting at each position.
  std::vector<std::uint32_t> longest(text.size(), 0);
  std::vector<std::uint32_t> pattern_at(text.size(), 0);
  bool any = false;
  std::uint32_t state = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::uint32_t next = child(state, c);
    while (next == 0 && state != 0) {
      state = nodes_[state].fail;
      next = child(state, c);
    }
    state = next;
    for (std::uint32_t s = nodes_[state].pattern >= 0 ? state : nodes_[state].output; s != 0;
         s = nodes_[s].output) {
      const std::uint32_t length = nodes_[s].depth;
      const std::size_t start = i + 1 - length;
      // Ends move rightwards, so a later hit with the same start is longer than the one noted. If
      // accept refuses it, the shorter one stays.
      if (length > longest[start] && (accept == nullptr || accept(text, start, i + 1))) {
        longest[start] = length;
        pattern_at[start] = static_cast<std::uint32_t>(nodes_[s].pattern);
        any = true;
      }
    }
  }
  std::vector<KeywordMatch> out;
  if (!any) return out;
  // In "big red shoes" with the patterns "red shoes" and "shoes", longest[4] is 9 and longest[8]
  // is 5; the jump from 4 to 13 passes over the second.
  for (std::size_t p = 0; p < text.size();) {
    if (longest[p] == 0) {
      ++p;
      continue;
    }
    out.push_back({p, p + longest[p], pattern_at[p]});
    p += longest[p];
  }
  return out;
}

}  // namespace quarnel::analysis
