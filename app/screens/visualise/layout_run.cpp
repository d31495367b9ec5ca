/*
 * Builds the force layout for a graph and drives it on a detached worker. make_shared_layout sets
 * the start positions, start_layout_worker hands flag and layout to a thread, and layout_worker
 * repeats layout_cycle until that returns false. Thread and caller share ownership of both
 * objects, so either may let go first.
 */
#include "app/screens/visualise/layout_run.h"

#include <algorithm>
#include <system_error>

#include "app/layout/tree_layout.h"
#include <thread>

namespace quarnel::app::screens {

RunFlag make_run_flag(bool set) {
  return std::make_shared<std::atomic<bool>>(set);
}

std::shared_ptr<SharedLayout> make_shared_layout(const GraphData& graph, bool tree) {
  // Pages without a depth start on the ring outside the deepest.
  std::uint32_t deepest = 0;
  for (const GraphNode& node : graph.nodes) deepest = std::max(deepest, node.depth.value_or(0));
  std::vector<std::uint32_t> depths;
  depths.reserve(graph.nodes.size());
  // With depths 0, 2 and none, the last page is given depth 3.
  for (const GraphNode& node : graph.nodes) depths.push_back(node.depth.value_or(deepest + 1));
  auto shared = std::make_shared<SharedLayout>(layout::ForceLayout(depths, graph.edges));
  if (tree) {
    shared->layout.positions = layout::tree_positions(graph.nodes.size(), shared->layout.edges);
    shared->layout.alpha = 0.0f;  // nothing left to cool: the first cycle ends the run
  }
  return shared;
}

std::vector<layout::Vec2> copy_positions(SharedLayout& shared) {
  std::lock_guard lock(shared.mutex);
  return shared.layout.positions;
}

bool layout_cycle(const RunFlag& running, SharedLayout& shared) {
  // A flag cleared after this test still lets the current cycle finish.
  if (!running->load()) return false;
  std::lock_guard lock(shared.mutex);
  if (!shared.layout.settled()) {
    shared.layout.step();
    shared.layout.step();
  }
  // The cycle that settles the layout still returns true; the next call returns false.
  if (shared.layout.settled()) running->store(false);
  return true;
}

void layout_worker(RunFlag running, std::shared_ptr<SharedLayout> shared) {
  while (layout_cycle(running, *shared)) std::this_thread::sleep_for(kWorkerPause);
}

bool start_layout_worker(RunFlag running, std::shared_ptr<SharedLayout> shared) {
  try {
    std::thread(layout_worker, running, std::move(shared)).detach();
    return true;
  } catch (const std::system_error&) {
    running->store(false);
    return false;
  }
}

}  // namespace quarnel::app::screens
