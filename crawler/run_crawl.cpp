#include <algorithm>
#include <charconv>
#include <unordered_set>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/strand.hpp>

#include "core/url_utils/url_utils.h"
#include "crawler/crawl_store.h"
#include "crawler/crawl_tasks.h"
#include "crawler/dispatch_loop.h"
#include "crawler/process.h"
#include "crawler/sitemap_discovery.h"
#include "fetch/rate_limiter.h"

namespace quarnel::crawler {

namespace {

constexpr std::size_t kWriterCapacity = 1024;
constexpr std::size_t kSitemapLinksPerCall = 5000;
constexpr std::size_t kSeedsPerCall = 20000;

// A detached task whose end can be awaited.
struct Spawned {
  std::shared_ptr<core::async::Channel<bool>> done = std::make_shared<core::async::Channel<bool>>(1);
};

Spawned spawn_task(const boost::asio::any_io_executor& executor, Awaitable<void> task,
                   std::function<void(std::exception_ptr)> on_failure = nullptr) {
  Spawned spawned;
  auto done = spawned.done;
  boost::asio::co_spawn(
      boost::asio::make_strand(executor), std::move(task),
      [done, on_failure](std::exception_ptr e) {
        if (e && on_failure) on_failure(e);
        done->close();
      });
  return spawned;
}

// Ends when the crawl is told to stop: the start-up's own fetches (robots.txt,
// llms.txt, sitemaps) race it, so that a stop ends the run within seconds
// whatever the site does meanwhile.
Awaitable<void> stop_requested(CrawlerShared& crawler) {
  auto watcher = crawler.control.watch();
  for (;;) {
    if (watcher.get() == CrawlControl::stop) co_return;
    if (!co_await watcher.changed()) co_return;
  }
}

}  // namespace

std::string exception_text(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const std::exception& ex) {
    return ex.what();
  } catch (...) {
    return "unknown failure";
  }
}


Awaitable<core::Result<void, core::CoreError>> run_crawl(std::shared_ptr<CrawlerShared> crawler,
                                                         EngineSeams seams,
                                                         std::shared_ptr<Runtime> runtime) {
  const core::CrawlConfig& config = *crawler->config;
  std::shared_ptr<CrawlStore> store = crawler->store;

  const auto stopping = [&crawler] { return crawler->control.get() == CrawlControl::stop; };
  using namespace boost::asio::experimental::awaitable_operators;

  // 1. Counts of what a resumed crawl stored.
  struct Counts {
    std::uint64_t queued = 0, pages = 0, errors = 0;
  };
  auto count_job = [store]() -> core::Result<Counts, core::CoreError> {
    auto queued = store->queued_count();
    if (!queued) return core::fail(queued.error());
    auto pages = store->page_count();
    if (!pages) return core::fail(pages.error());
    std::uint64_t errors = 0;
    if (*pages != 0) {
      auto counted = store->error_page_count();
      if (!counted) return core::fail(counted.error());
      errors = *counted;
    }
    return Counts{*queued, *pages, errors};
  };
  auto counted = co_await store_job(*runtime, std::move(count_job));
  if (!counted) co_return core::fail(core::CoreError::other(counted.error()));
  if (!*counted) co_return core::fail(counted->error());
  const Counts counts = **counted;

  // 2. Start URLs at depth 0, once each in configuration order, a slice at
  // a time: normalised on the pool, then queued (the frontier drops a URL
  // it holds already). A stop ends the seeding between two slices: the URLs
  // seeded so far are queued, and a resume seeds the rest. The first slice
  // is always queued: a crawl stopped at once is left with a frontier to
  // resume from, not an empty finished crawl. A list crawl
  // keeps no copy of its list here; a site crawl keeps its few seeds for its
  // site facts, sitemaps and scope.
  // Meanwhile what the scope tests and the hooks read of the start URLs for
  // every page is made on another thread; the first page waits for it only
  // if the seeding ends first.
  // Only a head start: what fails here (out of memory) is met again, and
  // told, on the first page.
  (void)runtime->blocking().post([crawler, hooks = seams.page_hooks] {
    try {
      (void)crawler->config->start_scope.get(crawler->config->start_urls);
      if (hooks) hooks->prepare(*crawler->config);
    } catch (const std::exception&) {
    }
  });
  const bool keep_seeds = config.mode != core::CrawlMode::list;
  std::vector<std::string> seeds;
  std::unordered_set<std::string> seed_set;
  std::uint64_t valid_seeds = 0;
  const std::vector<std::string>& starts = config.start_urls;
  // Each slice is normalised while the one before it is queued.
  const auto normalize_slice = [&config, &starts, &seams, &runtime, crawler](std::size_t start) {
    const std::size_t end = std::min(starts.size(), start + kSeedsPerCall);
    return blocking(*runtime, [&config, &starts, url = seams.url, crawler, start, end] {
      std::vector<FrontierUrl> slice;
      slice.reserve(end - start);
      for (std::size_t i = start; i < end; ++i) {
        const std::string& text = starts[i];
        auto normalized = url->normalize_url(std::nullopt, text, config);
        if (!normalized) {
          crawler->warn("ignoring invalid start URL " + text + ": " + normalized.error().to_string());
        } else if (!*normalized) {
          crawler->warn("ignoring non-http(s) start URL " + text);
        } else {
          slice.push_back({std::move(**normalized), 0});
        }
      }
      return slice;
    });
  };
  auto normalized = co_await normalize_slice(0);
  for (std::size_t start = 0;; start += kSeedsPerCall) {
    // A slice normalised while a stop came is not queued.
    if (start != 0 && stopping()) break;
    if (!normalized) co_return core::fail(core::CoreError::other(normalized.error()));
    auto entries = std::make_shared<std::vector<FrontierUrl>>(std::move(*normalized));
    valid_seeds += entries->size();
    if (keep_seeds) {
      for (const FrontierUrl& entry : *entries) {
        if (seed_set.insert(entry.url).second) seeds.push_back(entry.url);
      }
    }
    const std::size_t next = start + kSeedsPerCall;
    const bool more = next < starts.size() && !stopping();
    auto enqueue = [store, entries] {
      return entries->empty() ? StoreCall<std::uint64_t>(std::uint64_t{0})
                              : store->enqueue(*entries);
    };
    if (more) {
      auto [queued, following] = co_await (store_job(*runtime, std::move(enqueue)) && normalize_slice(next));
      if (!queued) co_return core::fail(core::CoreError::other(queued.error()));
      if (!*queued) co_return core::fail(queued->error());
      normalized = std::move(following);
    } else {
      auto queued = co_await store_job(*runtime, std::move(enqueue));
      if (!queued) co_return core::fail(core::CoreError::other(queued.error()));
      if (!*queued) co_return core::fail(queued->error());
      break;
    }
  }

  // 3. Nothing to do (a stop before the first seed is not a failure).
  if (counts.queued == 0 && valid_seeds == 0) {
    if (stopping()) co_return core::Result<void, core::CoreError>{};
    co_return core::fail(core::CoreError::other("no valid start URLs"));
  }

  // 4. A resumed crawl counts what it already stored.
  crawler->crawled = counts.pages;
  crawler->admitted = counts.pages;
  crawler->errors = counts.errors;

  // 5. Page context.
  std::shared_ptr<PageContext> page_context =
      build_page_context(crawler->config, seams.url, seams.parser, seams.page_hooks, std::move(seed_set));

  // 7. Site facts of the first start URL's origin.
  if (config.mode == core::CrawlMode::site && !seeds.empty() && !stopping()) {
    auto origin = core::url_utils::url_origin(seeds.front());
    std::optional<core::SiteFacts> fetched;
    if (origin) {
      auto raced = co_await (seams.fetch->fetch_site_facts(*origin) || stop_requested(*crawler));
      if (raced.index() == 0) fetched = std::move(std::get<0>(raced));
    }
    if (fetched) {
      auto facts = std::make_shared<core::SiteFacts>(std::move(*fetched));
      auto write = [store, facts] { return store->write_site_facts(*facts); };
      auto written = co_await store_job(*runtime, std::move(write));
      if (auto failure = failure_text(written)) {
        crawler->warn("could not persist site facts: " + *failure);
      }
    }
  }

  // 8. Sitemaps.
  std::optional<std::vector<std::string>> deferred;
  if (config.crawl_sitemaps && config.mode != core::CrawlMode::list && !stopping()) {
    auto raced = co_await (discover_sitemaps(*seams.fetch, *page_context, seeds) || stop_requested(*crawler));
    SitemapDiscovery found = raced.index() == 0 ? std::move(std::get<0>(raced)) : SitemapDiscovery{};
    for (auto& warning : found.warnings) crawler->warn(std::move(warning));
    if (!found.urls.empty()) {
      const bool write_links =
          counts.pages == 0 && !crawler->sitemap_links_written.exchange(true);
      auto entries = std::make_shared<std::vector<SitemapUrl>>(std::move(found.urls));
      auto persist = [store, entries, write_links]() -> core::Result<void, core::CoreError> {
        if (auto stored = store->store_sitemap_urls(*entries); !stored) return stored;
        if (!write_links) return {};
        for (std::size_t start = 0; start < entries->size(); start += kSitemapLinksPerCall) {
          std::vector<core::Link> links;
          const std::size_t end = std::min(entries->size(), start + kSitemapLinksPerCall);
          links.reserve(end - start);
          for (std::size_t i = start; i < end; ++i) {
            links.push_back(make_link((*entries)[i].sitemap, (*entries)[i].loc,
                                      core::LinkKind::sitemap));
          }
          if (auto written = store->write_links(std::move(links)); !written) return written;
        }
        return {};
      };
      auto persisted = co_await store_job(*runtime, std::move(persist));
      if (!persisted) co_return core::fail(core::CoreError::other(persisted.error()));
      if (!*persisted) {
        crawler->warn("could not persist sitemap URLs: " + persisted->error().to_string());
      }
      std::unordered_set<std::string> locs;
      for (const auto& entry : *entries) locs.insert(entry.loc);
      page_context->set_sitemap_urls(std::move(locs));
      std::vector<std::string> sitemap_seeds = sitemap_seed_urls(*page_context, *entries);
      crawler->info(std::to_string(sitemap_seeds.size()) + " URLs found in sitemaps");
      deferred = std::move(sitemap_seeds);
    }
  }

  // 9. Workers. The indexes only reads use are built once, after the last
  // write, rather than at every flush.
  {
    auto defer = [store] { return store->defer_indexes(); };
    auto deferred_indexes = co_await store_job(*runtime, std::move(defer));
    if (deferred_indexes && !*deferred_indexes) {
      crawler->warn("could not defer the crawl file's indexes: " + deferred_indexes->error().to_string());
    }
  }
  auto channel = std::make_shared<WriterChannel>(kWriterCapacity);
  {
    std::lock_guard lock(crawler->writer_tx_mutex);
    crawler->writer_tx = channel;
  }
  const auto executor = runtime->executor();
  Spawned writer = spawn_task(executor, writer_task(channel, crawler, runtime));
  auto ticker_stop = std::make_shared<StopSignal>();
  Spawned ticker = spawn_task(executor, progress_ticker(crawler, runtime, ticker_stop));

  // A stored configuration from before the service checked these (a crawl
  // resumed from an older file) still runs: at the thread cap, and with no
  // rate limit where its rate is none; the log says so.
  const std::uint64_t threads = std::clamp<std::uint64_t>(config.threads, 1, core::kMaxCrawlThreads);
  if (threads != config.threads) {
    crawler->warn("threads " + std::to_string(config.threads) + " in the crawl's configuration is outside 1 to " +
                  std::to_string(core::kMaxCrawlThreads) + ": running with " + std::to_string(threads));
  }
  if (config.max_rps && !fetch::RateLimiter::period_for(config.max_rps)) {
    char rate[32];
    const auto [end, error] = std::to_chars(rate, rate + sizeof rate, *config.max_rps);
    crawler->warn("max_rps " + (error == std::errc() ? std::string(rate, end) : std::string("?")) +
                  " in the crawl's configuration is no rate: running with no rate limit");
  }
  // Pages are processed on about as many pool threads as there are cores
  // (see processing_width), apart from the connections. Four times that many may wait between fetch and
  // writer: as pages reach the writer in order, a slow page holds back those
  // after it, and the room lets the other threads go on meanwhile.
  const std::size_t width = processing_width(crawler->tuning.processing_width);
  const std::size_t in_flight = crawler->tuning.pages_in_flight ? crawler->tuning.pages_in_flight : 4 * width;
  auto context =
      std::make_shared<WorkerContext>(external_lane_width(threads), runtime->blocking(), width, in_flight);
  context->crawler = crawler;
  context->page_context = page_context;
  context->fetch = seams.fetch;
  context->renderer = seams.renderer;
  context->writer = channel;
  context->runtime = runtime;
  context->deferred_seeds = std::move(deferred);

  std::vector<Spawned> workers;
  workers.reserve(threads);
  for (std::uint64_t i = 0; i < threads; ++i) {
    workers.push_back(spawn_task(executor, dispatch_loop(context), [crawler](std::exception_ptr e) {
      crawler->fail_crawl("crawl worker failed: " + exception_text(e), Failure{FailureCause::worker});
    }));
  }

  // 10. Wait for every dispatch loop, then for the external checks still
  // being carried and the pages still in the pipeline (after a stop they end
  // at their next wait).
  for (auto& worker : workers) co_await worker.done->receive();
  for (;;) {
    const auto ticket = crawler->wake.ticket();
    if (context->external.idle() && context->pipeline.in_flight() == 0) break;
    co_await crawler->wake.wait_for(ticket, crawler->tuning.idle_wait);
  }
  context.reset();

  // 11. The writer stores its last batch.
  WriterMessage finish = writer::Finish{};
  (void)co_await channel->send(std::move(finish));
  co_await writer.done->receive();
  {
    std::lock_guard lock(crawler->writer_tx_mutex);
    crawler->writer_tx.reset();
  }

  // 12. Flush.
  auto flush = [store] { return store->flush(); };
  auto flushed = co_await store_job(*runtime, std::move(flush));
  if (flushed && !*flushed) {
    crawler->fail_crawl("flushing the store failed: " + flushed->error().to_string(),
                        Failure{FailureCause::storage, flushed->error().system_error});
  }

  // The analysis that follows a crawl run to its end builds the indexes
  // itself, beside its first reads, and writes its findings into `issues`
  // before that table's URL index.
  const bool analysis_follows =
      crawler->control.get() != CrawlControl::stop && !crawler->first_fatal_error();
  if (!analysis_follows) {
    auto build = [store] { return store->build_deferred_indexes(true); };
    auto built = co_await store_job(*runtime, std::move(build));
    if (built && !*built) {
      crawler->fail_crawl("building the crawl file's indexes failed: " + built->error().to_string(),
                          Failure{FailureCause::storage, built->error().system_error});
    }
  }

  // 13. After a stop, URLs claimed but not stored are queued again.
  if (crawler->control.get() == CrawlControl::stop) {
    auto reset = [store] { return store->reset_in_flight(); };
    auto settled = co_await store_job(*runtime, std::move(reset));
    if (settled && !*settled) {
      crawler->warn("could not re-queue the pages in flight at stop: " +
                    settled->error().to_string());
    }
  }

  // 14. Stop the ticker.
  ticker_stop->stop();
  co_await ticker.done->receive();

  // 15. Final progress.
  auto snapshot_job = [crawler] { return crawler->progress(); };
  auto snapshot = co_await blocking(*runtime, std::move(snapshot_job));
  if (snapshot) crawler->send_event(event::Progress{*snapshot});
  co_return core::Result<void, core::CoreError>{};
}

}  // namespace quarnel::crawler
