#include "crawler/runtime.h"

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/post.hpp>

#include "core/async/blocking_pool.h"

namespace quarnel::crawler {
namespace {

TEST(Runtime, ItsThreadsFindItAndItCanBeReleasedFromOneOfThem) {
  auto runtime = Runtime::start(2, 1);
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
  // The reaper joins the threads once the releasing one has left the loop.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

}  // namespace
}  // namespace quarnel::crawler
