/*
 * Checks a bounded channel: order per producer, what a close does to blocked senders and queued
 * values, the outcomes of a timed receive, and receives cancelled midway. Each test spawns
 * coroutines that share the channel and the result variables by reference; they start only in
 * runtime.run(), which joins its extra threads before it returns. Results are therefore plain
 * variables where one coroutine writes them, and are compared after run(). A coroutine that never
 * ended would hang run(), so each test closes its channel.
 */
#include "core/async/channel.h"

#include <gtest/gtest.h>

#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <memory>
#include <vector>

#include "core/async/test_runtime.h"

namespace quarnel::core::async {
namespace {

namespace asio = boost::asio;
using testing::TestRuntime;

struct Item {
  int producer;
  int sequence;
};

TEST(Channel, ManyProducersOneConsumerUnderContention) {
  constexpr int kProducers = 8;
  constexpr int kPerProducer = 2000;
  TestRuntime runtime(6);
  Channel<std::unique_ptr<Item>> channel(16);
  // The producer that brings this to 0 closes the channel, so the close comes after all 16000
  // sends have returned.
  std::atomic<int> producers_left{kProducers};
  // Sequences start at 0, so -1 lets the first item of each producer pass the last + 1 check.
  std::vector<int> last(kProducers, -1);
  int received = 0;
  bool order_kept = true;

  for (int p = 0; p < kProducers; ++p) {
    // p is captured by value: the loop has ended by the time the coroutine runs.
    runtime.spawn([&, p]() -> Awaitable<void> {
      for (int i = 0; i < kPerProducer; ++i) {
        EXPECT_TRUE(co_await channel.send(std::make_unique<Item>(Item{p, i})));
      }
      if (--producers_left == 0) channel.close();
    });
  }
  runtime.spawn([&]() -> Awaitable<void> {
    while (auto item = co_await channel.receive()) {
      if ((*item)->sequence != last[(*item)->producer] + 1) order_kept = false;
      last[(*item)->producer] = (*item)->sequence;
      ++received;
      EXPECT_LE(channel.size(), channel.capacity());
    }
  });
  runtime.run();

  EXPECT_EQ(received, kProducers * kPerProducer);
  EXPECT_TRUE(order_kept);
}

TEST(Channel, CloseFailsSendersButKeepsQueuedValues) {
  TestRuntime runtime(1);
  Channel<int> channel(2);
  EXPECT_EQ(channel.try_send(1), Channel<int>::TrySend::sent);
  EXPECT_EQ(channel.try_send(2), Channel<int>::TrySend::sent);
  EXPECT_EQ(channel.try_send(3), Channel<int>::TrySend::full);
  // Starts true so that the check after run() fails unless the send really returned false.
  bool blocked_send_result = true;
  std::vector<int> drained;
  runtime.spawn([&]() -> Awaitable<void> {
    // Waits for room until the close below ends it.
    blocked_send_result = co_await channel.send(4);
  });
  // With one thread the coroutines start in the order spawned, so the send of 4 already waits on
  // the full channel when this closes it.
  runtime.spawn([&]() -> Awaitable<void> {
    channel.close();
    // The queue still holds 1 and 2 here, so closed must win over full.
    EXPECT_EQ(channel.try_send(5), Channel<int>::TrySend::closed);
    while (auto v = co_await channel.receive()) drained.push_back(*v);
  });
  runtime.run();
  EXPECT_FALSE(blocked_send_result);
  EXPECT_EQ(drained, (std::vector<int>{1, 2}));
}

TEST(Channel, ReceiveUntilReportsTimeoutValueAndClose) {
  TestRuntime runtime(2);
  Channel<int> channel(4);
  runtime.spawn([&]() -> Awaitable<void> {
    auto r = co_await channel.receive_until(Clock::now() + std::chrono::milliseconds(5));
    EXPECT_EQ(r.status, Channel<int>::Status::timed_out);
    channel.try_send(7);
    // The value is queued already, so the hour is not waited out.
    r = co_await channel.receive_until(Clock::now() + std::chrono::hours(1));
    EXPECT_EQ(r.status, Channel<int>::Status::value);
    EXPECT_EQ(r.value, 7);
    // A deadline already passed still hands out a queued value.
    channel.try_send(8);
    r = co_await channel.receive_until(Clock::now() - std::chrono::seconds(1));
    EXPECT_EQ(r.value, 8);
    channel.close();
    r = co_await channel.receive_until(Clock::now() + std::chrono::hours(1));
    EXPECT_EQ(r.status, Channel<int>::Status::closed);
  });
  runtime.run();
}

TEST(Channel, CancelledReceiveLeavesChannelUsable) {
  using namespace asio::experimental::awaitable_operators;
  constexpr int kSent = 20;
  TestRuntime runtime(3);
  // With room for one value, the sender gets through all 20 only if receives still work after
  // cancelled ones.
  Channel<int> channel(1);
  std::vector<int> got;
  runtime.spawn([&]() -> Awaitable<void> {
    // Receives racing a short timer until every value is in (or a bound
    // that only a lost value reaches).
    for (int round = 0; round < 20000 && got.size() < kSent; ++round) {
      asio::steady_timer timer(co_await asio::this_coro::executor, std::chrono::microseconds(50));
      auto r = co_await (channel.receive() || timer.async_wait(asio::use_awaitable));
      if (r.index() == 0 && std::get<0>(r)) got.push_back(*std::get<0>(r));
    }
    // If the bound ended the loop, the sender may still wait for room; the close ends that wait so
    // that run() can return.
    channel.close();
  });
  runtime.spawn([&]() -> Awaitable<void> {
    for (int i = 0; i < kSent; ++i) co_await channel.send(i);
  });
  runtime.run();
  // A receive that loses the race to the timer takes nothing, so every value
  // sent arrives, in order.
  std::vector<int> sent(kSent);
  for (int i = 0; i < kSent; ++i) sent[i] = i;
  EXPECT_EQ(got, sent);
}

}  // namespace
}  // namespace quarnel::core::async
