// One layout run of the visualisation: the force simulation shared by the
// UI thread and its worker thread behind one mutex, and the run flag that
// says the run is still wanted. The worker steps the layout twice per cycle
// under the lock, clears the flag when the layout has settled, and sleeps
// 6 ms between cycles; the UI thread takes the lock only to copy the
// positions. A run flag is only ever cleared, never set again: a reload
// makes a new one.
#pragma once

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

#include "app/backend/structure_records.h"
#include "app/layout/force_layout.h"

namespace quarnel::app::screens {

using RunFlag = std::shared_ptr<std::atomic<bool>>;
RunFlag make_run_flag(bool set);

struct SharedLayout {
  std::mutex mutex;
  layout::ForceLayout layout;
  explicit SharedLayout(layout::ForceLayout l) : layout(std::move(l)) {}
};

// The simulation of a graph: nodes on rings by depth, its edges. A tree
// (the folders) is laid out as a tree at once and is settled from the start.
std::shared_ptr<SharedLayout> make_shared_layout(const GraphData& graph, bool tree = false);
// A copy of the positions, under the lock.
std::vector<layout::Vec2> copy_positions(SharedLayout& shared);

inline constexpr std::chrono::milliseconds kWorkerPause{6};

// One cycle of the worker: two steps, then the stop test. False once the
// flag is clear (the cycle did nothing then).
bool layout_cycle(const RunFlag& running, SharedLayout& shared);
// The worker thread's body: cycles while the flag is set.
void layout_worker(RunFlag running, std::shared_ptr<SharedLayout> shared);
// Starts the worker on a detached thread; when no thread can be made the
// flag is cleared and the layout stays at its start.
bool start_layout_worker(RunFlag running, std::shared_ptr<SharedLayout> shared);

}  // namespace quarnel::app::screens
