/*
 * Checks the broadcast ring's bookkeeping, first from one thread with exact numbers, then with
 * four sender threads against receiving coroutines. The threaded tests share a shape: receivers
 * subscribe before a sender starts, a closer thread joins the senders and then closes the channel,
 * and the coroutines loop until they see `closed`. Totals are compared only after the runtime and
 * the closer have finished.
 */
#include "core/async/broadcast.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "core/async/test_runtime.h"

namespace quarnel::core::async {
namespace {

using testing::TestRuntime;
using B = Broadcast<int>;

TEST(Broadcast, LaggingReceiverLearnsHowManyItMissedAndSkipsTheOldest) {
  B broadcast(4);
  EXPECT_EQ(broadcast.send(-1), 0u);  // no receivers: fine, and not seen later
  auto receiver = broadcast.subscribe();
  for (int i = 0; i < 10; ++i) broadcast.send(i);
  // The receiver starts at sequence 1, after the -1. Ten sends bring the next sequence to 11, so
  // the oldest kept is 11 - 4 = 7 and 7 - 1 = 6 values are missed.
  auto r = receiver.try_receive();
  EXPECT_EQ(r.status, B::Status::lagged);
  EXPECT_EQ(r.missed, 6u);
  std::vector<int> rest;
  // The lagged result carried no value and only moved the position, so reading starts with a fresh
  // call.
  for (r = receiver.try_receive(); r.status == B::Status::value; r = receiver.try_receive()) {
    rest.push_back(*r.value);
  }
  EXPECT_EQ(r.status, B::Status::empty);
  EXPECT_EQ(rest, (std::vector<int>{6, 7, 8, 9}));
  broadcast.close();
  EXPECT_EQ(receiver.try_receive().status, B::Status::closed);
}

TEST(Broadcast, EveryReceiverSeesEverySendFromManyThreads) {
  constexpr int kSenders = 4;
  constexpr int kPerSender = 2000;
  TestRuntime runtime(4);
  B broadcast(kSenders * kPerSender);  // large enough that nobody lags
  std::vector<B::Receiver> receivers;
  for (int i = 0; i < 3; ++i) receivers.push_back(broadcast.subscribe());
  std::vector<long> sums(receivers.size(), 0);
  std::vector<int> counts(receivers.size(), 0);
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    runtime.spawn([&, i]() -> Awaitable<void> {
      for (;;) {
        auto r = co_await receivers[i].receive();
        if (r.status != B::Status::value) {
          EXPECT_EQ(r.status, B::Status::closed);
          break;
        }
        sums[i] += *r.value;
        ++counts[i];
      }
    });
  }
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&, s] {
      for (int i = 0; i < kPerSender; ++i) broadcast.send(s * kPerSender + i);
    });
  }
  // Closing must follow the last send: a send on a closed channel drops its value, and the totals
  // would fall short.
  std::thread closer([&] {
    for (auto& t : senders) t.join();
    broadcast.close();
  });
  runtime.run();
  closer.join();
  const long n = kSenders * kPerSender;
  for (std::size_t i = 0; i < receivers.size(); ++i) {
    EXPECT_EQ(counts[i], n);
    // The senders' ranges don't overlap, so the values are 0 to 7999, each once.
    EXPECT_EQ(sums[i], n * (n - 1) / 2);
  }
}

TEST(Broadcast, LaggingUnderConcurrentSendsAccountsForEveryValue) {
  constexpr int kSenders = 4;
  constexpr int kPerSender = 5000;
  TestRuntime runtime(4);
  B broadcast(8);  // far too small: the receiver lags all the time
  auto receiver = broadcast.subscribe();
  std::uint64_t received = 0;
  std::uint64_t missed = 0;
  runtime.spawn([&]() -> Awaitable<void> {
    for (;;) {
      auto r = co_await receiver.receive();
      if (r.status == B::Status::closed) break;
      if (r.status == B::Status::lagged) missed += r.missed;
      if (r.status == B::Status::value) ++received;
    }
  });
  std::vector<std::thread> senders;
  for (int s = 0; s < kSenders; ++s) {
    senders.emplace_back([&] {
      for (int i = 0; i < kPerSender; ++i) broadcast.send(i);
    });
  }
  std::thread closer([&] {
    for (auto& t : senders) t.join();
    broadcast.close();
  });
  runtime.run();
  closer.join();
  // A receiver's position advances by one per value or by `missed` per lag, and `closed` comes
  // only once it has reached the end.
  EXPECT_EQ(received + missed, static_cast<std::uint64_t>(kSenders * kPerSender));
}

}  // namespace
}  // namespace quarnel::core::async
