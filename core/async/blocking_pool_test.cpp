#include "core/async/blocking_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <future>
#include <condition_variable>
#include <latch>
#include <mutex>
#include <memory>
#include <stdexcept>
#include <thread>

#include "core/async/test_runtime.h"
#include "testing/eventually.h"

namespace quarnel::core::async {
namespace {

using testing::TestRuntime;

TEST(RunBlocking, RunsOnThePoolAndReturnsValuesOrFailureText) {
  TestRuntime runtime(2);
  BlockingPool pool(3);
  runtime.spawn([&]() -> Awaitable<void> {
    const auto caller = std::this_thread::get_id();
    auto on = co_await run_blocking(pool, [] { return std::this_thread::get_id(); });
    EXPECT_TRUE(on.ok() && *on != caller);

    // Named: g++ 12 destroys owning temporaries inside a co_await expression twice.
    auto add_one = [p = std::make_unique<int>(41)] { return *p + 1; };
    auto moved = co_await run_blocking(pool, std::move(add_one));
    EXPECT_TRUE(moved.ok() && *moved == 42);

    auto failed = co_await run_blocking(pool, []() -> int { throw std::runtime_error("disk gone"); });
    EXPECT_FALSE(failed.ok());
    if (!failed.ok()) {
      EXPECT_EQ(failed.error(), "worker thread failed: disk gone");
    }

    auto nothing = co_await run_blocking(pool, [] {});
    EXPECT_TRUE(nothing.ok());
  });
  runtime.run();
}

TEST(RunBlocking, ManyConcurrentJobsAllComplete) {
  TestRuntime runtime(4);
  BlockingPool pool(4);
  std::atomic<long> total{0};
  for (int t = 0; t < 32; ++t) {
    runtime.spawn([&, t]() -> Awaitable<void> {
      for (int i = 0; i < 50; ++i) {
        auto r = co_await run_blocking(pool, [t, i] { return t * 1000 + i; });
        total += r.ok() ? *r : -1000000;
      }
    });
  }
  runtime.run();
  long expected = 0;
  for (int t = 0; t < 32; ++t)
    for (int i = 0; i < 50; ++i) expected += t * 1000 + i;
  EXPECT_EQ(total.load(), expected);
}

TEST(RunBlocking, CancelledWaitReturnsWhileTheJobRunsOn) {
  using namespace boost::asio::experimental::awaitable_operators;
  TestRuntime runtime(2);
  BlockingPool pool(1);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  std::atomic<bool> job_finished{false};
  bool timer_won = false;
  runtime.spawn([&]() -> Awaitable<void> {
    boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(1));
    auto slow = [released, &job_finished] {
      released.wait();
      job_finished = true;
      return std::string(1000, 'x');
    };
    auto r = co_await (run_blocking(pool, std::move(slow)) || timer.async_wait(boost::asio::use_awaitable));
    timer_won = r.index() == 1;
  });
  runtime.run();
  EXPECT_TRUE(timer_won);
  EXPECT_FALSE(job_finished.load());
  release.set_value();
  pool.shutdown();  // the job ends on the pool; its result has nowhere to go
  EXPECT_TRUE(job_finished.load());
}

TEST(RunBlocking, ShutDownPoolRefusesWork) {
  TestRuntime runtime(1);
  BlockingPool pool(1);
  pool.shutdown();
  runtime.spawn([&]() -> Awaitable<void> {
    auto r = co_await run_blocking(pool, [] { return 1; });
    EXPECT_FALSE(r.ok());
    if (!r.ok()) {
      EXPECT_EQ(r.error(), "worker thread failed: the blocking pool is shut down");
    }
  });
  runtime.run();
}

// The last holder of a pool can be one of its own jobs (a service dropped by
// the job that held it): the pool waits for its other threads, and the job's
// own thread finishes the job on state that is still there.
TEST(BlockingPool, AJobMayShutItsOwnPoolDown) {
  auto pool = std::make_unique<BlockingPool>(2);
  std::promise<void> done;
  std::atomic<int> ran{0};
  std::atomic<bool> slow_started{false};
  BlockingPool* raw = pool.get();
  raw->post([&] {
    slow_started = true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ++ran;
  });
  while (!slow_started) std::this_thread::yield();
  raw->post([&] {
    pool.reset();
    // The other thread's job was waited for; this one goes on.
    ran += 10;
    done.set_value();
  });
  ASSERT_EQ(done.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(ran.load(), 11);
}

// Jobs that each wait for all the others finish together only when every one
// has a thread: a growing pool starts them, and lets the extra ones go once
// idle.
TEST(BlockingPool, GrowsToTheJobsInFlightAndShrinksBackWhenIdle) {
  constexpr int kJobs = 6;
  BlockingPool pool(PoolSize{1, 16, std::chrono::milliseconds(20)});
  EXPECT_EQ(pool.thread_count(), 1u);
  std::mutex mutex;
  std::condition_variable changed;
  int running = 0;
  int met = 0;  // jobs that saw all kJobs running at once
  int done = 0;
  for (int i = 0; i < kJobs; ++i) {
    pool.post([&] {
      std::unique_lock lock(mutex);
      ++running;
      changed.notify_all();
      if (changed.wait_for(lock, std::chrono::seconds(10), [&] { return running == kJobs; })) ++met;
      ++done;
      changed.notify_all();
    });
  }
  {
    std::unique_lock lock(mutex);
    changed.wait_for(lock, std::chrono::seconds(60), [&] { return done == kJobs; });
    EXPECT_EQ(met, kJobs);
  }
  EXPECT_GE(pool.thread_count(), static_cast<std::size_t>(kJobs));
  EXPECT_TRUE(quarnel::testing::eventually([&] { return pool.thread_count() == 1; }))
      << pool.thread_count() << " threads left";
  // The standing thread still works after the others have gone.
  std::promise<void> ran;
  pool.post([&] { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
}

TEST(BlockingPool, ALimitCapsTheGrowth) {
  BlockingPool pool(PoolSize{1, 3, std::chrono::seconds(10)});
  std::latch release(1);
  std::atomic<int> started{0};
  for (int i = 0; i < 5; ++i) {
    pool.post([&] {
      ++started;
      release.wait();
    });
  }
  EXPECT_TRUE(quarnel::testing::eventually([&] { return started.load() == 3; }));
  EXPECT_EQ(pool.thread_count(), 3u);
  release.count_down();
  pool.shutdown();  // the two queued jobs still run before it returns
  EXPECT_EQ(started.load(), 5);
}

}  // namespace
}  // namespace quarnel::core::async
