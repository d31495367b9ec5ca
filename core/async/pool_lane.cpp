#include "core/async/pool_lane.h"

#include <deque>
#include <mutex>

namespace quarnel::core::async {

struct PoolLane::State : std::enable_shared_from_this<PoolLane::State> {
  explicit State(BlockingPool& on) : pool(on) {}
  BlockingPool& pool;
  std::mutex mutex;
  std::deque<std::function<void()>> waiting;
  std::size_t running = 0;

  // Runs `job`, then what waits, until nothing does. While the pool has
  // other work waiting, the next job goes to the back of the pool's queue
  // instead, so a lane kept full never keeps a fixed pool's threads from
  // the rest of its work.
  void run_from(std::function<void()> job) {
    for (;;) {
      job();
      job = nullptr;
      {
        std::lock_guard lock(mutex);
        if (waiting.empty()) {
          --running;
          return;
        }
        job = std::move(waiting.front());
        waiting.pop_front();
      }
      if (pool.queued() == 0) continue;
      if (hand_to_pool(job)) return;
      // A pool shutting down runs what it has: this job too, here.
    }
  }

  // A thread of the pool for `job` and those waiting after it.
  bool hand_to_pool(std::function<void()> job) {
    return pool.post([state = shared_from_this(), job = std::move(job)]() mutable { state->run_from(std::move(job)); });
  }
};

PoolLane::PoolLane(BlockingPool& pool, std::size_t width)
    : width_(width ? width : 1), state_(std::make_shared<State>(pool)) {}

bool PoolLane::post(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running >= width_) {
      state_->waiting.push_back(std::move(job));
      return true;
    }
    ++state_->running;
  }
  if (state_->hand_to_pool(std::move(job))) return true;
  std::lock_guard lock(state_->mutex);
  --state_->running;
  return false;
}

Awaitable<std::optional<BlockingError>> run_blocking_erased(PoolLane& lane, std::function<void()> job) {
  return detail::run_posted([&lane](std::function<void()> posted) { return lane.post(std::move(posted)); },
                            std::move(job), /*skip_abandoned=*/true);
}

}  // namespace quarnel::core::async
