#include "crawler/runtime.h"

#include "core/async/thread_start.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/execution/context.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/query.hpp>

#include "core/async/blocking_pool.h"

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

}  // namespace
}  // namespace quarnel::crawler
