#include "mirror/pacing.h"

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <cmath>

namespace quarnel::mirror {

namespace {

constexpr std::uint64_t kGoldenRatio = 11400714819323198485ull;
constexpr auto kCarryOver = std::chrono::milliseconds(250);

core::async::Awaitable<void> sleep_until(SteadyClock::time_point start) {
  if (SteadyClock::now() >= start) co_return;
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor);
  timer.expires_at(start);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

}  // namespace

std::uint64_t pacer_seed_from_clock() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return kGoldenRatio;
  return static_cast<std::uint64_t>(
             std::chrono::duration_cast<std::chrono::nanoseconds>(since).count()) +
         1;
}

SteadyClock::duration bounded_seconds(double seconds) {
  if (!(seconds > 0)) return SteadyClock::duration::zero();
  constexpr double kYear = 365.0 * 86400.0;
  return std::chrono::duration_cast<SteadyClock::duration>(
      std::chrono::duration<double>(std::min(seconds, kYear)));
}

RequestPacer::RequestPacer(double wait_seconds, bool random_wait, std::uint64_t seed)
    : wait_(wait_seconds), random_(random_wait), state_(seed ? seed : pacer_seed_from_clock()) {}

double RequestPacer::next_factor() {
  std::uint64_t x = state_.load(std::memory_order_relaxed);
  x ^= x << 13;
  x ^= x >> 7;
  x ^= x << 17;
  state_.store(x, std::memory_order_relaxed);
  return static_cast<double>(x >> 11) * 0x1.0p-53 + 0.5;
}

SteadyClock::time_point RequestPacer::reserve(SteadyClock::time_point now) {
  double w = wait_;
  if (!(w > 0)) return now;
  if (random_) w *= next_factor();
  std::lock_guard lock(mutex_);
  const SteadyClock::time_point start = next_ && *next_ > now ? *next_ : now;
  next_ = start + bounded_seconds(w);
  return start;
}

core::async::Awaitable<void> RequestPacer::wait_turn() {
  if (!(wait_ > 0)) co_return;
  co_await sleep_until(reserve(SteadyClock::now()));
}

SteadyClock::time_point RateLimiter::reserve(std::uint64_t bytes, SteadyClock::time_point now) {
  if (bytes == 0 || rate_ == 0) return now;
  const auto d = std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(
      static_cast<double>(bytes) / static_cast<double>(rate_)));
  std::lock_guard lock(mutex_);
  const SteadyClock::time_point floor =
      now.time_since_epoch() >= kCarryOver ? now - kCarryOver : now;
  const SteadyClock::time_point start = next_ ? std::max(floor, *next_) : now;
  next_ = start + d;
  return start;
}

core::async::Awaitable<void> RateLimiter::throttle(std::uint64_t bytes) {
  if (bytes == 0 || rate_ == 0) co_return;
  co_await sleep_until(reserve(bytes, SteadyClock::now()));
}

}  // namespace quarnel::mirror
