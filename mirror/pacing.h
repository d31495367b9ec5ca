// The two throttles of a mirror run, shared by all its downloads: the
// request pacer spaces request starts by `wait` (spread between half and
// one and a half times with `random_wait`), the rate limiter holds the body
// bytes of all downloads together to `limit_rate` per second. Each hands
// out slots under a short lock and sleeps outside it, so a sleeping
// download never holds up another one reserving a later slot.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>

#include "core/async/wait_list.h"

namespace quarnel::mirror {

using SteadyClock = std::chrono::steady_clock;

class RequestPacer {
 public:
  // `seed` 0 takes the wall clock.
  RequestPacer(double wait_seconds, bool random_wait, std::uint64_t seed = 0);

  // The start of the caller's next request slot, reserved at `now`; never
  // before `now`.
  SteadyClock::time_point reserve(SteadyClock::time_point now);
  // Waits for the slot reserved now.
  core::async::Awaitable<void> wait_turn();

  // The spread factor in [0.5, 1.5) for the next draw.
  double next_factor();

 private:
  double wait_;
  bool random_;
  std::atomic<std::uint64_t> state_;
  std::mutex mutex_;
  std::optional<SteadyClock::time_point> next_;
};

class RateLimiter {
 public:
  explicit RateLimiter(std::uint64_t bytes_per_second) : rate_(bytes_per_second) {}

  bool limited() const { return rate_ > 0; }
  // The slot of a chunk of `bytes`: the moment it may be written.
  SteadyClock::time_point reserve(std::uint64_t bytes, SteadyClock::time_point now);
  core::async::Awaitable<void> throttle(std::uint64_t bytes);

 private:
  std::uint64_t rate_;
  std::mutex mutex_;
  std::optional<SteadyClock::time_point> next_;
};

// The wall-clock seed of a run's pacer.
std::uint64_t pacer_seed_from_clock();

// `seconds` as a steady-clock duration, held below a year so that adding it
// to a clock reading cannot overflow.
SteadyClock::duration bounded_seconds(double seconds);

}  // namespace quarnel::mirror
