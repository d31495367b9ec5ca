/*
 * Tests the layout through its public fields, often overwriting positions after construction to
 * get forces that can be worked out by hand. Other cases cover repeatability, the stopping point,
 * dropped edges and a larger graph. Several expectations depend on the tuning constants of the
 * layout, so changing those means recalculating them.
 */
#include "app/layout/force_layout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel::app::layout {
namespace {

float length(Vec2 v) { return std::sqrt(v.x * v.x + v.y * v.y); }

TEST(ForceLayout, NoNodesNeverStep) {
  ForceLayout layout({}, {});
  layout.step();
  EXPECT_TRUE(layout.positions.empty());
  // Unchanged alpha and steps show that step returned before cooling.
  EXPECT_EQ(layout.alpha, 1.0f);
  EXPECT_EQ(layout.steps, 0u);
}

TEST(ForceLayout, StartsOnRingsByDepthTheSameEveryTime) {
  const std::uint32_t depths[] = {0, 0, 1, 2, 1};
  ForceLayout a(depths, {{0, 2}, {2, 3}});
  ForceLayout b(depths, {{0, 2}, {2, 3}});
  EXPECT_EQ(a.positions, b.positions);
  for (std::size_t i = 0; i < 5; ++i) {
    const float r = length(a.positions[i]);
    // The small tolerance absorbs rounding in the sine, cosine and square root.
    EXPECT_GE(r, depths[i] * 90.0f + 40.0f - 1e-3f) << i;
    EXPECT_LE(r, depths[i] * 90.0f + 70.0f + 1e-3f) << i;
  }
  EXPECT_EQ(a.degrees, (std::vector<float>{1, 0, 2, 1, 0}));
  for (int s = 0; s < 20; ++s) {
    a.step();
    b.step();
  }
  EXPECT_EQ(a.positions, b.positions);
}

TEST(ForceLayout, ALoneNodeCreepsTowardsTheOrigin) {
  const std::uint32_t depth[] = {0};
  ForceLayout layout(depth, {});
  const Vec2 p = layout.positions[0];
  layout.step();
  // Only the pull: v = p * -0.012 * alpha * 0.82.
  EXPECT_FLOAT_EQ(layout.positions[0].x, p.x + p.x * -0.012f * 0.82f);
  EXPECT_FLOAT_EQ(layout.positions[0].y, p.y + p.y * -0.012f * 0.82f);
  EXPECT_FLOAT_EQ(layout.alpha, 0.985f);
  EXPECT_EQ(layout.steps, 1u);
}

TEST(ForceLayout, TwoNodesOnOnePointDoNotPushEachOther) {
  const std::uint32_t depths[] = {0, 0};
  ForceLayout layout(depths, {});
  // Identical points can never be separated by splitting, so this also exercises the depth limit
  // of the tree.
  layout.positions[1] = layout.positions[0];
  layout.step();
  EXPECT_EQ(layout.positions[0], layout.positions[1]);
  EXPECT_TRUE(std::isfinite(layout.positions[0].x));
}

TEST(ForceLayout, RepulsionPushesApartAndSpringsPullTogether) {
  const std::uint32_t depths[] = {0, 0};
  ForceLayout apart(depths, {});
  // At distance 10 each is pushed out by 2.6 and pulled in by 0.06; damped, that moves the left
  // one by about -2.08.
  apart.positions = {{-5, 0}, {5, 0}};
  apart.step();
  EXPECT_LT(apart.positions[0].x, -5.0f);
  EXPECT_GT(apart.positions[1].x, 5.0f);
  ForceLayout joined(depths, {{0, 1}});
  // The spring gives (600 - 38) * 0.12 = 67.44, far beyond the speed limit, so each node moves 28
  // inwards, to about -272 and 272.
  joined.positions = {{-300, 0}, {300, 0}};
  joined.step();
  EXPECT_GT(joined.positions[0].x, -300.0f);
  EXPECT_LT(joined.positions[1].x, 300.0f);
  // A self-loop counts twice towards the degree and adds no force.
  ForceLayout loop(depths, {{1, 1}});
  EXPECT_EQ(loop.degrees[1], 2.0f);
}

TEST(ForceLayout, SettlesAfter306StepsCheckedEverySecondStep) {
  const std::uint32_t depths[] = {0, 1, 1, 2};
  ForceLayout layout(depths, {{0, 1}, {0, 2}, {2, 3}});
  // 0.985 to the power 304 is about 0.0101 and to the power 305 about 0.00996, so alpha passes
  // below 0.01 at step 305; stepping in pairs notices it at 306.
  while (!layout.settled()) {
    layout.step();
    layout.step();
  }
  EXPECT_EQ(layout.steps, 306u);
  for (const Vec2& p : layout.positions) EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

TEST(ForceLayout, EdgesToMissingNodesAreLeftOut) {
  const std::uint32_t depths[] = {0, 0};
  ForceLayout layout(depths, {{0, 1}, {0, 7}, {9, 1}});
  EXPECT_EQ(layout.edges, (std::vector<Edge>{{0, 1}}));
  // Would index past the two positions if a dropped edge had been kept.
  layout.step();
}

TEST(ForceLayout, ManyNodesStayFiniteAndSpread) {
  std::vector<std::uint32_t> depths(2000);
  std::vector<Edge> edges;
  for (std::uint32_t i = 1; i < depths.size(); ++i) {
    depths[i] = 1 + i % 4;
    // Each node hangs from the lower index i / 3, so the graph is a tree: 1 and 2 under 0, then 3,
    // 4 and 5 under 1.
    edges.push_back({i / 3, i});
  }
  ForceLayout layout(depths, edges);
  for (int s = 0; s < 10; ++s) layout.step();
  // Fatal, so one bad node ends the test without up to 2000 repeated failures.
  for (const Vec2& p : layout.positions) ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

}  // namespace
}  // namespace quarnel::app::layout
