#include <chrono>
#include <vector>

#include "crawler/crawl_store.h"
#include "crawler/crawl_tasks.h"
#include "store/error_pages.h"

namespace quarnel::crawler {

namespace {

using Clock = std::chrono::steady_clock;
using Batch = std::vector<writer::Page>;

// One job on the store lane per batch: the pages in order with all their
// links and findings, handed to the store as one batch so that a page is
// never durable without its findings. The batch itself goes to the job,
// which splits it and frees it there: nothing of a page is copied or
// released on the asynchronous threads.
Awaitable<void> store_results(Batch batch, std::shared_ptr<CrawlerShared> crawler,
                              std::shared_ptr<Runtime> runtime) {
  if (batch.empty()) co_return;
  std::vector<event::PageCrawled> announced;
  announced.reserve(batch.size());
  std::uint64_t error_pages = 0;
  for (const auto& message : batch) {
    const core::PageRecord& record = message.page->record;
    announced.push_back({record.url, record.fetch.status});
    if (store::is_error_page(record.fetch)) ++error_pages;
  }

  auto pages = std::make_shared<Batch>(std::move(batch));
  auto job = [crawler, pages]() -> core::Result<void, core::CoreError> {
    ResultBatch results;
    results.pages.reserve(pages->size());
    for (writer::Page& message : *pages) {
      ProcessedPage& page = *message.page;
      results.pages.push_back({std::move(message.encoded), std::move(page.record)});
      if (results.links.empty()) {
        results.links = std::move(page.links);
      } else {
        results.links.insert(results.links.end(), std::make_move_iterator(page.links.begin()),
                             std::make_move_iterator(page.links.end()));
      }
      results.findings.insert(results.findings.end(),
                              std::make_move_iterator(page.findings.begin()),
                              std::make_move_iterator(page.findings.end()));
    }
    pages->clear();
    if (const auto* seams = std::get_if<EngineSeams>(&crawler->seams); seams && seams->page_hooks) {
      seams->page_hooks->before_pages_stored();
    }
    return crawler->store->write_results(std::move(results));
  };
  pages.reset();  // the job holds the batch now
  auto outcome = co_await store_job(*runtime, std::move(job));
  if (auto failure = failure_text(outcome)) {
    crawler->fail_crawl("storing crawl data failed: " + *failure, Failure{FailureCause::storage});
    co_return;
  }
  crawler->crawled += announced.size();
  crawler->errors += error_pages;
  for (auto& page : announced) crawler->send_event(std::move(page));
}

}  // namespace

Awaitable<void> writer_task(std::shared_ptr<WriterChannel> channel,
                            std::shared_ptr<CrawlerShared> crawler,
                            std::shared_ptr<Runtime> runtime) {
  Batch batch;
  const auto interval = crawler->tuning.writer_flush_interval;
  const std::size_t batch_size =
      crawler->tuning.writer_batch_size ? crawler->tuning.writer_batch_size : 1;
  auto next_tick = Clock::now();
  for (;;) {
    auto received = co_await channel->receive_until(next_tick);
    if (received.status == WriterChannel::Status::timed_out) {
      if (!batch.empty()) co_await store_results(std::move(batch), crawler, runtime);
      batch.clear();
      // A late tick is not caught up.
      next_tick = std::max(next_tick + interval, Clock::now());
      continue;
    }
    if (received.status == WriterChannel::Status::closed) break;
    WriterMessage& message = *received.value;
    if (auto* page = std::get_if<writer::Page>(&message)) {
      batch.push_back(std::move(*page));
      if (batch.size() >= batch_size) {
        co_await store_results(std::move(batch), crawler, runtime);
        batch.clear();
      }
    } else if (auto* flush = std::get_if<writer::Flush>(&message)) {
      co_await store_results(std::move(batch), crawler, runtime);
      batch.clear();
      if (flush->reply) flush->reply->try_send(true);
    } else {
      break;  // finish
    }
  }
  co_await store_results(std::move(batch), crawler, runtime);
  // A flush request that arrived after the end is released unanswered.
  channel->close();
  while (auto late = channel->try_receive()) {
    if (auto* flush = std::get_if<writer::Flush>(&*late); flush && flush->reply) {
      flush->reply->close();
    }
  }
}

}  // namespace quarnel::crawler
