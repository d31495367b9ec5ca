/*
 * Spaces out requests per host. reserve_host_slot books the next start time, host_throttled adds a
 * pause and widens the spacing, and host_succeeded narrows it again. They share one map under one
 * mutex.
 */
#include "fetch/host_pacing.h"

#include <algorithm>

#include "core/text/ascii.h"

namespace quarnel::fetch {

using namespace std::chrono_literals;

std::string host_key(const core::Url& url) {
  std::string key = core::text::ascii_lower(url.hostname());
  key += ':';
  std::uint16_t port = 0;
  if (auto explicit_port = url.port_number()) {
    port = *explicit_port;
  } else {
    std::string_view scheme = url.scheme();
    if (scheme == "http" || scheme == "ws") port = 80;
    else if (scheme == "https" || scheme == "wss") port = 443;
    else if (scheme == "ftp") port = 21;
  }
  key += std::to_string(port);
  return key;
}

Clock::duration HostPacing::reserve_host_slot(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  HostState& s = hosts_[key];
  Clock::time_point start = now;
  if (s.next_slot) start = std::max(start, *s.next_slot);
  if (s.paused_until) start = std::max(start, *s.paused_until);
  // The slot is booked under the lock, so callers arriving together queue up: with 250 ms pacing
  // and no earlier slot, two calls at the same instant wait 0 and 250 ms.
  s.next_slot = start + s.pacing;
  return start - now;
}

Clock::duration HostPacing::host_throttled(const std::string& key,
                                           std::optional<Clock::duration> retry_after,
                                           Clock::time_point now) {
  std::lock_guard lock(mutex_);
  HostState& s = hosts_[key];
  // The count before this answer sets the backoff: 500 ms, 1 s, 2 s and so on, until the eighth
  // (64 s) is clamped to 60 s.
  std::uint32_t k = s.throttles;
  if (s.throttles != UINT32_MAX) ++s.throttles;
  Clock::duration wait = retry_after ? *retry_after
                                     : std::chrono::duration_cast<Clock::duration>(
                                           500ms * (std::int64_t{1} << std::min<std::uint32_t>(k, 10)));
  wait = std::clamp<Clock::duration>(wait, Clock::duration::zero(), 60s);
  Clock::time_point until = now + wait;
  // A pause is only ever lengthened; a shorter one arriving later does not cut it.
  if (!s.paused_until || *s.paused_until < until) s.paused_until = until;
  s.pacing = s.pacing == Clock::duration::zero()
                 ? std::chrono::duration_cast<Clock::duration>(250ms)
                 : std::min<Clock::duration>(2 * s.pacing, 5s);
  return wait;
}

void HostPacing::host_succeeded(const std::string& key) {
  std::lock_guard lock(mutex_);
  auto it = hosts_.find(key);
  if (it == hosts_.end()) return;
  it->second.throttles = 0;
  // From 250 ms, four successes in a row give 125, 62.5, 31.25 and then 15.6 ms, which drops to
  // zero.
  it->second.pacing /= 2;
  if (it->second.pacing < 20ms) it->second.pacing = Clock::duration::zero();
}

std::optional<HostState> HostPacing::state(const std::string& key) const {
  std::lock_guard lock(mutex_);
  auto it = hosts_.find(key);
  if (it == hosts_.end()) return std::nullopt;
  return it->second;
}

}  // namespace quarnel::fetch
