#include "crawler/runtime.h"

#include "core/async/thread_start.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/execution/context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/async/blocking_pool.h"
#include "core/async/wait_list.h"

namespace quarnel::crawler {
namespace {

// A service of the runtime's io_context that reports when the context is
// destroyed, which happens only after every one of its threads has left it.
struct LoopFreed : boost::asio::execution_context::service {
  using key_type = LoopFreed;
  static inline boost::asio::execution_context::id id;
  LoopFreed(boost::asio::execution_context& context, std::promise<void>* freed)
      : service(context), freed_(freed) {}
  ~LoopFreed() override { freed_->set_value(); }
  void shutdown() override {}
  std::promise<void>* freed_;
};

TEST(Runtime, ItsThreadsFindItAndItCanBeReleasedFromOneOfThem) {
  auto runtime = Runtime::start(2, 1);
  std::promise<void> loop_freed;
  auto freed_future = loop_freed.get_future();
  boost::asio::make_service<LoopFreed>(
      boost::asio::query(runtime->executor(), boost::asio::execution::context), &loop_freed);
  EXPECT_EQ(Runtime::current(), nullptr);
  std::promise<bool> found;
  std::promise<void> released;
  boost::asio::post(runtime->executor(), [r = runtime, &found, &released]() mutable {
    found.set_value(Runtime::current() == r);
    // The last reference goes on the runtime's own thread.
    while (r.use_count() > 1) std::this_thread::yield();
    r.reset();
    released.set_value();
  });
  auto found_future = found.get_future();
  auto released_future = released.get_future();
  EXPECT_TRUE(found_future.get());
  runtime.reset();
  released_future.get();
  // The reaper joins the threads once the releasing one has left the loop,
  // then frees the loop.
  EXPECT_EQ(freed_future.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the runtime released from its own thread never freed its loop";
}

// At the thread limit a runtime released from its own thread is left
// running; the release itself ends, never the process.
TEST(Runtime, ReleasedFromItsOwnThreadAtTheThreadLimitItEndsTheRelease) {
  auto runtime = Runtime::start(1, 1);
  core::async::FailedThreadStarts refused("the runtime's reaper");
  std::promise<void> released;
  boost::asio::post(runtime->executor(), [r = runtime, &released]() mutable {
    while (r.use_count() > 1) std::this_thread::yield();
    r.reset();
    released.set_value();
  });
  runtime.reset();
  auto released_future = released.get_future();
  ASSERT_EQ(released_future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(refused.failed(), 1u);
}

// Owns its runtime as a service does; its work on the runtime holds shares
// of it, so the runtime's waiting work and its owner hold each other.
struct RuntimeOwner {
  RuntimeOwner(std::shared_ptr<Runtime> r, std::promise<void>* gone) : runtime(std::move(r)), gone_(gone) {}
  ~RuntimeOwner() { gone_->set_value(); }
  std::shared_ptr<Runtime> runtime;
  std::promise<void>* gone_;
};

// Its frame holds a share of `owner` while it waits.
core::async::Awaitable<void> wait_holding([[maybe_unused]] std::shared_ptr<RuntimeOwner> owner,
                                          std::promise<void>* waiting) {
  // Never fires: the runtime is shut down first.
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, std::chrono::hours(24));
  waiting->set_value();
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// A runtime shut down with work still waiting in it destroys that work once
// its threads are joined, wherever the shutdown came from: the owner the
// waiting work holds is then freed, not kept by its own runtime for ever.
// Last, the waiting work holds the owner's only share: the runtime goes in
// the middle of its own shutdown.
TEST(Runtime, ShutDownItDestroysTheWorkStillWaitingInIt) {
  enum class From { its_own_thread, another_thread, its_waiting_work };
  for (const From from : {From::its_own_thread, From::another_thread, From::its_waiting_work}) {
    SCOPED_TRACE(from == From::its_own_thread   ? "from its own thread"
                 : from == From::another_thread ? "from another thread"
                                                : "held by its waiting work alone");
    std::promise<void> gone;
    std::promise<void> waiting;
    auto owner = std::make_shared<RuntimeOwner>(Runtime::start(1, 1), &gone);
    const auto executor = owner->runtime->executor();
    boost::asio::co_spawn(executor, wait_holding(owner, &waiting), boost::asio::detached);
    // One thread: the coroutine is in its wait before the next step runs.
    waiting.get_future().get();
    switch (from) {
      case From::its_own_thread:
        boost::asio::post(executor, [owner = std::move(owner)]() mutable {
          owner->runtime->shutdown();
          owner.reset();
        });
        break;
      case From::another_thread:
        owner->runtime->shutdown();
        owner.reset();
        break;
      case From::its_waiting_work: {
        Runtime* runtime = owner->runtime.get();
        owner.reset();
        runtime->shutdown();
        break;
      }
    }
    EXPECT_EQ(gone.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the work waiting in the runtime outlived its shutdown";
  }
}

// A step on the runtime's own thread that lets go of the owner's last handle
// (which shuts the runtime down from there, as a service owning its runtime
// does) may still hand work to its pools through the share it holds: each
// job runs or is refused, and once the reaper has shut the pools every job
// is refused, never run on freed state.
TEST(Runtime, ShutDownFromItsOwnThreadItsPoolsRunOrRefuseWork) {
  auto runtime = Runtime::start(1, 1);
  std::shared_ptr<Runtime> owner(runtime.get(), [runtime](Runtime*) { runtime->shutdown(); });
  std::promise<std::shared_ptr<Runtime>> handed_back;
  std::promise<std::vector<std::string>> outcome;
  boost::asio::post(runtime->executor(), [r = runtime, owner = std::move(owner), &handed_back, &outcome]() mutable {
    owner.reset();
    std::vector<std::string> settled;
    for (core::async::BlockingPool* pool : {&r->blocking(), &r->store_lane()}) {
      std::promise<void> ran;
      if (!pool->post([&ran] { ran.set_value(); })) {
        settled.push_back("refused");
      } else if (ran.get_future().wait_for(std::chrono::seconds(10)) == std::future_status::ready) {
        settled.push_back("ran");
      } else {
        settled.push_back("taken, never run");
      }
    }
    outcome.set_value(std::move(settled));
    handed_back.set_value(std::move(r));
  });
  runtime.reset();
  for (const std::string& settled : outcome.get_future().get()) {
    EXPECT_TRUE(settled == "ran" || settled == "refused") << settled;
  }
  runtime = handed_back.get_future().get();
  // The reaper shuts the pools once the step's thread has left the loop;
  // from then on they refuse.
  for (core::async::BlockingPool* pool : {&runtime->blocking(), &runtime->store_lane()}) {
    bool ran = false;
    while (pool->post([] {})) std::this_thread::yield();
    EXPECT_FALSE(pool->post([&ran] { ran = true; }));
    EXPECT_FALSE(ran);
  }
}

// Takes the list's lock when it goes, as a subscription leaving its
// broadcast does.
struct LeavesList {
  core::async::WaitList* list;
  ~LeavesList() { std::lock_guard lock(list->mutex()); }
};

core::async::Awaitable<void> wait_in_list(core::async::WaitList* list, std::promise<void>* waiting) {
  LeavesList leaves{list};
  waiting->set_value();
  co_await list->wait([] { return false; });
}

// A primitive outliving its runtime's shutdown wakes its waiters under its
// own lock; a waiter on a strand is not destroyed there and then (its frame
// would take that lock again), but with the runtime.
TEST(Runtime, WorkOnAStrandWokenAfterTheShutdownIsNotDestroyedUnderTheWakersLock) {
  // On the heap: when the wake hangs they stay with the hung thread.
  auto* list = new core::async::WaitList;
  auto* runtime = new std::shared_ptr<Runtime>(Runtime::start(1, 1));
  std::promise<void> waiting;
  boost::asio::co_spawn(boost::asio::make_strand((*runtime)->executor()), wait_in_list(list, &waiting),
                        boost::asio::detached);
  // One thread: the coroutine is in the list before the shutdown stops it.
  waiting.get_future().get();
  (*runtime)->shutdown();
  auto woken = std::make_shared<std::promise<void>>();
  auto waker = core::async::start_thread("the waker", [list, woken] {
    {
      std::lock_guard lock(list->mutex());
      list->wake_all_locked();
    }
    woken->set_value();
  });
  ASSERT_TRUE(waker) << waker.error();
  if (woken->get_future().wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    waker->detach();
    FAIL() << "the wake destroyed the waiting frame under its own lock";
  }
  waker->join();
  delete runtime;
  delete list;
}

}  // namespace
}  // namespace quarnel::crawler
