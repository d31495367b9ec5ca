/*
 * Two coroutines that run beside the crawl: one sends progress events at an interval until the
 * crawl stops, the other gets pending writes into the store for a pause. Both leave blocking work
 * to the runtime and wait for its result.
 */
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "crawler/crawl_store.h"
#include "crawler/crawl_tasks.h"

namespace quarnel::crawler {

namespace {
using Clock = std::chrono::steady_clock;

Awaitable<void> sleep_for(Clock::duration duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}
}  // namespace

TickerMark advance_urls_per_sec(CrawlerShared& crawler, TickerMark last, Clock::time_point now) {
  const std::uint64_t crawled = crawler.crawled.load();
  // Both comparisons guard the differences: a count or clock that has not advanced gives 0, not a
  // wrapped or negative number.
  const double secs = now > last.at ? std::chrono::duration<double>(now - last.at).count() : 0.0;
  const double rate = static_cast<double>(crawled > last.crawled ? crawled - last.crawled : 0) /
                      std::max(secs, 0.000001);
  {
    std::lock_guard lock(crawler.urls_per_sec_mutex);
    double& stored = crawler.urls_per_sec;
    // Averages the new rate with the stored one: 40 URLs in 2 seconds is 20, which moves a stored
    // 10 to 15. Without progress the value halves each time until it drops below 0.05 and becomes
    // 0.
    const double next = stored == 0 ? rate : 0.5 * rate + 0.5 * stored;
    stored = (next < 0.05 && rate == 0) ? 0 : next;
  }
  return TickerMark{now, crawled};
}

Awaitable<void> progress_ticker(std::shared_ptr<CrawlerShared> crawler,
                                std::shared_ptr<Runtime> runtime,
                                std::shared_ptr<StopSignal> stop,
                                TickerClock clock) {
  TickerMark mark{clock(), crawler->crawled.load()};
  auto next_tick = mark.at;
  for (;;) {
    // Taken before stopped is read, so a stop arriving between the check and the wait can still
    // end the wait.
    const auto ticket = stop->notifier.ticket();
    if (stop->stopped) co_return;
    const auto now_before = clock();
    if (next_tick > now_before) {
      co_await stop->notifier.wait_for(ticket, next_tick - now_before);
      if (stop->stopped) co_return;
    }
    const auto now = clock();
    // After a late tick the schedule restarts from now, so missed ticks are not made up in a
    // burst.
    next_tick = std::max(next_tick + crawler->tuning.progress_interval, now);
    mark = advance_urls_per_sec(*crawler, mark, now);

    auto job = [crawler] { return crawler->progress(); };
    auto snapshot = co_await blocking(*runtime, std::move(job));
    if (snapshot) crawler->send_event(event::Progress{*snapshot});
  }
}

Awaitable<void> pause_flush_task(std::shared_ptr<CrawlerShared> crawler,
                                 std::shared_ptr<Runtime> runtime) {
  // Waits at most about 10 seconds (1000 looks, 10 ms apart), then goes on even if fetches are
  // still active.
  for (int look = 0; look < 1000 && crawler->active.load() != 0; ++look) {
    co_await sleep_for(std::chrono::milliseconds(10));
  }
  std::shared_ptr<WriterChannel> sender;
  {
    std::lock_guard lock(crawler->writer_tx_mutex);
    // Copied under the lock so that the mutex is not held across the co_await below.
    sender = crawler->writer_tx;
  }
  if (sender) {
    auto reply = std::make_shared<core::async::Channel<bool>>(1);
    WriterMessage message = writer::Flush{reply};
    if (co_await sender->send(std::move(message))) {
      // Ends too when the writer drops the request unanswered (channel closed).
      co_await reply->receive();
    }
    sender.reset();
  }
  auto job = [crawler] { return crawler->store->flush(); };
  auto flushed = co_await store_job(*runtime, std::move(job));
  if (flushed && !*flushed) {
    crawler->fail_crawl("flushing the store failed: " + flushed->error().to_string(),
                        Failure{FailureCause::storage, flushed->error().system_error});
  }
}

}  // namespace quarnel::crawler
