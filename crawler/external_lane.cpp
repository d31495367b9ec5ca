/*
 * Hands queued URLs to carriers, one per origin at a time, with all state behind one mutex.
 * submit() counts a carrier in running_ before its caller has started it, so a true answer must be
 * matched later by a next() that returns none or by abandon(). An origin stands in ready_ at most
 * once and not while busy; done() lists it again if URLs are waiting.
 */
#include "crawler/external_lane.h"

#include <algorithm>

namespace quarnel::crawler {

bool ExternalLane::submit(std::string origin, FrontierUrl url) {
  std::lock_guard lock(mutex_);
  Origin& entry = origins_[origin];
  entry.waiting.push_back(std::move(url));
  if (!entry.busy && !entry.ready) {
    entry.ready = true;
    ready_.push_back(std::move(origin));
  }
  if (running_ < width_ && !ready_.empty()) {
    ++running_;
    return true;
  }
  return false;
}

std::optional<ExternalLane::Item> ExternalLane::next(bool stopping) {
  std::lock_guard lock(mutex_);
  if (stopping || ready_.empty()) {
    if (running_ > 0) --running_;
    return std::nullopt;
  }
  Item item{std::move(ready_.front()), {}};
  ready_.pop_front();
  Origin& entry = origins_[item.origin];
  entry.ready = false;
  entry.busy = true;
  item.url = std::move(entry.waiting.front());
  entry.waiting.pop_front();
  return item;
}

void ExternalLane::done(const std::string& origin) {
  std::lock_guard lock(mutex_);
  auto it = origins_.find(origin);
  if (it == origins_.end()) return;
  Origin& entry = it->second;
  entry.busy = false;
  if (entry.waiting.empty()) {
    // Dropping a drained origin keeps the map from growing with the hosts seen.
    origins_.erase(it);
  } else if (!entry.ready) {
    entry.ready = true;
    ready_.push_back(origin);  // behind the origins already waiting
  }
}

void ExternalLane::abandon() {
  std::lock_guard lock(mutex_);
  if (running_ > 0) --running_;
}

bool ExternalLane::idle() const {
  std::lock_guard lock(mutex_);
  return running_ == 0;
}

std::size_t external_lane_width(std::size_t threads) { return std::max<std::size_t>(threads, kMinExternalLaneWidth); }

}  // namespace quarnel::crawler
