// Crawl-wide GCRA limiter with a burst of one: one request every `period`,
// handed out in the order requests reserve their slot.
#pragma once

#include <chrono>
#include <mutex>
#include <optional>

namespace quarnel::fetch {

class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;

  // None when `max_rps` is absent, not a positive finite number, or gives a
  // period of zero nanoseconds; the period is capped at one hour.
  static std::optional<std::chrono::nanoseconds> period_for(std::optional<double> max_rps);

  explicit RateLimiter(std::chrono::nanoseconds period) : period_(period) {}

  std::chrono::nanoseconds period() const { return period_; }

  // Takes the next cell and returns how long to wait before using it.
  std::chrono::nanoseconds reserve(Clock::time_point now = Clock::now());

 private:
  std::chrono::nanoseconds period_;
  std::mutex mutex_;
  std::optional<Clock::time_point> tat_;  // theoretical arrival time of the next cell
};

}  // namespace quarnel::fetch
