/*
 * Checks the channel through its public handles, first on one thread and then with four sending
 * threads and one reader. Block scopes end the life of a sender or receiver at a chosen point,
 * since destruction is what changes the channel's state. The expectations before and after each
 * block pin down that change.
 */
#include "app/backend/crawl_event_channel.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace quarnel::app {
namespace {

using crawler::CrawlState;
namespace event = crawler::event;

TEST(CrawlEventChannel, DeliversInOrderAndClosesWhenTheSendersAreGone) {
  auto [sender, receiver] = crawl_event_channel();
  EXPECT_FALSE(receiver.closed());
  EXPECT_EQ(receiver.try_receive(), std::nullopt);
  {
    // Its destruction at the end of the block takes the sender count from 2 back to 1, while its
    // event stays queued.
    CrawlEventSender copy = sender;
    EXPECT_TRUE(copy.send(event::StateChanged{CrawlState::running}));
    EXPECT_TRUE(sender.send(event::Log{"warn", "slow host"}));
  }
  auto first = receiver.try_receive();
  ASSERT_TRUE(first && std::holds_alternative<event::StateChanged>(*first));
  EXPECT_EQ(std::get<event::StateChanged>(*first).state, CrawlState::running);
  {
    // Takes over the only remaining count, so the end of this block leaves no sender but one
    // waiting Log event.
    CrawlEventSender moved = std::move(sender);
    EXPECT_FALSE(receiver.closed());  // the moved sender still counts
  }
  EXPECT_FALSE(receiver.closed());  // one event still waits
  EXPECT_EQ(receiver.drain().size(), 1u);
  EXPECT_TRUE(receiver.closed());
}

TEST(CrawlEventChannel, SendsVanishWithoutAReceiver) {
  auto [sender, receiver] = crawl_event_channel();
  { CrawlEventReceiver gone = std::move(receiver); }
  EXPECT_FALSE(sender.send(event::AnalysisProgress{"links", 50}));
  CrawlEventReceiver empty;  // a receiver with no sender at all
  EXPECT_TRUE(empty.closed());
  EXPECT_TRUE(empty.drain().empty());
}

TEST(CrawlEventChannel, ManySendersOneReader) {
  auto [sender, receiver] = crawl_event_channel();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // The capture copies the sender on this thread, so all four copies are counted before the
    // original is dropped below.
    threads.emplace_back([s = sender] {
      for (int i = 0; i < 500; ++i) s.send(event::Progress{});
    });
  }
  std::size_t received = 0;
  { CrawlEventSender last = std::move(sender); }
  while (!receiver.closed()) received += receiver.drain().size();
  for (auto& t : threads) t.join();
  received += receiver.drain().size();
  // Four threads send 500 events each, 4 * 500 = 2000.
  EXPECT_EQ(received, 2000u);
}

}  // namespace
}  // namespace quarnel::app
