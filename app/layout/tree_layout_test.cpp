#include "app/layout/tree_layout.h"

#include <gtest/gtest.h>

namespace quarnel::app::layout {
namespace {

TEST(TreeLayout, LevelsAreColumnsLeavesRowsAndParentsBetweenTheirChildren) {
  // 0 ─ 1 ─ 3
  //   │   └ 4
  //   └ 2
  const Edge edges[] = {{0, 1}, {0, 2}, {1, 3}, {1, 4}};
  const std::vector<Vec2> p = tree_positions(5, edges);
  ASSERT_EQ(p.size(), 5u);
  EXPECT_FLOAT_EQ(p[1].x - p[0].x, kTreeLevelGap);
  EXPECT_FLOAT_EQ(p[3].x - p[1].x, kTreeLevelGap);
  EXPECT_FLOAT_EQ(p[2].x, p[1].x);
  EXPECT_FLOAT_EQ(p[4].y - p[3].y, kTreeRowGap);  // leaves one row apart, in order
  EXPECT_FLOAT_EQ(p[2].y - p[4].y, kTreeRowGap);
  EXPECT_FLOAT_EQ(p[1].y, (p[3].y + p[4].y) / 2);
  EXPECT_FLOAT_EQ(p[0].y, (p[1].y + p[2].y) / 2);
  // Centred on the origin.
  EXPECT_FLOAT_EQ(p[0].x + p[3].x, 0.0f);
  EXPECT_FLOAT_EQ(p[3].y + p[2].y, 0.0f);
  EXPECT_EQ(tree_positions(5, edges), p);
}

TEST(TreeLayout, NoTreeStillGetsOnePlacePerNode) {
  EXPECT_TRUE(tree_positions(0, {}).empty());
  // A cycle, a loop, a repeated edge, an edge out of range and a lone node.
  const Edge edges[] = {{0, 1}, {1, 0}, {2, 2}, {0, 1}, {1, 9}};
  const std::vector<Vec2> p = tree_positions(4, edges);
  ASSERT_EQ(p.size(), 4u);
  for (std::size_t i = 0; i < p.size(); ++i) {
    for (std::size_t j = i + 1; j < p.size(); ++j) EXPECT_NE(p[i], p[j]) << i << " " << j;
  }
  EXPECT_FLOAT_EQ(p[1].x - p[0].x, kTreeLevelGap);  // 0 reached first, 1 under it
}

}  // namespace
}  // namespace quarnel::app::layout
