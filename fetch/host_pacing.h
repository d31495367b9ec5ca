// Per-host pacing shared by every request of a crawl: a minimum spacing
// between request starts that throttling answers lengthen and ordinary
// answers shorten, and pauses that throttling imposes.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/url/url.h"

namespace quarnel::fetch {

using Clock = std::chrono::steady_clock;

// "host:port", the host lower-cased and the port the URL's or its scheme's
// default (0 when there is none).
std::string host_key(const core::Url& url);

struct HostState {
  Clock::duration pacing{};
  std::optional<Clock::time_point> next_slot;
  std::optional<Clock::time_point> paused_until;
  std::uint32_t throttles = 0;
};

class HostPacing {
 public:
  // The wait before a request to `key` may start; moves the host's next slot.
  Clock::duration reserve_host_slot(const std::string& key, Clock::time_point now = Clock::now());
  // Records a throttling answer; returns the pause imposed.
  Clock::duration host_throttled(const std::string& key,
                                 std::optional<Clock::duration> retry_after,
                                 Clock::time_point now = Clock::now());
  void host_succeeded(const std::string& key);

  std::optional<HostState> state(const std::string& key) const;

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, HostState> hosts_;
};

}  // namespace quarnel::fetch
