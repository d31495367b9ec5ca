#include "crawler/dispatch_loop.h"

#include <tuple>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/bind_cancellation_slot.hpp>
#include <boost/asio/cancellation_signal.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/url_utils/url_utils.h"
#include "crawler/crawl_store.h"
#include "crawler/process.h"

namespace quarnel::crawler {

namespace {

// Only what the writer's counts and events read: the url, the status and
// whether the fetch failed. The rest of an encoded record is not needed again.
void keep_writer_summary(core::PageRecord& record) {
  core::PageRecord summary;
  summary.url = std::move(record.url);
  summary.fetch.status = record.fetch.status;
  summary.fetch.error = std::move(record.fetch.error);
  record = std::move(summary);
}

struct PageJobResult {
  std::unique_ptr<ProcessedPage> page;
  std::unique_ptr<EncodedPage> encoded;
};

std::vector<FrontierUrl> frontier_urls(std::vector<FrontierCandidate> candidates) {
  std::vector<FrontierUrl> urls;
  urls.reserve(candidates.size());
  for (auto& c : candidates) urls.push_back({std::move(c.url), c.depth, c.linked, c.redirects});
  return urls;
}

// What lets a stop cancel one URL task: its signal, emitted on the task's
// own executor, and whether the task has ended (then nothing is emitted).
struct StopHandle {
  boost::asio::cancellation_signal signal;
  bool ended = false;  // read and written on the task's executor only
};

std::unique_ptr<StopFanout::Registration> register_stop(CrawlerShared& crawler,
                                                        const boost::asio::any_io_executor& executor,
                                                        const std::shared_ptr<StopHandle>& handle) {
  return crawler.stops.add([executor, handle] {
    boost::asio::post(executor, [handle] {
      if (!handle->ended) handle->signal.emit(boost::asio::cancellation_type::terminal);
    });
  });
}

bool aborted_by_stop(CrawlerShared& crawler, const std::exception_ptr& e) {
  return e && crawler.control.get() == CrawlControl::stop;
}

// Runs `task` as a task of its own that a stop of the crawl cancels at its
// next wait; none when the crawl stopped before it ended.
template <class T>
Awaitable<std::optional<T>> unless_stopped(CrawlerShared& crawler, Awaitable<T> task) {
  const boost::asio::any_io_executor executor = co_await boost::asio::this_coro::executor;
  auto handle = std::make_shared<StopHandle>();
  std::unique_ptr<StopFanout::Registration> registration = register_stop(crawler, executor, handle);
  if (!registration) co_return std::nullopt;
  auto token = boost::asio::bind_cancellation_slot(handle->signal.slot(),
                                                   boost::asio::as_tuple(boost::asio::use_awaitable));
  auto spawned = boost::asio::co_spawn(executor, std::move(task), std::move(token));
  std::tuple<std::exception_ptr, T> outcome = co_await std::move(spawned);
  handle->ended = true;
  if (std::exception_ptr e = std::get<0>(outcome)) {
    if (aborted_by_stop(crawler, e)) co_return std::nullopt;
    std::rethrow_exception(e);
  }
  co_return std::move(std::get<1>(outcome));
}

// What a worker hands on once a response is in: processing, the frontier
// offer and the hand-off to the writer.
struct FetchedUrl {
  FrontierUrl claimed;
  ScopeDecision decision = ScopeDecision::crawl;
  core::FetchResult fetch;
  bool blocked = false;
  bool robots_reported = false;
  fetch::RenderOutcome rendered;
};

// A page's turn: its links offered to the frontier, then the page handed to
// the writer. The task of another page may run it, so it holds what it uses.
Awaitable<void> hand_on_page(std::shared_ptr<CrawlerShared> crawler, std::shared_ptr<Runtime> runtime,
                             std::shared_ptr<WriterChannel> writer, std::shared_ptr<PageJobResult> processed) {
  std::shared_ptr<CrawlStore> store = crawler->store;
  std::unique_ptr<ProcessedPage> page = std::move(processed->page);
  if (!page->candidates.empty()) {
    // Queued before the page reaches the writer: the flush that writes the
    // page writes these rows with it.
    auto enqueue = [store, candidates = frontier_urls(std::move(page->candidates))] {
      return store->enqueue(candidates);
    };
    auto queued = co_await frontier_call(*runtime, *store, std::move(enqueue));
    if (auto failure = failure_text(queued)) {
      crawler->fail_crawl("frontier write failed: " + *failure, Failure{FailureCause::storage});
      co_return;
    }
  }
  WriterMessage message = writer::Page{std::move(page), std::move(processed->encoded)};
  if (!co_await writer->send(std::move(message))) {
    crawler->fail_crawl("writer stopped unexpectedly", Failure{FailureCause::storage});
  }
}

// From the page job to the hand-off to the writer. The URL stays counted in
// `active` until this ends, so an empty frontier still means nothing more can
// come while it runs.
Awaitable<void> finish_url(std::shared_ptr<WorkerContext> context, FetchedUrl fetched,
                           std::shared_ptr<PagePipeline::Place> place) {
  CrawlerShared& crawler = *context->crawler;
  std::shared_ptr<CrawlStore> store = crawler.store;

  // The page job also encodes the record for the store, so the writer lane
  // only writes.
  auto inputs = std::make_shared<FetchedUrl>(std::move(fetched));
  std::shared_ptr<const PageContext> shared_context = context->page_context;
  auto job = [shared_context, store, inputs] {
    PageJobResult out;
    // Running out of memory on one page (a huge document, a plug-in) fails
    // that page, recorded with what was fetched but no body, not the crawl.
    core::FetchResult bare;
    bare.url = inputs->fetch.url;
    bare.final_url = inputs->fetch.final_url;
    bare.status = inputs->fetch.status;
    bare.status_text = inputs->fetch.status_text;
    bare.redirect_chain = inputs->fetch.redirect_chain;
    bare.response_ms = inputs->fetch.response_ms;
    const FrontierUrl& claimed = inputs->claimed;
    const Reach reach{claimed.depth, claimed.linked, claimed.redirects};
    try {
      out.page = std::make_unique<ProcessedPage>(
          process_page(*shared_context, inputs->claimed.url, reach, inputs->decision, std::move(inputs->fetch),
                       inputs->blocked, inputs->robots_reported, inputs->rendered.navigated_to));
    } catch (const std::bad_alloc&) {
      bare.error = core::FetchError{core::FetchErrorKind::other, "out of memory while processing the page"};
      out.page = std::make_unique<ProcessedPage>(process_page(*shared_context, inputs->claimed.url, reach,
                                                              inputs->decision,
                                                              std::move(bare), inputs->blocked, inputs->robots_reported));
    }
    out.encoded = store->encode_page(out.page->record, std::move(out.page->summary));
    if (out.encoded) keep_writer_summary(out.page->record);
    return out;
  };
  auto processed = co_await context->pipeline.process(std::move(job));
  if (!processed) {
    crawler.fail_crawl("processing " + inputs->claimed.url + " panicked: " + processed.error(),
                       Failure{FailureCause::worker});
    co_return;
  }
  // The frontier and the writer see the pages in the order they were
  // handed on.
  auto step = [crawler = context->crawler, runtime = context->runtime, writer = context->writer,
               result = std::make_shared<PageJobResult>(std::move(*processed))] {
    return hand_on_page(crawler, runtime, writer, result);
  };
  co_await place->hand_on(std::move(step));
}

// Runs the page's processing and hand-off as a task of its own on
// `executor`, cancelled by a stop like the rest of the URL; the URL is
// finished (no longer `active`) when it ends.
void start_page(const boost::asio::any_io_executor& executor, std::shared_ptr<WorkerContext> context,
                FetchedUrl fetched, PagePipeline::Place taken) {
  std::shared_ptr<CrawlerShared> crawler = context->crawler;
  auto place = std::make_shared<PagePipeline::Place>(std::move(taken));
  auto handle = std::make_shared<StopHandle>();
  std::shared_ptr<StopFanout::Registration> registration = register_stop(*crawler, executor, handle);
  auto finished = [crawler, place, handle, registration](std::exception_ptr e) mutable {
    handle->ended = true;
    // Before the crawl record it points into can go.
    registration.reset();
    if (e && !aborted_by_stop(*crawler, e)) {
      crawler->fail_crawl("crawl worker failed: " + exception_text(e), Failure{FailureCause::worker});
    }
    place->finish();
    --crawler->active;
    crawler->wake.notify_all();
  };
  if (!registration) {  // stopped already: the page is abandoned
    boost::asio::post(executor, [finished]() mutable { finished(nullptr); });
    return;
  }
  boost::asio::co_spawn(executor, finish_url(std::move(context), std::move(fetched), place),
                        boost::asio::bind_cancellation_slot(handle->signal.slot(), std::move(finished)));
}

// One claimed URL from scope to its response; true when its processing was
// handed on (the URL is then finished by that task, not by the caller).
Awaitable<bool> carry_url(std::shared_ptr<WorkerContext> context, FrontierUrl claimed) {
  CrawlerShared& crawler = *context->crawler;
  const core::CrawlConfig& config = *crawler.config;
  const PageContext& page_context = *context->page_context;
  Runtime& runtime = *context->runtime;

  std::shared_ptr<CrawlStore> store = crawler.store;
  const ScopeDecision decision = scope_decision(page_context, claimed.url);
  if (decision == ScopeDecision::excluded) {
    std::vector<std::string> urls{claimed.url};
    auto job = [store, urls] { return store->mark_done(urls); };
    (void)co_await frontier_call(runtime, *store, std::move(job));
    co_return false;
  }

  const bool internal =
      page_context.list_mode || page_context.url_seam->is_internal_url(claimed.url, config);

  if (internal && config.max_urls) {
    const std::uint64_t n = ++crawler.admitted;
    if (n >= *config.max_urls) crawler.max_urls_reached = true;
    // Refused: its row stays in flight until the run settles in-flight rows.
    if (n > *config.max_urls) co_return false;
  }

  FetchedUrl fetched;
  fetched.decision = decision;
  // A robots.txt that gave no answer at all keeps the whole site out, as
  // its rules are unknown; what the URL's record says is how that request
  // failed (a host that refuses, one that does not resolve): the URL is
  // unreachable, not disallowed, and is not asked for again.
  std::optional<core::FetchError> unreachable;
  std::optional<std::string> robots_refusal;
  if (internal && config.robots != core::RobotsMode::ignore) {
    fetch::RobotsVerdict verdict = co_await context->fetch->robots_allowed(claimed.url);
    if (!verdict.allowed && verdict.unanswered) {
      if (config.robots == core::RobotsMode::respect) unreachable = std::move(verdict.unanswered);
    } else if (!verdict.allowed) {
      if (config.robots == core::RobotsMode::respect) {
        // Its answer (a 5xx, a file broken off), not its rules, kept the
        // URL out: the record says what robots.txt did and the URL is
        // unreachable, not disallowed, as one whose robots.txt gave no
        // answer is.
        if (verdict.refusal) robots_refusal = std::move(verdict.refusal);
        else fetched.blocked = true;
      } else {
        fetched.robots_reported = true;
      }
    }
  }

  if (fetched.blocked || unreachable || robots_refusal) {
    fetched.fetch.url = claimed.url;
    fetched.fetch.final_url = claimed.url;
    if (unreachable) {
      fetched.fetch.error = std::move(unreachable);
    } else if (robots_refusal) {
      fetched.fetch.error = core::FetchError{core::FetchErrorKind::other, std::move(*robots_refusal)};
    }
  } else {
    fetched.fetch = co_await context->fetch->fetch_url(claimed.url);
  }

  if (config.render == core::RenderMode::java_script && decision == ScopeDecision::crawl &&
      !fetched.blocked && is_2xx_status(fetched.fetch.status) &&
      resource_type_of(fetched.fetch.content_type, claimed.url) == core::ResourceType::html) {
    fetched.rendered = co_await context->renderer->render(fetched.fetch);
  }

  // Room in the pipeline: while processing falls behind, fetching stops here.
  PagePipeline::Place place = co_await context->pipeline.admit();
  fetched.claimed = std::move(claimed);
  start_page(co_await boost::asio::this_coro::executor, std::move(context), std::move(fetched),
             std::move(place));
  co_return true;
}

// Carries the external lane's URLs until none is ready for it. Like a
// worker it takes no new URL while the crawl is paused. Its pages go through
// the page pipeline, which the run drains before the writer's last batch.
Awaitable<void> external_carrier(std::shared_ptr<WorkerContext> context) {
  CrawlerShared& crawler = *context->crawler;
  ExternalLane& lane = context->external;
  for (;;) {
    auto watcher = crawler.control.watch();
    CrawlControl control = watcher.get();
    if (control == CrawlControl::pause) {
      if (co_await watcher.changed()) continue;
      control = CrawlControl::stop;  // the crawl is gone
    }
    auto item = lane.next(control == CrawlControl::stop);
    if (!item) break;
    auto carry = carry_url(context, std::move(item->url));
    std::optional<bool> carried = co_await unless_stopped(crawler, std::move(carry));
    if (!carried.value_or(false)) {
      --crawler.active;
      crawler.wake.notify_all();
    }
    lane.done(item->origin);
  }
  crawler.wake.notify_all();
}

void start_external_carrier(const boost::asio::any_io_executor& executor, std::shared_ptr<WorkerContext> context) {
  std::shared_ptr<CrawlerShared> crawler = context->crawler;
  boost::asio::co_spawn(executor, external_carrier(context), [crawler, context](std::exception_ptr e) {
    if (!e) return;
    crawler->fail_crawl("crawl worker failed: " + exception_text(e), Failure{FailureCause::worker});
    context->external.abandon();
    crawler->wake.notify_all();
  });
}

// The origin of an external URL, which the external lane checks; none for
// an internal one.
std::optional<std::string> external_origin(const WorkerContext& context, const std::string& url) {
  const PageContext& page_context = *context.page_context;
  if (page_context.list_mode) return std::nullopt;
  if (page_context.url_seam->is_internal_url(url, *context.crawler->config)) return std::nullopt;
  return core::url_utils::url_origin(url);
}

// Claims one URL under the claim lock; none when the worker should look again
// (the frontier was empty and other workers still hold URLs, or the deferred
// seeds were just queued), and `end` set when the worker should end.
struct Claim {
  std::optional<FrontierUrl> url;
  bool end = false;
  bool wait = false;
};

Awaitable<Claim> claim_next(WorkerContext& context) {
  CrawlerShared& crawler = *context.crawler;
  Runtime& runtime = *context.runtime;
  auto guard = co_await context.claim_lock.lock();
  if (crawler.control.get() != CrawlControl::run) co_return Claim{};

  std::shared_ptr<CrawlStore> store = crawler.store;
  auto job = [store] { return store->claim_frontier(1); };
  auto claimed = co_await frontier_call(runtime, *store, std::move(job));
  if (auto failure = failure_text(claimed)) {
    crawler.fail_crawl("frontier read failed: " + *failure, Failure{FailureCause::storage});
    co_return Claim{std::nullopt, true};
  }
  if (!(*claimed)->empty()) {
    ++crawler.active;
    co_return Claim{std::move((*claimed)->front())};
  }
  if (crawler.active.load() != 0) co_return Claim{std::nullopt, false, true};

  std::optional<std::vector<std::string>> seeds;
  {
    std::lock_guard lock(context.deferred_mutex);
    seeds.swap(context.deferred_seeds);
  }
  if (!seeds) {
    crawler.wake.notify_all();
    co_return Claim{std::nullopt, true};
  }
  std::vector<FrontierUrl> urls;
  urls.reserve(seeds->size());
  // A page found only in a sitemap is one step from the start for the depth
  // limit, but no link reaches it: it has no click depth.
  for (auto& url : *seeds) urls.push_back({std::move(url), 1, false});
  auto enqueue = [store, urls] { return store->enqueue(urls); };
  auto queued = co_await frontier_call(runtime, *store, std::move(enqueue));
  if (auto failure = failure_text(queued)) {
    crawler.fail_crawl("frontier write failed: " + *failure, Failure{FailureCause::storage});
    co_return Claim{std::nullopt, true};
  }
  co_return Claim{};
}

// Counts its worker as at work while it lives, also through an exception.
class BusyWorker {
 public:
  explicit BusyWorker(CrawlerShared& crawler) : crawler_(crawler) { ++crawler_.busy_workers; }
  ~BusyWorker() { --crawler_.busy_workers; }
  BusyWorker(const BusyWorker&) = delete;
  BusyWorker& operator=(const BusyWorker&) = delete;

 private:
  CrawlerShared& crawler_;
};

Awaitable<void> worker_cycles(std::shared_ptr<WorkerContext> context) {
  CrawlerShared& crawler = *context->crawler;
  for (;;) {
    auto watcher = crawler.control.watch();
    const CrawlControl control = watcher.get();
    if (control == CrawlControl::pause) {
      if (!co_await watcher.changed()) co_return;
      continue;
    }
    if (control != CrawlControl::run) co_return;
    if (crawler.max_urls_reached.load()) co_return;

    const auto ticket = crawler.wake.ticket();
    Claim claim = co_await claim_next(*context);
    if (claim.end) co_return;
    if (claim.wait) {
      co_await crawler.wake.wait_for(ticket, crawler.tuning.idle_wait);
      continue;
    }
    if (!claim.url) continue;

    FrontierUrl url = std::move(*claim.url);
    if (std::optional<std::string> origin = external_origin(*context, url.url)) {
      // Checked in the external lane, still in progress meanwhile; this
      // worker goes on with its next URL at once.
      if (context->external.submit(std::move(*origin), std::move(url))) {
        start_external_carrier(co_await boost::asio::this_coro::executor, context);
      }
      continue;
    }
    // Stop abandons the URL at its next wait; pause never interrupts it.
    auto carry = carry_url(context, std::move(url));
    std::optional<bool> carried;
    {
      BusyWorker busy(crawler);
      carried = co_await unless_stopped(crawler, std::move(carry));
    }
    if (!carried.value_or(false)) {
      --crawler.active;
      crawler.wake.notify_all();
    }
  }
}

}  // namespace

Awaitable<void> dispatch_loop(std::shared_ptr<WorkerContext> context) {
  // Its last pages may still be in the pipeline: the run drains it before
  // it sends the writer `finish`.
  co_await worker_cycles(std::move(context));
}

}  // namespace quarnel::crawler
