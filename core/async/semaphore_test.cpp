/*
 * Tests exclusion, arrival order, cancellation, the bound on permits in use, and how little work
 * one release sets off. Most tests spawn coroutines on a TestRuntime and compare results after
 * run(), with several threads where contention matters and a single one where order does. Yields
 * inside the critical sections give other coroutines a chance to break in while a lock or permit
 * is held. The last test polls an io_context by hand, because it needs the number of handlers run.
 */
#include "core/async/semaphore.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <vector>

#include "core/async/test_runtime.h"

namespace quarnel::core::async {
namespace {

namespace asio = boost::asio;
using testing::TestRuntime;

// Posts its own continuation to the executor and suspends, so other ready coroutines can run
// before the caller goes on.
Awaitable<void> yield_now() {
  co_await asio::post(co_await asio::this_coro::executor, asio::use_awaitable);
}

TEST(AsyncMutex, ExcludesAcrossSuspensionsUnderContention) {
  TestRuntime runtime(6);
  AsyncMutex mutex;
  long counter = 0;  // deliberately not atomic: the mutex is the only guard
  for (int t = 0; t < 8; ++t) {
    runtime.spawn([&]() -> Awaitable<void> {
      for (int i = 0; i < 500; ++i) {
        auto guard = co_await mutex.lock();
        // The read and the write lie on either side of a suspension: without exclusion two holders
        // could both read 7 and both store 8, and the total would fall short of 4000.
        long read = counter;
        co_await yield_now();
        counter = read + 1;
      }
    });
  }
  runtime.run();
  EXPECT_EQ(counter, 8 * 500);
}

TEST(AsyncMutex, WaitersGetTheLockInArrivalOrder) {
  // One thread starts the coroutines in the order spawned, so i is also the order of arrival.
  TestRuntime runtime(1);
  AsyncMutex mutex;
  std::vector<int> order;
  // Held from the start, so that all five have to queue.
  ASSERT_TRUE(mutex.try_lock());
  for (int i = 0; i < 5; ++i) {
    runtime.spawn([&, i]() -> Awaitable<void> {
      auto guard = co_await mutex.lock();
      order.push_back(i);
      co_await yield_now();
    });
  }
  runtime.spawn([&]() -> Awaitable<void> {
    for (int i = 0; i < 3; ++i) co_await yield_now();
    EXPECT_FALSE(mutex.try_lock());  // no barging past the queue
    mutex.unlock();
  });
  runtime.run();
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(AsyncMutex, CancelledWaiterDoesNotBlockTheQueue) {
  using namespace asio::experimental::awaitable_operators;
  TestRuntime runtime(3);
  AsyncMutex mutex;
  bool cancelled_gave_up = false;
  std::atomic<int> later_holders{0};
  ASSERT_TRUE(mutex.try_lock());
  runtime.spawn([&]() -> Awaitable<void> {
    asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::milliseconds(1));
    auto r = co_await (mutex.lock() || timer.async_wait(asio::use_awaitable));
    // The lock stays held until the unlock below, so only the timer can win, which is index 1.
    cancelled_gave_up = r.index() == 1;
    // Only after the cancelled waiter left the queue: the others queue behind
    // it and must still get the lock.
    for (int i = 0; i < 4; ++i) {
      asio::co_spawn(co_await asio::this_coro::executor,
                     [&mutex, &later_holders]() -> Awaitable<void> {
                       auto guard = co_await mutex.lock();
                       ++later_holders;
                     },
                     asio::detached);
    }
    // The four share this coroutine's strand, so the yield gives them a turn to queue before the
    // unlock.
    co_await yield_now();
    mutex.unlock();
  });
  runtime.run();
  EXPECT_TRUE(cancelled_gave_up);
  EXPECT_EQ(later_holders.load(), 4);
}

TEST(Semaphore, NeverMorePermitsInUseThanGiven) {
  TestRuntime runtime(6);
  Semaphore semaphore(3);
  std::atomic<int> in_use{0};
  std::atomic<int> peak{0};
  for (int t = 0; t < 12; ++t) {
    runtime.spawn([&]() -> Awaitable<void> {
      for (int i = 0; i < 200; ++i) {
        auto permit = co_await semaphore.acquire_permit();
        int now = ++in_use;
        // Raises peak to now unless another thread has stored a higher value; a failed exchange
        // reloads p, and the loop compares again.
        int p = peak.load();
        while (now > p && !peak.compare_exchange_weak(p, now)) {
        }
        co_await yield_now();
        // Counted down before the permit is released at the end of the scope, so in_use never
        // includes a permit already given back.
        --in_use;
      }
    });
  }
  runtime.run();
  EXPECT_LE(peak.load(), 3);
  EXPECT_GE(peak.load(), 1);
  EXPECT_EQ(semaphore.available(), 3u);
}

// A page pipeline may hold dozens of waiters: each release must resume the
// one next in line, not every waiter only for the rest to wait again. The
// handlers one release sets running are counted on a one-thread context.
TEST(Semaphore, AReleaseResumesOnlyTheWaiterNextInLine) {
  asio::io_context context;
  // No permits at first, so all 20 coroutines queue during the first poll.
  Semaphore semaphore(0);
  constexpr int kWaiters = 20;
  std::vector<int> order;
  for (int i = 0; i < kWaiters; ++i) {
    asio::co_spawn(
        context,
        [&semaphore, &order, i]() -> Awaitable<void> {
          co_await semaphore.acquire();
          order.push_back(i);
        },
        asio::detached);
  }
  context.poll();
  ASSERT_TRUE(order.empty());
  for (int released = 1; released <= 3; ++released) {
    semaphore.release();
    const std::size_t handlers = context.poll();
    EXPECT_EQ(order.size(), static_cast<std::size_t>(released));
    // Even at the third release 18 coroutines wait; waking them all would run far more than 5
    // handlers.
    EXPECT_LT(handlers, 5u) << "release " << released;
  }
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
}

}  // namespace
}  // namespace quarnel::core::async
