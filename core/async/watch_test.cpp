/*
 * Tests Watch with coroutines that follow its version through a Watcher. One test races three
 * watchers against a setter thread; the other steps through update, set and close and checks what
 * the watcher reports after each.
 */
#include "core/async/watch.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/async/test_runtime.h"

namespace quarnel::core::async {
namespace {

using testing::TestRuntime;

TEST(Watch, WatcherAlwaysReachesTheLatestValue) {
  constexpr int kLast = 5000;
  TestRuntime runtime(4);
  Watch<int> watch(0);
  int seen_last = -1;
  bool monotonic = true;
  // A watcher leaves its loop only at 5000 or on a close, which this test never does, so a missed
  // last change would keep it waiting. Skipped values are fine; going backwards is not.
  for (int w = 0; w < 3; ++w) {
    runtime.spawn([&, w]() -> Awaitable<void> {
      auto watcher = watch.watch();
      int previous = watcher.get();
      while (previous != kLast) {
        if (!co_await watcher.changed()) break;
        int now = watcher.get();
        if (now < previous) monotonic = false;
        previous = now;
      }
      // Only one coroutine writes the result, so the three do not compete for it.
      if (w == 0) seen_last = previous;
    });
  }
  std::thread setter([&] {
    for (int i = 1; i <= kLast; ++i) watch.set(i);
  });
  runtime.run();
  setter.join();
  EXPECT_EQ(seen_last, kLast);
  EXPECT_TRUE(monotonic);
}

TEST(Watch, UpdateNotifiesOnlyOnChangeAndCloseEndsWaits) {
  TestRuntime runtime(2);
  Watch<int> watch(1);
  auto watcher = watch.watch();
  EXPECT_FALSE(watch.update([](int& v) { return v == 2 ? (v = 3, true) : false; }));
  EXPECT_FALSE(watcher.has_changed());
  EXPECT_TRUE(watch.update([](int& v) { return v == 1 ? (v = 2, true) : false; }));
  EXPECT_TRUE(watcher.has_changed());
  EXPECT_EQ(watcher.get(), 2);
  bool result = true;
  watch.set(2);  // a set always counts as a change, even to the same value
  runtime.spawn([&]() -> Awaitable<void> {
    EXPECT_TRUE(co_await watcher.changed());
    EXPECT_FALSE(watcher.has_changed());  // changed() marked it seen
  });
  runtime.run();
  // Either order gives false: a close that runs first is seen by the check in changed(), a later
  // one wakes the wait.
  runtime.spawn([&]() -> Awaitable<void> { result = co_await watcher.changed(); });
  runtime.spawn([&]() -> Awaitable<void> {
    watch.close();
    co_return;
  });
  runtime.run();
  EXPECT_FALSE(result);
}

}  // namespace
}  // namespace quarnel::core::async
