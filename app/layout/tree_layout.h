// A tidy tree drawn from left to right, for graphs that are trees (the
// folders of a site): each level a column, each leaf a row of its own, a
// parent halfway between its first and its last child. A graph that is no
// tree is drawn through the tree its edges reach first, breadth first from
// the nodes nothing points to. Deterministic; centred on the origin.
#pragma once

#include <span>
#include <vector>

#include "app/layout/force_layout.h"

namespace quarnel::app::layout {

// World units between two levels and between two leaves.
inline constexpr float kTreeLevelGap = 190.0f;
inline constexpr float kTreeRowGap = 26.0f;

std::vector<Vec2> tree_positions(std::size_t node_count, std::span<const Edge> edges);

}  // namespace quarnel::app::layout
