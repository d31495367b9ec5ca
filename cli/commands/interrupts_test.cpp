/*
 * Raises real signals in the test process to check that interrupts sent before anyone waits are
 * kept, one for each wait.
 */
#include "cli/commands/interrupts.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "crawler/runtime.h"

namespace quarnel::cli {
namespace {

TEST(Interrupts, EachInterruptCompletesOneWaitAndNoneIsLost) {
  auto runtime = crawler::Runtime::start(2, 1);
  std::atomic<int> seen{0};
  std::promise<void> done;
  // Signals are caught from construction on, so the raises below do not end the process.
  auto listener = std::make_shared<InterruptListener>(runtime->executor());
  // Two interrupts before anyone waits, then one more while waiting.
  std::raise(SIGINT);
  std::raise(SIGTERM);
  boost::asio::co_spawn(
      runtime->executor(),
      [&, listener]() -> boost::asio::awaitable<void> {
        for (int i = 0; i < 3; ++i) {
          co_await listener->next();
          ++seen;
        }
        done.set_value();
      },
      boost::asio::detached);
  // Gives the coroutine time to take a kept interrupt.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_GE(seen.load(), 1);
  std::raise(SIGINT);
  // Set after the third wait, so `seen` is final when read.
  EXPECT_EQ(done.get_future().wait_for(std::chrono::seconds(5)), std::future_status::ready);
  EXPECT_EQ(seen.load(), 3);
  listener.reset();
  runtime->shutdown();
}

}  // namespace
}  // namespace quarnel::cli
