/*
 * Drives a PagePipeline from coroutines on a TestRuntime and checks in what order steps run, which
 * task runs them and that a stopped or failed page does not hold up the rest. One coroutine admits
 * the places one after another, which fixes their turns; sleeps then decide when each is handed
 * on. Steps write to a shared Log, read once runtime.run() has returned. Nothing here calls
 * process(), so the pool only serves to build the pipeline.
 */
#include "crawler/page_pipeline.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/async/test_runtime.h"

namespace quarnel::crawler {
namespace {

using core::async::Awaitable;
using core::async::testing::TestRuntime;

// Steps and the tasks around them may add at the same time, hence the lock; the tests read events
// without it, after the run.
struct Log {
  std::mutex mutex;
  std::vector<std::string> events;
  void add(std::string event) {
    std::lock_guard lock(mutex);
    events.push_back(std::move(event));
  }
};

// The step shares ownership of the log, since another page's task may run it. Its captures live in
// the Step object, not in the coroutine, so the Step must outlive the run: drain clears it only
// after the co_await.
PagePipeline::Step logging_step(std::shared_ptr<Log> log, int page) {
  return [log, page]() -> Awaitable<void> {
    log->add("step " + std::to_string(page));
    co_return;
  };
}

Awaitable<void> sleep_ms(int ms) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(ms));
  co_await timer.async_wait(boost::asio::use_awaitable);
}

TEST(PagePipeline, StepsRunInTheOrderThePlacesWereTakenWhateverOrderTheyAreReadyIn) {
  TestRuntime runtime(4);
  core::async::BlockingPool pool(1);
  PagePipeline pipeline(pool, 2, 16);
  auto log = std::make_shared<Log>();
  runtime.spawn([&]() -> Awaitable<void> {
    std::vector<std::shared_ptr<PagePipeline::Place>> places;
    for (int i = 0; i < 8; ++i) places.push_back(std::make_shared<PagePipeline::Place>(co_await pipeline.admit()));
    // Each task copies its shared_ptr and index, because the vector goes away when this outer
    // coroutine ends, while the tasks still sleep.
    for (int i = 0; i < 8; ++i) {
      // The later a page was taken, the sooner it is ready.
      runtime.spawn([&, place = places[i], i]() -> Awaitable<void> {
        // Page 0 sleeps 16 ms and page 7 only 2 ms, so the pages become ready in about the reverse
        // of their turns.
        co_await sleep_ms(2 * (8 - i));
        co_await place->hand_on(logging_step(log, i));
        log->add("ended " + std::to_string(i));
      });
    }
  });
  runtime.run();
  std::vector<std::string> steps;
  // The "ended" entries are left out: a waiting task resumes some time after its step ran, so
  // their place among the steps is not fixed.
  for (const auto& e : log->events) {
    if (e.starts_with("step")) steps.push_back(e);
  }
  const std::vector<std::string> expected = {"step 0", "step 1", "step 2", "step 3",
                                             "step 4", "step 5", "step 6", "step 7"};
  EXPECT_EQ(steps, expected);
  EXPECT_EQ(pipeline.in_flight(), 0u);
}

// Pages ready behind a slow one go on in the slow one's own task as soon as
// it has handed on, one after another, not one turn of the event loop each.
TEST(PagePipeline, TheTaskAtTheFrontRunsTheReadyStepsBehindIt) {
  TestRuntime runtime(1);
  core::async::BlockingPool pool(1);
  PagePipeline pipeline(pool, 1, 8);
  auto log = std::make_shared<Log>();
  runtime.spawn([&]() -> Awaitable<void> {
    std::vector<std::shared_ptr<PagePipeline::Place>> places;
    for (int i = 0; i < 4; ++i) places.push_back(std::make_shared<PagePipeline::Place>(co_await pipeline.admit()));
    for (int i = 1; i < 4; ++i) {
      runtime.spawn([&, place = places[i], i]() -> Awaitable<void> {
        co_await place->hand_on(logging_step(log, i));
      });
    }
    co_await sleep_ms(10);  // the three behind are waiting now
    log->add("front hands on");
    // Turn 0 is the oldest, so this call drains at once: it runs step 0, finds slots 1 to 3 ready
    // and runs them too. It returns only when no ready slot is left, which puts "front done" last.
    co_await places[0]->hand_on(logging_step(log, 0));
    log->add("front done");
  });
  runtime.run();
  const std::vector<std::string> expected = {"front hands on", "step 0", "step 1", "step 2", "step 3", "front done"};
  EXPECT_EQ(log->events, expected);
}

TEST(PagePipeline, APlaceAbandonedOrStoppedLetsThoseBehindItGoOn) {
  using namespace boost::asio::experimental::awaitable_operators;
  TestRuntime runtime(2);
  core::async::BlockingPool pool(1);
  PagePipeline pipeline(pool, 1, 8);
  auto log = std::make_shared<Log>();
  runtime.spawn([&]() -> Awaitable<void> {
    auto abandoned = std::make_shared<PagePipeline::Place>(co_await pipeline.admit());
    auto first = std::make_shared<PagePipeline::Place>(co_await pipeline.admit());
    auto stopped = std::make_shared<PagePipeline::Place>(co_await pipeline.admit());
    auto last = std::make_shared<PagePipeline::Place>(co_await pipeline.admit());
    runtime.spawn([&, last]() -> Awaitable<void> { co_await last->hand_on(logging_step(log, 3)); });
    runtime.spawn([&, stopped]() -> Awaitable<void> {
      // Stopped while it waits for its turn: its step never runs.
      boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(5));
      auto r = co_await (stopped->hand_on(logging_step(log, 2)) || timer.async_wait(boost::asio::use_awaitable));
      // Index 1 is the timer: hand_on cannot end first, as the abandoned place still holds the
      // turn in front.
      EXPECT_EQ(r.index(), 1u);
      // The cancelled hand_on never reached its own finish, so the slot is still ready with its
      // step; finishing drops that step before the drain can come to it.
      stopped->finish();
      abandoned->finish();  // its page failed: it hands nothing on
    });
    co_await sleep_ms(20);
    // Turn 0 is done by now and turn 1 is the oldest. The drain runs step 1, skips turn 2, already
    // done, and goes on to step 3 in this same task.
    co_await first->hand_on(logging_step(log, 1));
  });
  runtime.run();
  const std::vector<std::string> expected = {"step 1", "step 3"};
  EXPECT_EQ(log->events, expected);
  EXPECT_EQ(pipeline.in_flight(), 0u);
}

// A drain ended early, by the step it ran failing or by its task being
// cancelled while that step ran, lets the next in line drain: the pages
// behind it go on.
TEST(PagePipeline, ADrainEndedEarlyLetsTheNextInLineDrain) {
  using namespace boost::asio::experimental::awaitable_operators;
  for (const bool cancelled : {false, true}) {
    SCOPED_TRACE(cancelled ? "cancelled while its step ran" : "its step failed");
    TestRuntime runtime(2);
    core::async::BlockingPool pool(1);
    PagePipeline pipeline(pool, 1, 8);
    auto log = std::make_shared<Log>();
    bool ended_early = false;
    bool went_on = false;
    runtime.spawn([&]() -> Awaitable<void> {
      auto first = std::make_shared<PagePipeline::Place>(co_await pipeline.admit());
      auto next = std::make_shared<PagePipeline::Place>(co_await pipeline.admit());
      PagePipeline::Step step = [cancelled]() -> Awaitable<void> {
        if (!cancelled) throw std::runtime_error("the page's step failed");
        // Far longer than the 5 ms timer below, so the cancellation arrives while the drain is
        // inside the step.
        co_await sleep_ms(60000);
      };
      try {
        if (cancelled) {
          boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::milliseconds(5));
          auto r = co_await (first->hand_on(std::move(step)) || timer.async_wait(boost::asio::use_awaitable));
          ended_early = r.index() == 1;
        } else {
          co_await first->hand_on(std::move(step));
        }
      } catch (const std::exception&) {
        // The drain marks the failed slot done and rethrows, and hand_on passes the exception on
        // to here.
        ended_early = true;
      }
      // The exception skipped the finish at the end of hand_on, so the room is freed here;
      // in_flight would otherwise count this place until it is destroyed.
      first->finish();
      // The next page, handed on once the drain has ended: it drains itself.
      boost::asio::steady_timer limit(co_await boost::asio::this_coro::executor, std::chrono::seconds(30));
      // Were the drain still held, this hand_on would wait for good; the 30 s limit turns that
      // into a failed went_on instead of a hang.
      auto r = co_await (next->hand_on(logging_step(log, 2)) || limit.async_wait(boost::asio::use_awaitable));
      went_on = r.index() == 0;
    });
    runtime.run();
    EXPECT_TRUE(ended_early);
    EXPECT_TRUE(went_on) << "the page after the drain ended early never had its step";
    EXPECT_EQ(log->events, std::vector<std::string>{"step 2"});
    EXPECT_EQ(pipeline.in_flight(), 0u);
  }
}

}  // namespace
}  // namespace quarnel::crawler
