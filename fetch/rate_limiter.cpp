#include "fetch/rate_limiter.h"

#include <cmath>

namespace quarnel::fetch {

std::optional<std::chrono::nanoseconds> RateLimiter::period_for(std::optional<double> max_rps) {
  if (!max_rps || !std::isfinite(*max_rps) || *max_rps <= 0) return std::nullopt;
  double seconds = std::min(1.0 / *max_rps, 3600.0);
  auto period = std::chrono::nanoseconds(static_cast<long long>(seconds * 1e9));
  if (period.count() <= 0) return std::nullopt;
  return period;
}

std::chrono::nanoseconds RateLimiter::reserve(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  Clock::time_point start = tat_ && *tat_ > now ? *tat_ : now;
  tat_ = start + period_;
  return start - now;
}

}  // namespace quarnel::fetch
