/*
 * Tests that a ticket taken before a notification ends every wait on it, however late the wait
 * starts, and that a timed wait without a notification reports false.
 */
#include "core/async/notifier.h"

#include <gtest/gtest.h>

#include <atomic>

#include "core/async/test_runtime.h"

namespace quarnel::core::async {
namespace {

using testing::TestRuntime;

TEST(Notifier, OneNotificationWakesEveryWaiter) {
  constexpr int kWaiters = 16;
  TestRuntime runtime(4);
  Notifier notifier;
  std::atomic<int> registered{0};
  std::atomic<int> woken{0};
  // Taken before anything runs, so it predates the notification whichever coroutine the four
  // threads start first.
  const Notifier::Ticket before = notifier.ticket();
  for (int i = 0; i < kWaiters; ++i) {
    runtime.spawn([&]() -> Awaitable<void> {
      ++registered;
      co_await notifier.wait(before);
      ++woken;
    });
  }
  runtime.spawn([&]() -> Awaitable<void> {
    // Waiters that have not started waiting yet still see it: they hold a
    // ticket from before the notification.
    notifier.notify_all();
    co_return;
  });
  runtime.run();
  EXPECT_EQ(woken.load(), kWaiters);
}

TEST(Notifier, TicketCatchesANotificationBeforeTheWaitAndTimeoutsReport) {
  TestRuntime runtime(2);
  Notifier notifier;
  runtime.spawn([&]() -> Awaitable<void> {
    auto ticket = notifier.ticket();
    EXPECT_FALSE(co_await notifier.wait_for(ticket, std::chrono::milliseconds(2)));
    notifier.notify_all();
    // The same ticket as in the timed-out wait: the notification has moved the epoch past it, so
    // the hour is not waited out.
    EXPECT_TRUE(co_await notifier.wait_for(ticket, std::chrono::hours(1)));
    co_await notifier.wait(ticket);  // returns at once
  });
  runtime.run();
}

}  // namespace
}  // namespace quarnel::core::async
