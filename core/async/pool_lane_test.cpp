#include "core/async/pool_lane.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/async/test_runtime.h"

namespace quarnel::core::async {
namespace {

using testing::TestRuntime;

TEST(PoolLane, RunsAtMostItsWidthAtOnce) {
  TestRuntime runtime(2);
  BlockingPool pool(8);
  PoolLane lane(pool, 3);
  std::atomic<int> running{0};
  std::atomic<int> most{0};
  std::atomic<int> done{0};
  for (int i = 0; i < 24; ++i) {
    runtime.spawn([&, i]() -> Awaitable<void> {
      auto job = [&, i] {
        const int now = ++running;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // The first ones wait for each other, so the width is reached.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        while (most.load() < 3 && std::chrono::steady_clock::now() < until) std::this_thread::yield();
        --running;
        return i;
      };
      auto r = co_await run_blocking(lane, std::move(job));
      EXPECT_TRUE(r.ok() && *r == i);
      ++done;
    });
  }
  runtime.run();
  EXPECT_EQ(done.load(), 24);
  EXPECT_EQ(most.load(), 3);
}

// The point of the lane: a thread that ends one job takes the next waiting
// one itself, with no trip through the event loop between them.
TEST(PoolLane, AThreadThatEndsAJobGoesStraightOnToTheNextWaiting) {
  TestRuntime runtime(1);  // one thread: the coroutines run in the order spawned
  BlockingPool pool(4);
  PoolLane lane(pool, 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::thread::id> threads;
  for (int i = 0; i < 6; ++i) {
    runtime.spawn([&, i]() -> Awaitable<void> {
      auto job = [&, i] {
        if (i == 0) released.wait();
        std::lock_guard lock(mutex);
        threads.push_back(std::this_thread::get_id());
      };
      auto r = co_await run_blocking(lane, std::move(job));
      EXPECT_TRUE(r.ok());
    });
  }
  // Runs once the six have given their jobs and wait: the first holds the
  // lane's one thread, the other five wait in the lane.
  runtime.spawn([&]() -> Awaitable<void> {
    release.set_value();
    co_return;
  });
  runtime.run();
  ASSERT_EQ(threads.size(), 6u);
  for (const auto& id : threads) EXPECT_EQ(id, threads.front());
}

// A fixed pool shared with other work: a full lane does not keep its threads
// from that work, which goes before the lane's next job.
TEST(PoolLane, OtherWorkOnThePoolGoesBeforeTheLanesNextJob) {
  TestRuntime runtime(1);
  BlockingPool pool(1);
  PoolLane lane(pool, 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::mutex mutex;
  std::vector<std::string> order;
  auto note = [&](std::string what) {
    std::lock_guard lock(mutex);
    order.push_back(std::move(what));
  };
  runtime.spawn([&]() -> Awaitable<void> {
    auto first = [&] {
      released.wait();
      note("lane 1");
    };
    (void)co_await run_blocking(lane, std::move(first));
  });
  runtime.spawn([&]() -> Awaitable<void> {
    auto second = [&] { note("lane 2"); };
    (void)co_await run_blocking(lane, std::move(second));
  });
  runtime.spawn([&]() -> Awaitable<void> {
    // Queued on the pool behind the lane's running job, before the lane's next.
    EXPECT_TRUE(pool.post([&] { note("other"); }));
    release.set_value();
    co_return;
  });
  runtime.run();
  pool.shutdown();  // "other" has run
  const std::vector<std::string> expected = {"lane 1", "other", "lane 2"};
  EXPECT_EQ(order, expected);
}

TEST(PoolLane, AJobWhoseWaiterStoppedWaitingBeforeItBeganIsNotRun) {
  using namespace boost::asio::experimental::awaitable_operators;
  TestRuntime runtime(1);  // the blocker is given first
  BlockingPool pool(2);
  PoolLane lane(pool, 1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> blocker_ran{false};
  std::atomic<bool> abandoned_ran{false};
  std::atomic<bool> last_ran{false};
  runtime.spawn([&]() -> Awaitable<void> {
    auto blocker = [&, released] {
      released.wait();
      blocker_ran = true;
    };
    auto first = co_await run_blocking(lane, std::move(blocker));
    EXPECT_TRUE(first.ok());
  });
  runtime.spawn([&]() -> Awaitable<void> {
    // Waits behind the blocker, and gives up before its turn.
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(5));
    auto abandoned = [&] { abandoned_ran = true; };
    auto r = co_await (run_blocking(lane, std::move(abandoned)) || timer.async_wait(boost::asio::use_awaitable));
    EXPECT_EQ(r.index(), 1u);
    auto last = [&] { last_ran = true; };
    release.set_value();
    auto third = co_await run_blocking(lane, std::move(last));
    EXPECT_TRUE(third.ok());
  });
  runtime.run();
  EXPECT_TRUE(blocker_ran.load());
  EXPECT_FALSE(abandoned_ran.load());
  EXPECT_TRUE(last_ran.load());
}

TEST(PoolLane, OnAShutDownPoolTheJobIsRefused) {
  TestRuntime runtime(1);
  BlockingPool pool(1);
  PoolLane lane(pool, 2);
  pool.shutdown();
  runtime.spawn([&]() -> Awaitable<void> {
    auto r = co_await run_blocking(lane, [] { return 1; });
    EXPECT_FALSE(r.ok());
    if (!r.ok()) {
      EXPECT_EQ(r.error(), "worker thread failed: the blocking pool is shut down");
    }
    // The refused job gave its place back: the next is refused the same way,
    // not queued behind a runner that never started.
    auto again = co_await run_blocking(lane, [] { return 2; });
    EXPECT_FALSE(again.ok());
  });
  runtime.run();
}

}  // namespace
}  // namespace quarnel::core::async
