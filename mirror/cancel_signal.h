// The cancel token of one mirror run: a flag that is raised once and never
// lowered, and a wake-up for every task waiting on it. Raising it is safe
// from any thread at any time.
#pragma once

#include <atomic>

#include "core/async/notifier.h"

namespace quarnel::mirror {

class CancelSignal {
 public:
  void cancel();
  bool is_cancelled() const { return flag_.load(std::memory_order_acquire); }
  // Returns once the flag is raised; a raise between the wait's start and
  // its look at the flag is not missed.
  core::async::Awaitable<void> wait_cancelled();

 private:
  std::atomic<bool> flag_{false};
  core::async::Notifier raised_;
};

}  // namespace quarnel::mirror
