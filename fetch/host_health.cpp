/*
 * Keeps one record per host key behind a mutex: failed stores an error with an expiry time,
 * known_failure hands out copies until then, and answered wipes it.
 */
#include "fetch/host_health.h"

namespace quarnel::fetch {

std::optional<SendError> HostHealth::known_failure(const std::string& key, Clock::time_point now) {
  std::lock_guard lock(mutex_);
  auto it = hosts_.find(key);
  if (it == hosts_.end() || !it->second.failure) return std::nullopt;
  if (now >= it->second.until) {
    it->second.failure.reset();  // tried again once the few minutes have passed
    return std::nullopt;
  }
  SendError cached = *it->second.failure;
  // Only the copy is made final, so a remembered failure does not set off another round of
  // retries.
  cached.retryable = false;
  return cached;
}

void HostHealth::answered(const std::string& key) {
  std::lock_guard lock(mutex_);
  State& state = hosts_[key];
  state.answered = true;
  state.failure.reset();
}

void HostHealth::failed(const std::string& key, const SendError& error, Clock::time_point now) {
  const bool unreachable = error.kind == FetchErrorKind::dns ||
                           error.kind == FetchErrorKind::connection_refused ||
                           error.kind == FetchErrorKind::timeout;
  if (!unreachable) return;
  std::lock_guard lock(mutex_);
  State& state = hosts_[key];
  // Nothing resets the answered flag, so one answer exempts a host from timeout caching for this
  // object's lifetime.
  if (error.kind == FetchErrorKind::timeout && state.answered) return;
  state.failure = error;
  state.until = now + kRemembered;
}

}  // namespace quarnel::fetch
