// The progress ticker's rate and snapshot, with the clock injected, and the
// pause task's pass: pages in flight, the writer's batch, the store's flush
// and what a failing flush does.
#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <stdexcept>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>

#include "crawler/crawl_tasks.h"
#include "crawler/runtime.h"
#include "crawler/test_doubles.h"
#include "testing/eventually.h"

namespace quarnel::crawler {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

std::shared_ptr<CrawlerShared> shared_over(std::shared_ptr<CrawlStore> store) {
  return std::make_shared<CrawlerShared>(std::move(store), std::make_shared<core::CrawlConfig>(),
                                         SeamsOrError(std::string("no seams")), EngineTuning{});
}

double stored_rate(const CrawlerShared& crawler) {
  std::lock_guard lock(crawler.urls_per_sec_mutex);
  return crawler.urls_per_sec;
}

// Runs a task on the runtime and waits for its end.
void run_to_end(Runtime& runtime, Awaitable<void> task) {
  std::promise<void> done;
  boost::asio::co_spawn(runtime.executor(), std::move(task), [&](std::exception_ptr) { done.set_value(); });
  done.get_future().get();
}

// Each tick of a scenario: milliseconds after the ticker started (negative:
// the clock went back), the stored-page count then, and the rate after it.
struct Tick {
  int ms;
  std::uint64_t crawled;
  double rate;
};
struct Scenario {
  const char* name;
  std::uint64_t crawled_at_start;
  std::vector<Tick> ticks;
};

TEST(ProgressTicker, TheRateOfEachTickFromTheInjectedClock) {
  const Scenario scenarios[] = {
      // Nothing stored by the first tick, at the start itself: 0, not a
      // division by no time.
      {"first tick", 40, {{0, 40, 0}, {250, 40, 0}}},
      // A first rate is taken as it is; then each tick halves the distance
      // to a steady 10 pages a second.
      {"steady 10 a second", 0, {{500, 1, 2}, {1000, 6, 6}, {1500, 11, 8}, {2000, 16, 9}, {2500, 21, 9.5}}},
      // When pages stop, the rate halves each tick and drops to 0 at the
      // first tick at which it would fall below 0.05.
      {"pages stop",
       0,
       {{500, 5, 10},
        {1000, 5, 5},
        {1500, 5, 2.5},
        {2000, 5, 1.25},
        {2500, 5, 0.625},
        {3000, 5, 0.3125},
        {3500, 5, 0.15625},
        {4000, 5, 0.078125},
        {4500, 5, 0},
        {5000, 5, 0}}},
      // A slow crawl keeps a rate below 0.05 while pages still come.
      {"slow crawl", 0, {{100'000, 1, 0.01}, {200'000, 2, 0.01}}},
      // A clock that goes back counts no time: the pages over a microsecond.
      {"clock goes back", 0, {{1000, 0, 0}, {500, 3, 3e6}}},
      // Fewer stored pages than at the last tick count as none.
      {"count goes down", 10, {{500, 15, 10}, {1000, 12, 5}}},
  };
  const Clock::time_point start = Clock::time_point{} + 1h;
  for (const Scenario& scenario : scenarios) {
    auto crawler = shared_over(std::make_shared<testing::MemoryStore>());
    crawler->crawled = scenario.crawled_at_start;
    TickerMark mark{start, scenario.crawled_at_start};
    for (const Tick& tick : scenario.ticks) {
      crawler->crawled = tick.crawled;
      mark = advance_urls_per_sec(*crawler, mark, start + std::chrono::milliseconds(tick.ms));
      EXPECT_DOUBLE_EQ(stored_rate(*crawler), tick.rate) << scenario.name << " at " << tick.ms << " ms";
      EXPECT_EQ(mark.crawled, tick.crawled) << scenario.name;
    }
  }
}

Clock::time_point fixed_time() { return Clock::time_point{} + 2h; }

// The first tick is due at once and sends a snapshot of the crawl: its
// counts, the store's queue and size, and the rate of a tick at which
// nothing was stored.
TEST(ProgressTicker, TheFirstTickSendsASnapshotAtOnce) {
  auto runtime = Runtime::start(1, 1);
  auto store = std::make_shared<testing::MemoryStore>();
  ASSERT_TRUE(store->enqueue({{"http://site.test/a"}, {"http://site.test/b"}}));
  auto crawler = shared_over(store);
  crawler->crawled = 7;
  crawler->errors = 1;
  auto events = crawler->events.subscribe();
  auto stop = std::make_shared<StopSignal>();
  std::promise<void> ended;
  boost::asio::co_spawn(runtime->executor(), progress_ticker(crawler, runtime, stop, &fixed_time),
                        [&](std::exception_ptr) { ended.set_value(); });
  std::optional<CrawlProgress> first;
  EXPECT_TRUE(quarnel::testing::eventually([&] {
    for (auto received = events.try_receive(); received.value; received = events.try_receive()) {
      if (auto* progress = std::get_if<event::Progress>(&*received.value)) first = progress->progress;
    }
    return first.has_value();
  }));
  stop->stop();
  ended.get_future().get();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->crawled, 7u);
  EXPECT_EQ(first->errors, 1u);
  EXPECT_EQ(first->queued, 2u);
  EXPECT_EQ(first->db_bytes, 4096u);
  EXPECT_EQ(first->urls_per_sec, 0.0);
}

// A store whose flush answers as the case says, noting when it ran.
class FlushingStore : public testing::MemoryStore {
 public:
  enum class Answer { done, error, throws };
  explicit FlushingStore(Answer answer, std::shared_ptr<std::vector<std::string>> order)
      : answer_(answer), order_(std::move(order)) {}
  StoreCall<void> flush() override {
    {
      std::lock_guard lock(order_mutex_);
      order_->push_back("store flush");
    }
    if (answer_ == Answer::throws) throw std::runtime_error("the pool lost the job");
    if (answer_ == Answer::error) return core::fail(core::CoreError::storage("disk full"));
    return {};
  }

 private:
  Answer answer_;
  std::shared_ptr<std::vector<std::string>> order_;
  std::mutex order_mutex_;
};

// The writer's side of a flush request: notes it, then answers.
Awaitable<void> answering_writer(std::shared_ptr<WriterChannel> channel,
                                 std::shared_ptr<std::vector<std::string>> order) {
  for (;;) {
    auto message = co_await channel->receive();
    if (!message) co_return;
    if (auto* flush = std::get_if<writer::Flush>(&*message)) {
      order->push_back("writer stored its batch");
      co_await flush->reply->send(true);
    }
  }
}

TEST(PauseFlush, TheWriterStoresThenTheStoreFlushesAndAFailedFlushFailsTheCrawl) {
  enum class Writer { none, answering, closed };
  struct Case {
    const char* name;
    Writer writer;
    FlushingStore::Answer flush;
    std::vector<std::string> order;
    std::optional<std::string> failure;
  };
  const std::string disk_full = core::CoreError::storage("disk full").to_string();
  const Case cases[] = {
      {"writer running", Writer::answering, FlushingStore::Answer::done, {"writer stored its batch", "store flush"}, {}},
      {"writer gone", Writer::none, FlushingStore::Answer::done, {"store flush"}, {}},
      {"writer channel closed", Writer::closed, FlushingStore::Answer::done, {"store flush"}, {}},
      {"flush fails", Writer::none, FlushingStore::Answer::error, {"store flush"},
       "flushing the store failed: " + disk_full},
      // A flush job that does not complete is not reported: the crawl goes on.
      {"flush job fails to run", Writer::none, FlushingStore::Answer::throws, {"store flush"}, {}},
  };
  for (const Case& c : cases) {
    auto runtime = Runtime::start(1, 1);
    auto order = std::make_shared<std::vector<std::string>>();
    auto crawler = shared_over(std::make_shared<FlushingStore>(c.flush, order));
    std::shared_ptr<WriterChannel> channel;
    if (c.writer != Writer::none) {
      channel = std::make_shared<WriterChannel>(4);
      std::lock_guard lock(crawler->writer_tx_mutex);
      crawler->writer_tx = channel;
    }
    if (c.writer == Writer::answering) {
      boost::asio::co_spawn(runtime->executor(), answering_writer(channel, order), boost::asio::detached);
    }
    if (c.writer == Writer::closed) channel->close();
    run_to_end(*runtime, pause_flush_task(crawler, runtime));
    if (channel) channel->close();
    EXPECT_EQ(*order, c.order) << c.name;
    EXPECT_EQ(crawler->first_fatal_error(), c.failure) << c.name;
    EXPECT_EQ(crawler->control.get(), c.failure ? CrawlControl::stop : CrawlControl::run) << c.name;
  }
}

// Pages still in flight are waited for before the writer is asked.
TEST(PauseFlush, WaitsForThePagesInFlight) {
  auto runtime = Runtime::start(1, 1);
  auto order = std::make_shared<std::vector<std::string>>();
  auto crawler = shared_over(std::make_shared<FlushingStore>(FlushingStore::Answer::done, order));
  crawler->active = 2;
  std::promise<void> done;
  auto finished = done.get_future();
  boost::asio::co_spawn(runtime->executor(), pause_flush_task(crawler, runtime),
                        [&](std::exception_ptr) { done.set_value(); });
  EXPECT_EQ(finished.wait_for(50ms), std::future_status::timeout);
  EXPECT_TRUE(order->empty());
  crawler->active = 0;
  finished.get();
  EXPECT_EQ(*order, std::vector<std::string>{"store flush"});
}

}  // namespace
}  // namespace quarnel::crawler
