/*
 * Keeps the cancel callbacks by id behind one mutex. A registration therefore lands either before
 * a stop, which copies its callback, or after it, and gets null.
 */
#include "crawler/stop_fanout.h"

#include <vector>

namespace quarnel::crawler {

std::unique_ptr<StopFanout::Registration> StopFanout::add(std::function<void()> cancel) {
  std::lock_guard lock(mutex_);
  if (stopped_) return nullptr;
  // Ids keep counting across a reset, so a Registration left from an earlier run erases its own
  // entry, not a newer one.
  const std::uint64_t id = next_id_++;
  cancels_.emplace(id, std::move(cancel));
  return std::make_unique<Registration>(*this, id);
}

void StopFanout::stop() {
  std::vector<std::function<void()>> cancels;
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
    cancels.reserve(cancels_.size());
    for (auto& [id, cancel] : cancels_) cancels.push_back(cancel);
  }
  // Outside the lock: a cancel may end its task, which then deregisters.
  for (auto& cancel : cancels) cancel();
}

void StopFanout::reset() {
  std::lock_guard lock(mutex_);
  stopped_ = false;
}

void StopFanout::remove(std::uint64_t id) {
  std::lock_guard lock(mutex_);
  cancels_.erase(id);
}

}  // namespace quarnel::crawler
