// The body of one crawl worker: claim one frontier URL at a time and carry it
// through scope, the URL limit, robots.txt, fetching and rendering. Its page
// processing, the frontier offer and the hand-off to the writer then run as a
// task of their own in the crawl's page pipeline while the worker claims and
// fetches its next URL; the worker waits only when the pipeline is full. The
// URL counts as in progress (`active`) until its page is handed to the writer.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/async/semaphore.h"
#include "crawler/crawl_tasks.h"
#include "crawler/external_lane.h"
#include "crawler/page_pipeline.h"
#include "crawler/scope.h"

namespace quarnel::crawler {

struct WorkerContext {
  WorkerContext(std::size_t external_width, core::async::BlockingPool& processing_pool,
                std::size_t processing_width, std::size_t pages_in_flight)
      : external(external_width), pipeline(processing_pool, processing_width, pages_in_flight) {}

  std::shared_ptr<CrawlerShared> crawler;
  std::shared_ptr<const PageContext> page_context;
  std::shared_ptr<FetchSeam> fetch;
  std::shared_ptr<RendererSeam> renderer;
  std::shared_ptr<WriterChannel> writer;
  std::shared_ptr<Runtime> runtime;
  // Held while a worker claims, so claims happen one after another.
  core::async::AsyncMutex claim_lock;
  // In-scope sitemap URLs, moved into the frontier when it first runs dry.
  std::mutex deferred_mutex;
  std::optional<std::vector<std::string>> deferred_seeds;
  // Links to other sites, checked apart from the workers.
  ExternalLane external;
  // Every worker's and carrier's fetched pages, processed apart from them.
  PagePipeline pipeline;
};

Awaitable<void> dispatch_loop(std::shared_ptr<WorkerContext> context);

}  // namespace quarnel::crawler
