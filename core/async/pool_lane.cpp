#include "core/async/pool_lane.h"

#include <deque>
#include <mutex>

namespace quarnel::core::async {

struct PoolLane::State {
  std::mutex mutex;
  std::deque<std::function<void()>> waiting;
  std::size_t running = 0;

  // Runs `job`, then what waits, until nothing does; the thread is the
  // pool's for as long.
  void run_from(std::function<void()> job) {
    for (;;) {
      job();
      job = nullptr;
      std::lock_guard lock(mutex);
      if (waiting.empty()) {
        --running;
        return;
      }
      job = std::move(waiting.front());
      waiting.pop_front();
    }
  }
};

PoolLane::PoolLane(BlockingPool& pool, std::size_t width)
    : pool_(pool), width_(width ? width : 1), state_(std::make_shared<State>()) {}

bool PoolLane::post(std::function<void()> job) {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->running >= width_) {
      state_->waiting.push_back(std::move(job));
      return true;
    }
    ++state_->running;
  }
  auto runner = [state = state_, job = std::move(job)]() mutable { state->run_from(std::move(job)); };
  if (pool_.post(std::move(runner))) return true;
  std::lock_guard lock(state_->mutex);
  --state_->running;
  return false;
}

Awaitable<std::optional<BlockingError>> run_blocking_erased(PoolLane& lane, std::function<void()> job) {
  return detail::run_posted([&lane](std::function<void()> posted) { return lane.post(std::move(posted)); },
                            std::move(job), /*skip_abandoned=*/true);
}

}  // namespace quarnel::core::async
