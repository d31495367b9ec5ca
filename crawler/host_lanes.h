// HostLanes: how many workers an external host may hold at once. Links to an
// external site are only checked, and a site that stalls or is down would
// otherwise take every worker for as long as its requests hang: each
// external origin gets at most `share` workers, a URL claimed beyond that
// waits in its origin's line (still counted as in progress), and the worker
// that finishes one of the origin's URLs carries the next. Once the fetcher
// has found such a host unreachable, its line empties at once.
#pragma once

#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "crawler/crawl_store.h"

namespace quarnel::crawler {

class HostLanes {
 public:
  explicit HostLanes(std::size_t share) : share_(share == 0 ? 1 : share) {}

  // True when the caller may carry `url` now; false when it was put in the
  // line of `origin`.
  bool enter(const std::string& origin, FrontierUrl& url);
  // The caller finished a URL of `origin`: the next URL of its line for the
  // caller to carry, or none (the caller's place is given up).
  std::optional<FrontierUrl> leave(const std::string& origin);

  std::size_t share() const { return share_; }

 private:
  struct Lane {
    std::size_t busy = 0;
    std::deque<FrontierUrl> waiting;
  };
  const std::size_t share_;
  std::mutex mutex_;
  std::unordered_map<std::string, Lane> lanes_;
};

}  // namespace quarnel::crawler
