// PoolLane: a share of a blocking pool for one kind of work. At most `width`
// of its closures run at once, started in about the order given; a thread
// that ends one goes straight on to the next waiting, so a lane kept full
// keeps its threads busy without a trip through the event loop between two
// closures. Only while the pool has no other work waiting, though: else the
// next closure queues behind that work. A closure
// whose awaiting coroutine stopped waiting before the closure began is not
// run: its result would only be discarded.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

#include "core/async/blocking_pool.h"

namespace quarnel::core::async {

class PoolLane {
 public:
  // `pool` must outlive the lane and every closure given to it: a thread
  // that ends one hands the next back to the pool. The closures keep what
  // they need of the lane themselves.
  PoolLane(BlockingPool& pool, std::size_t width);
  PoolLane(const PoolLane&) = delete;
  PoolLane& operator=(const PoolLane&) = delete;

  // False when the pool no longer takes work; the closure is then not run.
  bool post(std::function<void()> job);

  std::size_t width() const { return width_; }

 private:
  struct State;
  const std::size_t width_;
  std::shared_ptr<State> state_;
};

// As run_blocking_erased on a pool, but on the lane; a closure whose waiter
// was cancelled before it began is skipped.
Awaitable<std::optional<BlockingError>> run_blocking_erased(PoolLane& lane, std::function<void()> job);

}  // namespace quarnel::core::async
