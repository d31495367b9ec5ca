#include <chrono>
#include <vector>

#include "crawler/crawl_store.h"
#include "crawler/crawl_tasks.h"

namespace quarnel::crawler {

namespace {

using Clock = std::chrono::steady_clock;
using Batch = std::vector<writer::Page>;

bool is_error_page(const core::FetchResult& fetch) {
  return fetch.status >= 400 || fetch.error.has_value();
}

// A page as the store takes it: encoded by its page job, or the record.
struct StoredPage {
  std::unique_ptr<EncodedPage> encoded;
  core::PageRecord record;
};

struct StoredBatch {
  std::vector<StoredPage> pages;
  std::vector<core::Link> links;
  std::vector<store::Finding> findings;
};

// One job on the store lane per batch: pages in order (stopping at the first
// failure), then all links, then all findings. The batch's memory goes with
// the job, so nothing of a page outlives its hand-off to the store.
Awaitable<void> store_results(Batch batch, std::shared_ptr<CrawlerShared> crawler,
                              std::shared_ptr<Runtime> runtime) {
  if (batch.empty()) co_return;
  auto stored = std::make_shared<StoredBatch>();
  std::vector<event::PageCrawled> announced;
  std::uint64_t error_pages = 0;
  stored->pages.reserve(batch.size());
  for (auto& message : batch) {
    ProcessedPage& page = *message.page;
    announced.push_back({page.record.url, page.record.fetch.status});
    if (is_error_page(page.record.fetch)) ++error_pages;
    if (message.encoded) {
      stored->pages.push_back({std::move(message.encoded), {}});
    } else {
      stored->pages.push_back({nullptr, std::move(page.record)});
    }
    for (auto& link : page.links) stored->links.push_back(std::move(link));
    for (auto& finding : page.findings) stored->findings.push_back(std::move(finding));
  }
  batch.clear();

  auto job = [crawler, stored]() -> core::Result<void, core::CoreError> {
    CrawlStore& store = *crawler->store;
    for (auto& page : stored->pages) {
      auto written = page.encoded ? store.write_encoded_page(std::move(page.encoded))
                                  : store.write_page(std::move(page.record));
      if (!written) return written;
    }
    if (!stored->links.empty()) {
      if (auto written = store.write_links(std::move(stored->links)); !written) return written;
    }
    if (!stored->findings.empty()) {
      if (auto written = store.write_findings(std::move(stored->findings)); !written) {
        return written;
      }
    }
    return {};
  };
  auto outcome = co_await store_job(*runtime, std::move(job));
  if (auto failure = failure_text(outcome)) {
    crawler->fail_crawl("storing crawl data failed: " + *failure);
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
