/*
 * Counts the busy workers of each origin and lines up the URLs beyond the share, so a true from
 * enter must be followed by leave until it returns none.
 */
#include "crawler/host_lanes.h"

namespace quarnel::crawler {

bool HostLanes::enter(const std::string& origin, FrontierUrl& url) {
  std::lock_guard lock(mutex_);
  Lane& lane = lanes_[origin];
  if (lane.busy < share_) {
    ++lane.busy;
    return true;
  }
  lane.waiting.push_back(std::move(url));
  return false;
}

std::optional<FrontierUrl> HostLanes::leave(const std::string& origin) {
  std::lock_guard lock(mutex_);
  auto it = lanes_.find(origin);
  if (it == lanes_.end()) return std::nullopt;
  Lane& lane = it->second;
  if (!lane.waiting.empty()) {
    // The busy count stays as it is: the place passes on with the URL.
    FrontierUrl next = std::move(lane.waiting.front());
    lane.waiting.pop_front();
    return next;
  }
  if (lane.busy > 0) --lane.busy;
  if (lane.busy == 0) lanes_.erase(it);
  return std::nullopt;
}

}  // namespace quarnel::crawler
