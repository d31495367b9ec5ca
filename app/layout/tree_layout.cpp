/*
 * Gives each node a position from an edge list. Usable edges become adjacency lists; a
 * breadth-first walk from each root picks tree children and levels, then a depth-first walk over
 * that tree hands out rows. Level sets x, row sets y, and the middle of the bounding box is
 * subtracted at the end. Index i of the result is node i.
 */
#include "app/layout/tree_layout.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <limits>

namespace quarnel::app::layout {

std::vector<Vec2> tree_positions(std::size_t node_count, std::span<const Edge> edges) {
  std::vector<Vec2> positions(node_count);
  if (node_count == 0) return positions;
  std::vector<std::vector<std::uint32_t>> out(node_count);
  std::vector<bool> pointed_at(node_count, false);
  for (const auto& [from, to] : edges) {
    // An index past the end would reach outside the vectors, and a self-edge would keep a lone
    // node out of the first root pass.
    if (from >= node_count || to >= node_count || from == to) continue;
    out[from].push_back(to);
    pointed_at[to] = true;
  }
  // The tree: breadth first from each root, a node's parent the first to reach it.
  std::vector<std::vector<std::uint32_t>> children(node_count);
  std::vector<std::uint32_t> level(node_count, 0);
  std::vector<bool> placed(node_count, false);
  std::vector<std::uint32_t> roots;
  const auto grow = [&](std::uint32_t root) {
    roots.push_back(root);
    placed[root] = true;
    std::deque<std::uint32_t> queue{root};
    while (!queue.empty()) {
      const std::uint32_t node = queue.front();
      queue.pop_front();
      for (std::uint32_t child : out[node]) {
        // Repeated edges and second parents end here, so a node joins exactly one child list and
        // the later walk finishes even when the graph has cycles.
        if (placed[child]) continue;
        placed[child] = true;
        level[child] = level[node] + 1;
        children[node].push_back(child);
        queue.push_back(child);
      }
    }
  };
  for (std::uint32_t i = 0; i < node_count; ++i) {
    if (!pointed_at[i] && !placed[i]) grow(i);
  }
  // Must follow the pass above. The lowest index left becomes the root: edges 0→1 and 1→0 put 0 at
  // level 0 and 1 at level 1.
  for (std::uint32_t i = 0; i < node_count; ++i) {
    if (!placed[i]) grow(i);  // a cycle nothing outside points into
  }
  // Rows: leaves in depth-first order, one row each; a blank row between trees.
  float next_row = 0;
  std::vector<float> row(node_count, 0);
  for (std::size_t r = 0; r < roots.size(); ++r) {
    if (r > 0) next_row += 1;
    // (node, index of the next child to visit)
    std::vector<std::pair<std::uint32_t, std::size_t>> stack{{roots[r], 0}};
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next < children[node].size()) {
        // Advance next before the push: emplace_back may move the stack's storage, which leaves
        // node and next dangling.
        const std::uint32_t child = children[node][next++];
        stack.emplace_back(child, 0);
        continue;
      }
      // Reached once all children have rows. For edges 0→1, 0→2, 1→3, 1→4: node 3 gets 0, 4 gets
      // 1, 1 gets 0.5, 2 gets 2 and 0 gets 1.25.
      row[node] = children[node].empty()
                      ? next_row++
                      : (row[children[node].front()] + row[children[node].back()]) / 2.0f;
      stack.pop_back();
    }
  }
  float min_x = std::numeric_limits<float>::max(), max_x = std::numeric_limits<float>::lowest();
  float min_y = min_x, max_y = max_x;
  for (std::size_t i = 0; i < node_count; ++i) {
    positions[i] = {static_cast<float>(level[i]) * kTreeLevelGap, row[i] * kTreeRowGap};
    min_x = std::min(min_x, positions[i].x);
    max_x = std::max(max_x, positions[i].x);
    min_y = std::min(min_y, positions[i].y);
    max_y = std::max(max_y, positions[i].y);
  }
  const Vec2 centre{(min_x + max_x) / 2.0f, (min_y + max_y) / 2.0f};
  for (Vec2& p : positions) p = {p.x - centre.x, p.y - centre.y};
  return positions;
}

}  // namespace quarnel::app::layout
