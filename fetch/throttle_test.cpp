#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/url/url.h"
#include "fetch/host_pacing.h"
#include "fetch/rate_limiter.h"
#include "fetch/retry_policy.h"

namespace quarnel::fetch {
namespace {

using namespace std::chrono_literals;
using D = Clock::duration;

TEST(RetryDelay, DoublesFromTheBaseUpToAMinute) {
  std::chrono::milliseconds expected[] = {250ms, 500ms, 1s, 2s, 4s, 8s, 16s, 32s, 60s, 60s, 60s};
  for (std::uint32_t n = 0; n < std::size(expected); ++n) EXPECT_EQ(retry_delay(n), expected[n]);
  EXPECT_EQ(retry_delay(UINT32_MAX), 60s);
}

TEST(RateLimiter, PeriodFromMaxRps) {
  EXPECT_EQ(RateLimiter::period_for(0.5), std::chrono::nanoseconds(2s));
  EXPECT_EQ(RateLimiter::period_for(0.0001), std::chrono::nanoseconds(3600s));
  for (auto none : {std::optional<double>(), std::optional<double>(0.0), std::optional<double>(-3.0),
                    std::optional<double>(std::numeric_limits<double>::infinity()),
                    std::optional<double>(std::nan("")), std::optional<double>(1e300)}) {
    EXPECT_FALSE(RateLimiter::period_for(none));
  }
}

TEST(RateLimiter, HandsOutOneCellPerPeriod) {
  RateLimiter limiter(std::chrono::nanoseconds(100ms));
  auto t0 = Clock::now();
  EXPECT_EQ(limiter.reserve(t0), 0ns);
  EXPECT_EQ(limiter.reserve(t0), std::chrono::nanoseconds(100ms));
  EXPECT_EQ(limiter.reserve(t0 + 50ms), std::chrono::nanoseconds(150ms));
  EXPECT_EQ(limiter.reserve(t0 + 10s), 0ns);  // no burst saved up while idle
  EXPECT_EQ(limiter.reserve(t0 + 10s), std::chrono::nanoseconds(100ms));
}

TEST(HostKey, LowerCasedHostAndEffectivePort) {
  struct Case {
    std::string_view url, key;
  } cases[] = {{"http://EXAMPLE.com/a", "example.com:80"},
               {"https://example.com:443/", "example.com:443"},
               {"https://example.com:8443/", "example.com:8443"},
               {"ftp://h/", "h:21"},
               {"ws://h/", "h:80"},
               {"wss://h/", "h:443"},
               {"foo://h/", "h:0"}};
  for (const auto& c : cases) EXPECT_EQ(host_key(*core::Url::parse(c.url)), c.key) << c.url;
}

TEST(HostPacing, SpacesRequestsAndHonoursPauses) {
  HostPacing p;
  auto t0 = Clock::now();
  EXPECT_EQ(p.reserve_host_slot("h:80", t0), D(0s));
  // Four throttles without Retry-After: pauses 0.5, 1, 2, 4 s; pacing 250 ms doubling.
  D pauses[] = {500ms, 1s, 2s, 4s};
  D pacing[] = {250ms, 500ms, 1s, 2s};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(p.host_throttled("h:80", std::nullopt, t0), pauses[i]);
    EXPECT_EQ(p.state("h:80")->pacing, pacing[i]);
  }
  // Paused until t0 + 4 s: a request reserved 1 s later waits 3 s.
  EXPECT_EQ(p.reserve_host_slot("h:80", t0 + 1s), D(3s));
  // The next one starts a pacing step (2 s) after it.
  EXPECT_EQ(p.reserve_host_slot("h:80", t0 + 1s), D(5s));
  p.host_succeeded("h:80");
  EXPECT_EQ(p.state("h:80")->pacing, D(1s));
  EXPECT_EQ(p.state("h:80")->throttles, 0u);
  p.host_succeeded("h:80");
  EXPECT_EQ(p.state("h:80")->pacing, D(500ms));
  // Retry-After caps at 60 s, later throttles keep the longer pause.
  EXPECT_EQ(p.host_throttled("h:80", D(120s), t0), D(60s));
  EXPECT_EQ(p.host_throttled("h:80", D(1s), t0), D(1s));
  EXPECT_EQ(p.state("h:80")->paused_until, t0 + 60s);
  // Successes on an unknown host create nothing.
  p.host_succeeded("other:80");
  EXPECT_FALSE(p.state("other:80"));
}

TEST(HostPacing, PacingStartsRequestsApartInReservationOrder) {
  HostPacing p;
  auto t0 = Clock::now();
  p.host_throttled("h:80", D(0s), t0);  // pacing 250 ms, no pause
  p.host_throttled("h:80", D(0s), t0);  // 500 ms
  p.host_throttled("h:80", D(0s), t0);  // 1 s
  EXPECT_EQ(p.reserve_host_slot("h:80", t0), D(0s));
  EXPECT_EQ(p.reserve_host_slot("h:80", t0), D(1s));
  EXPECT_EQ(p.reserve_host_slot("h:80", t0), D(2s));
  // Halving below 20 ms ends the pacing.
  for (int i = 0; i < 6; ++i) p.host_succeeded("h:80");
  EXPECT_EQ(p.state("h:80")->pacing, D(0s));
  // Throttle growth is capped: 60 s pause, 5 s pacing.
  for (int i = 0; i < 20; ++i) p.host_throttled("x:80", std::nullopt, t0);
  EXPECT_EQ(p.state("x:80")->pacing, D(5s));
  EXPECT_EQ(p.host_throttled("x:80", std::nullopt, t0), D(60s));
}

}  // namespace
}  // namespace quarnel::fetch
