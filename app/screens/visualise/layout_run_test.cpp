/*
 * Runs layout cycles by hand to check step counts and the stop rule, then starts one real worker
 * thread to check that clearing the flag ends it. The shared layout is read under its mutex while
 * that worker may be stepping it.
 */
#include "app/screens/visualise/layout_run.h"

#include <gtest/gtest.h>

#include "testing/eventually.h"

namespace quarnel::app::screens {
namespace {

// A path of n nodes, each joined to the next, three to a depth: nodes 0 to 2 have depth 0, nodes 3
// to 5 depth 1.
GraphData chain(std::uint32_t n) {
  GraphData g;
  for (std::uint32_t i = 0; i < n; ++i) {
    g.nodes.push_back({i, i / 3, 1, 200});
    if (i > 0) g.edges.emplace_back(i - 1, i);
  }
  return g;
}

TEST(LayoutRun, AnUndisturbedRunSettlesAfter153CyclesOf2Steps) {
  auto shared = make_shared_layout(chain(40));
  RunFlag running = make_run_flag(true);
  int cycles = 0;
  while (layout_cycle(running, *shared)) ++cycles;
  // The cycle that settles still returns true and is counted, so 153 × 2 = 306 steps.
  EXPECT_EQ(cycles, 153);
  EXPECT_EQ(shared->layout.steps, 306u);
  EXPECT_LT(shared->layout.alpha, 0.01f);
  EXPECT_FALSE(running->load());
}

TEST(LayoutRun, AnEmptyGraphKeepsCyclingUntilTheFlagIsCleared) {
  auto shared = make_shared_layout(GraphData{});
  RunFlag running = make_run_flag(true);
  for (int i = 0; i < 500; ++i) ASSERT_TRUE(layout_cycle(running, *shared));
  EXPECT_TRUE(running->load());
  EXPECT_EQ(shared->layout.steps, 0u);
  EXPECT_EQ(shared->layout.alpha, 1.0f);
  running->store(false);
  EXPECT_FALSE(layout_cycle(running, *shared));
}

TEST(LayoutRun, AClearedFlagStopsTheWorkerWithinOneCycle) {
  auto shared = make_shared_layout(chain(400));
  RunFlag running = make_run_flag(true);
  ASSERT_TRUE(start_layout_worker(running, shared));
  ASSERT_TRUE(testing::eventually([&] {
    std::lock_guard lock(shared->mutex);
    return shared->layout.positions.size() == 400 && shared->layout.steps > 0;
  }));
  running->store(false);
  std::uint32_t steps = 0;
  {
    std::lock_guard lock(shared->mutex);
    steps = shared->layout.steps;
  }
  std::this_thread::sleep_for(kWorkerPause * 10);
  std::lock_guard lock(shared->mutex);
  // A cycle already past its flag test may add its two steps.
  EXPECT_LE(shared->layout.steps, steps + 2);
}

TEST(LayoutRun, TheSameGraphStartsFromTheSamePositions) {
  EXPECT_EQ(copy_positions(*make_shared_layout(chain(50))),
            copy_positions(*make_shared_layout(chain(50))));
}

}  // namespace
}  // namespace quarnel::app::screens
