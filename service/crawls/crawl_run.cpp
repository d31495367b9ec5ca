// Running a crawl's engine: the guard against a second run, the preparation
// of the engine with its collaborators, and the finishing task that follows
// every run's events to their end.
//
// The finishing task holds the service and the open crawl only weakly, so it
// neither keeps a closed crawl open nor the service alive, and handles each
// event as one step through the service's work gate, so the service's end
// waits for the step under way and the task ends at the next.

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>

#include <spdlog/spdlog.h>

#include "crawler/crawl_file_store.h"
#include "crawler/parser_seam.h"
#include "crawler/runtime.h"
#include "crawler/url_seam.h"
#include "fetch/fetcher.h"
#include "core/log.h"
#include "service/crawls/crawl_memory.h"
#include "store/writer_cache.h"
#include "service/runtime/blocking.h"
#include "service/crawls/analyzer.h"
#include "service/crawls/crawl_handle.h"
#include "service/crawls/crawl_secrets.h"
#include "service/data_dir/data_files.h"
#include "service/service.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace {

bool is_active(CrawlState state) {
  return state == CrawlState::running || state == CrawlState::paused || state == CrawlState::analysing;
}

void close_renderer_detached(const Service& service, std::shared_ptr<RunningRenderer> renderer) {
  if (!renderer) return;
  boost::asio::co_spawn(
      boost::asio::make_strand(service.runtime().executor()),
      [browser = service.inner()->browser, renderer]() -> boost::asio::awaitable<void> {
        co_await browser->close_renderer(renderer);
      },
      boost::asio::detached);
}

// The end of a run whose file left its name (moved away, deleted, replaced
// by another file) while it ran: whoever started it (the console, the MCP
// tools, a schedule, the window), what is its own leaves that name now, not
// at a close that may never come. Its last writes go into the file it
// holds, and its log and index, and its plug-in store when the file has no
// name left, go from beside a name that is nobody's or another file's. The
// crawl stays open under its id to tell why.
void let_go_of_a_lost_name(OpenCrawl& crawl) {
  if (crawl.holds_its_path()) return;
  if (auto closed = crawl.file->close(); !closed) {
    spdlog::warn("crawl file {} not closed cleanly: {}", crawl.path.string(), closed.error().to_string());
  }
  crawl.remove_side_files_if_lost();
}

// The crawl's end writes no more: both files folded into themselves, so
// that the crawl file alone (copied, sent on) holds the finished crawl.
void fold_logs(const OpenCrawl& crawl) {
  if (auto folded = crawl.file->fold_log(); !folded) {
    spdlog::debug("crawl file {}: log not folded: {}", crawl.path.string(), folded.error().to_string());
  }
  if (auto folded = crawl.plugin_data->fold_log(); !folded) {
    spdlog::debug("plug-in store of {}: log not folded: {}", crawl.path.string(), folded.error().to_string());
  }
}

std::uint64_t whole_seconds(double seconds) {
  if (!(seconds > 0)) return 0;
  if (seconds >= 1.8e19) return UINT64_MAX;
  return static_cast<std::uint64_t>(seconds);
}

// Follows one run's engine events: running time, forwarding, last error, and
// the end of the run (plug-in columns, renderer, health score).
boost::asio::awaitable<void> finish_crawl(std::weak_ptr<Service::Inner> weak_service, std::shared_ptr<WorkGate> gate,
                                          std::string crawl_id, std::weak_ptr<OpenCrawl> weak_crawl,
                                          CrawlEventReceiver events) {
  std::uint64_t base_secs = 0;
  auto first_step = WorkGate::begin(gate);
  if (!first_step) co_return;
  auto crawl_at_start = weak_crawl.lock();
  auto service_at_start = Service::lock(weak_service);
  if (crawl_at_start && service_at_start) {
    auto read = [crawl = crawl_at_start]() -> ServiceResult<std::uint64_t> {
      auto stored = crawl->file->elapsed_secs();
      return stored && *stored ? **stored : std::uint64_t{0};
    };
    crawl_at_start.reset();
    auto base = co_await on_blocking_pool(service_at_start->blocking(), std::move(read));
    if (base) base_secs = *base;
  }
  crawl_at_start.reset();
  service_at_start.reset();
  first_step = WorkGate::Step();
  for (;;) {
    auto received = co_await events.receive();
    using Status = core::async::Broadcast<crawler::CrawlEvent>::Status;
    if (received.status == Status::lagged) continue;
    if (received.status == Status::closed) co_return;
    // Declared first: the step ends after the handles below are let go.
    auto step = WorkGate::begin(gate);
    if (!step) co_return;
    auto crawl = weak_crawl.lock();
    auto service = Service::lock(weak_service);
    if (!crawl || !service) co_return;
    const crawler::CrawlEvent& event = *received.value;
    bool ended = false, finished = false;
    if (const auto* changed = std::get_if<crawler::event::StateChanged>(&event)) {
      auto record_time = [crawl, base_secs]() -> ServiceResult<std::monostate> {
        std::lock_guard lock(crawl->engine_mutex);
        if (crawl->engine) {
          const std::uint64_t run = whole_seconds(crawl->engine->progress().elapsed_secs);
          const std::uint64_t total = run > UINT64_MAX - base_secs ? UINT64_MAX : run + base_secs;
          if (auto stored = crawl->file->set_elapsed_secs(total); !stored) {
            spdlog::debug("crawl time not stored: {}", stored.error().to_string());
          }
        }
        return std::monostate{};
      };
      (void)co_await on_blocking_pool(service->blocking(), std::move(record_time));
      core::module_log("quarnel::service")->info("crawl {} is {}", crawl_id, store::state_text(changed->state));
      service->emit(event::Crawl{crawl_id, event});
      ended = changed->state == CrawlState::finished || changed->state == CrawlState::failed;
      finished = changed->state == CrawlState::finished;
    } else if (const auto* log = std::get_if<crawler::event::Log>(&event)) {
      // The engine's messages to the user are in the log as well, below its
      // own lines: what was skipped and why the crawl failed.
      core::module_log("quarnel::crawler")->info("crawl {}: {}: {}", crawl_id, log->level, log->message);
      if (log->level == "error") crawl->set_error(log->message, log->failure);
    }
    crawl->events.send(event);
    if (ended) {
      auto flush = [data = crawl->plugin_data]() -> ServiceResult<std::monostate> {
        if (auto flushed = data->flush_columns(); !flushed) {
          spdlog::warn("plugin data flush failed: {}", flushed.error().to_string());
        }
        return std::monostate{};
      };
      (void)co_await on_blocking_pool(service->blocking(), std::move(flush));
      std::shared_ptr<RunningRenderer> renderer;
      {
        std::lock_guard lock(crawl->renderer_mutex);
        renderer = std::move(crawl->renderer);
      }
      if (renderer) co_await service->browser().close_renderer(renderer);
      if (finished) {
        auto overview = co_await service->crawl_overview(crawl_id);
        if (!overview) spdlog::debug("health score not stored: {}", overview.error().message);
      }
      auto settle = [crawl, finished]() -> ServiceResult<std::monostate> {
        // Why the run failed stays with its file (wherever it went): a later
        // reader tells the failure with its reason.
        const std::optional<std::string> why = finished ? std::nullopt : crawl->current_error();
        if (auto kept = crawl->file->set_run_error(why); !kept) {
          spdlog::debug("crawl file {}: run error not kept: {}", crawl->path.string(), kept.error().to_string());
        }
        if (crawl->holds_its_path()) {
          fold_logs(*crawl);
        } else {
          let_go_of_a_lost_name(*crawl);
        }
        return std::monostate{};
      };
      (void)co_await on_blocking_pool(service->blocking(), std::move(settle));
      // The file's page caches hold the pages the run wrote last, which the
      // open crawl's reads do not need; then a run's pages, frontier and
      // caches are freed, but spread over the allocator's arenas: hand the
      // free pages back to the system.
      auto release = [file = crawl->file]() -> ServiceResult<std::monostate> {
        store::release_writer_cache(*file);
        return std::monostate{};
      };
      (void)co_await on_blocking_pool(service->blocking(), std::move(release));
      release_memory_of(crawl_id);
      // The run's last writes are done: another process may take it on.
      crawl->release_run_lock_if_idle();
      // With this task's handle gone, nothing of the run holds the crawl: one
      // kept only while used may be let go now.
      crawl.reset();
      service->rest_idle_crawls();
    }
  }
}

}  // namespace

Awaitable<ServiceResult<crawler::Crawler>> Service::prepare_crawl_engine(std::shared_ptr<OpenCrawl> crawl,
                                                                         bool resume, bool allow_render) const {
  auto restore = [data = data_dir(), crawl]() -> ServiceResult<std::monostate> {
    QUARNEL_TRY_SERVICE(restore_crawl_secrets(data, *crawl->file));
    auto stored = crawl->file->elapsed_secs();
    crawl->elapsed_before_run = stored && *stored ? **stored : 0;
    return std::monostate{};
  };
  if (auto restored = co_await on_blocking_pool(blocking(), std::move(restore)); !restored) {
    co_return core::fail(std::move(restored).error());
  }
  // The engine shares the file's copy: a list crawl's start URLs are held
  // once, not once more per holder.
  const std::shared_ptr<const core::CrawlConfig> shared_config = crawl->file->shared_config();
  const core::CrawlConfig& config = *shared_config;
  std::shared_ptr<fetch::RendererSeam> renderer = std::make_shared<fetch::NoRenderer>();
  if (allow_render && config.render == core::RenderMode::java_script) {
    auto browser = co_await ensure_browser(config.proxy, crawl);
    if (!browser) co_return core::fail(std::move(browser).error());
    auto started = co_await inner_->browser->start_renderer(config, *browser);
    if (!started) co_return core::fail(std::move(started).error());
    std::shared_ptr<RunningRenderer> previous;
    {
      std::lock_guard lock(crawl->renderer_mutex);
      previous = std::exchange(crawl->renderer, *started);
    }
    close_renderer_detached(*this, std::move(previous));
    renderer = (*started)->page_renderer(config);
  }
  // Persistent cookies are a file of the data directory: each data
  // directory keeps its own sessions.
  fetch::FetcherOptions fetch_options;
  fetch_options.jar_path = data_dir() / kCookieJarFileName;
  fetch_options.page_read_cap = options().page_read_cap;
  auto fetcher = fetch::Fetcher::create(config, runtime().executor(), std::move(fetch_options));
  if (!fetcher) co_return core::fail(ServiceError::from_core(fetcher.error()));

  auto analyzer = std::make_shared<ServiceAnalyzer>(plugin_host(), crawl->plugin_data);
  // The health score is part of the crawl's end: stored before the file
  // reads finished, so a process ended right after leaves it there.
  analyzer->set_before_finished([weak_service = weak(), weak_crawl = std::weak_ptr<OpenCrawl>(crawl)] {
    auto service = Service::lock(weak_service);
    auto crawl = weak_crawl.lock();
    if (!service || !crawl) return;
    if (auto stored = store_crawl_overview(*service, crawl); !stored) {
      spdlog::debug("health score not stored: {}", stored.error().message);
    }
  });
  crawler::EngineSeams seams{*fetcher, std::make_shared<crawler::HtmlParserSeam>(), std::move(analyzer),
                             std::make_shared<crawler::CoreUrlSeam>(), renderer};
  auto store = std::make_shared<crawler::CrawlFileStore>(crawl->file);
  std::optional<crawler::Crawler> engine;
  if (resume) {
    auto repair = [store, shared_config, seams]() -> ServiceResult<crawler::Crawler> {
      auto resumed = crawler::Crawler::create_resumed(store, shared_config, seams);
      if (!resumed) return core::fail(ServiceError::from_core(resumed.error()));
      return std::move(*resumed);
    };
    auto resumed = co_await on_blocking_pool(blocking(), std::move(repair));
    if (!resumed) co_return core::fail(std::move(resumed).error());
    engine = std::move(*resumed);
  } else {
    engine = crawler::Crawler::create(store, shared_config, seams);
  }
  engine->with_runtime(runtime_handle());
  CrawlEventReceiver events = engine->subscribe();
  {
    std::lock_guard lock(crawl->engine_mutex);
    crawl->engine = *engine;
  }
  boost::asio::co_spawn(boost::asio::make_strand(runtime().executor()),
                        finish_crawl(weak(), inner_->work, crawl->id, crawl, std::move(events)), boost::asio::detached);
  co_return std::move(*engine);
}

Awaitable<ServiceResult<void>> Service::run_crawl(std::shared_ptr<OpenCrawl> crawl, bool resume) const {
  if (crawl->starting.exchange(true)) {
    co_return core::fail(ServiceError::conflict("crawl '" + crawl->id + "' is already starting"));
  }
  {
    std::lock_guard lock(crawl->engine_mutex);
    if (crawl->engine && is_active(crawl->engine->state())) {
      crawl->starting = false;
      co_return core::fail(ServiceError::conflict("crawl '" + crawl->id + "' is already running"));
    }
  }
  // Before the engine touches the file: another process may be running it.
  if (auto locked = crawl->take_run_lock(); !locked) {
    crawl->starting = false;
    co_return core::fail(std::move(locked).error());
  }
  crawl->set_error(std::nullopt);
  ServiceResult<void> outcome;
  auto engine = co_await prepare_crawl_engine(crawl, resume, true);
  if (!engine) {
    outcome = core::fail(std::move(engine).error());
  } else if (auto started = engine->start(); !started) {
    outcome = core::fail(ServiceError::from_core(started.error()));
  }
  if (!outcome) {
    std::shared_ptr<RunningRenderer> renderer;
    {
      std::lock_guard lock(crawl->renderer_mutex);
      renderer = std::move(crawl->renderer);
    }
    close_renderer_detached(*this, std::move(renderer));
  }
  crawl->starting = false;
  if (!outcome) crawl->release_run_lock_if_idle();
  co_return outcome;
}

Awaitable<ServiceResult<CrawlStatus>> Service::run_analysis(std::string crawl_id) const {
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  std::shared_ptr<OpenCrawl> crawl = std::move(*found);
  // The starting flag stays set while the engine is taken or built, so that
  // no start slips in between; a crawl being started counts as running.
  const std::string running = "crawl '" + crawl_id + "' is running";
  if (crawl->starting.exchange(true)) co_return core::fail(ServiceError::conflict(running));
  // Held to the analysis's end, whatever the finishing task lets go.
  auto lock = crawl->take_run_lock();
  if (!lock) {
    crawl->starting = false;
    co_return core::fail(std::move(lock).error());
  }
  ServiceResult<std::monostate> outcome = std::monostate{};
  // The engine in the slot is analysed again, so its figures of the run
  // (pages crawled, errors, speed) stay; only a crawl without one gets one.
  std::optional<crawler::Crawler> engine;
  {
    std::lock_guard lock(crawl->engine_mutex);
    if (crawl->engine && is_active(crawl->engine->state())) {
      outcome = core::fail(ServiceError::conflict(running));
    } else {
      engine = crawl->engine;
    }
  }
  if (outcome && !engine) {
    auto prepared = co_await prepare_crawl_engine(crawl, false, false);
    if (prepared) {
      engine = std::move(*prepared);
    } else {
      outcome = core::fail(std::move(prepared).error());
    }
  }
  crawl->starting = false;
  if (!outcome) {
    crawl->release_run_lock_if_idle();
    co_return core::fail(std::move(outcome).error());
  }
  auto analysed = co_await crawler::run_analysis(*engine);
  lock->reset();
  crawl->release_run_lock_if_idle();
  if (!analysed) co_return core::fail(ServiceError::from_core(analysed.error()));
  // Refreshes the stored health score; the answer is the crawl's status.
  auto overview = co_await crawl_overview(crawl_id);
  if (!overview) spdlog::debug("health score not refreshed: {}", overview.error().message);
  // The analysis's end, its score and the plug-ins' columns in the two
  // files alone, as at a crawl's end: the crawl stays open for its caller.
  auto settle = [crawl]() -> ServiceResult<std::monostate> {
    if (crawl->holds_its_path()) fold_logs(*crawl);
    return std::monostate{};
  };
  (void)co_await on_blocking_pool(blocking(), std::move(settle));
  co_return co_await job_snapshot(std::move(crawl));
}

}  // namespace quarnel::service
