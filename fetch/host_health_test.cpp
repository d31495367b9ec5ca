/*
 * Checks which failures HostHealth remembers, for how long, and that an answer forgets them. The
 * table test passes its own times, so expiry is tested without sleeping.
 */
#include "fetch/host_health.h"

#include <gtest/gtest.h>

namespace quarnel::fetch {
namespace {

using namespace std::chrono_literals;

TEST(HostHealth, UnreachableHostsAreRememberedForAFewMinutes) {
  const auto t0 = HostHealth::Clock::time_point{} + 1h;
  struct Case {
    FetchErrorKind kind;
    bool answered_before;
    bool remembered;
  };
  const Case cases[] = {
      {FetchErrorKind::dns, false, true},
      {FetchErrorKind::connection_refused, false, true},
      {FetchErrorKind::connection_refused, true, true},
      // A silent host is stalled; one that answered before only had a slow page.
      {FetchErrorKind::timeout, false, true},
      {FetchErrorKind::timeout, true, false},
      {FetchErrorKind::tls, false, false},
      {FetchErrorKind::other, false, false},
  };
  for (const Case& c : cases) {
    // A new object per case keeps an earlier answer or failure for the same key from leaking in.
    HostHealth health;
    if (c.answered_before) health.answered("h:80");
    health.failed("h:80", SendError{c.kind, "the failure", true}, t0);
    auto known = health.known_failure("h:80", t0 + 1s);
    ASSERT_EQ(known.has_value(), c.remembered) << static_cast<int>(c.kind);
    EXPECT_FALSE(health.known_failure("other:80", t0 + 1s));
    if (!known) continue;
    EXPECT_EQ(known->kind, c.kind);
    EXPECT_EQ(known->message, "the failure");
    EXPECT_FALSE(known->retryable);
    // The end is exclusive: the failure is still there 1 ms before five minutes and gone at
    // exactly five. The second call also erases it, so it has to come last.
    EXPECT_TRUE(health.known_failure("h:80", t0 + HostHealth::kRemembered - 1ms));
    EXPECT_FALSE(health.known_failure("h:80", t0 + HostHealth::kRemembered));
  }
}

TEST(HostHealth, AnAnswerClearsTheFailure) {
  HostHealth health;
  // The real clock serves here, as five minutes far outlast the test.
  health.failed("h:80", SendError{FetchErrorKind::connection_refused, "refused", true});
  ASSERT_TRUE(health.known_failure("h:80"));
  health.answered("h:80");
  EXPECT_FALSE(health.known_failure("h:80"));
}

}  // namespace
}  // namespace quarnel::fetch
