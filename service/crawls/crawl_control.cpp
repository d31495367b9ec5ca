// Controlling and observing the job of an open crawl: its snapshot, pause,
// stop, resume, close and the wait for it to settle. The engine slot is read
// by taking a reference under its lock; the engine is driven outside it.

#include <fcntl.h>
#include <sys/stat.h>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <spdlog/spdlog.h>

#include "crawler/crawler_shared.h"
#include "export/start_problem.h"
#include "service/crawls/crawl_memory.h"
#include "service/crawls/dormant_crawls.h"
#include "service/runtime/blocking.h"
#include "service/service.h"
#include "service/service_state.h"
#include "store/crawl_file_access.h"
#include "store/run_lock.h"

namespace quarnel::service {

namespace {

constexpr int kCloseAttempts = 250;
constexpr auto kPollInterval = std::chrono::milliseconds(20);

bool is_active(CrawlState state) {
  return state == CrawlState::running || state == CrawlState::paused || state == CrawlState::analysing;
}

boost::asio::awaitable<void> sleep_for(std::chrono::milliseconds duration) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, duration);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// The stored time, else the file's birth time: the rule of every listing.
std::optional<core::Timestamp> creation_time(store::CrawlFile& file, const std::filesystem::path& path) {
  std::optional<core::Timestamp> stored;
  if (auto kept = file.created_at(); kept && *kept) {
    stored = core::Timestamp{std::chrono::seconds((*kept)->seconds) + std::chrono::nanoseconds((*kept)->nanos)};
  }
  return told_created(stored, path);
}

// The file's error pages, counted again only once pages were added; the
// last count when they cannot be counted now, none when there is none.
std::optional<std::uint64_t> error_pages(OpenCrawl& crawl, std::uint64_t pages) {
  std::lock_guard lock(crawl.error_pages_mutex);
  if (crawl.error_pages && crawl.error_pages->first == pages) return crawl.error_pages->second;
  auto counted = pages == 0 ? store::StoreResult<std::uint64_t>(0) : crawl.file->error_page_count();
  if (!counted) {
    // Said once for each page count: the window asks several times a second.
    if (crawl.error_pages_unread != pages) {
      spdlog::warn("the error pages of crawl {} were not counted: {}", crawl.id, counted.error().to_string());
      crawl.error_pages_unread = pages;
    }
    if (crawl.error_pages) return crawl.error_pages->second;
    return std::nullopt;
  }
  crawl.error_pages = std::pair{pages, *counted};
  crawl.error_pages_unread.reset();
  return *counted;
}

// Why the crawl's start reached no page, read from its pages; read again
// only once pages were added, as the error pages are.
std::optional<core::StartProblem> found_start_problem(OpenCrawl& crawl, std::uint64_t pages) {
  {
    std::lock_guard lock(crawl.error_pages_mutex);
    if (crawl.start_problem_found && crawl.start_problem_found->first == pages) {
      return crawl.start_problem_found->second;
    }
  }
  // The search reads the file's pages and links: not under the lock that
  // every status of the crawl takes for its error count. Two searches at
  // once find the same reason.
  store::CrawlFileAccess access(crawl.file);
  auto found = exporting::find_start_problem(*crawl.file, access);
  std::lock_guard lock(crawl.error_pages_mutex);
  if (!found) {
    spdlog::debug("start problem of {} not read: {}", crawl.id, found.error().to_string());
    return crawl.start_problem_found ? crawl.start_problem_found->second : std::nullopt;
  }
  crawl.start_problem_found = std::pair{pages, *found};
  return std::move(*found);
}

CrawlConfigSummary summarise(const core::CrawlConfig& config) {
  CrawlConfigSummary s;
  s.max_urls = config.max_urls;
  s.start_urls.assign(config.start_urls.begin(),
                      config.start_urls.begin() + std::min(config.start_urls.size(), kSummaryStartUrls));
  s.max_depth = config.max_depth;
  s.threads = config.threads;
  s.mode = config.mode;
  s.render = config.render;
  return s;
}

std::string not_running(const std::string& id) { return "crawl '" + id + "' is not running"; }

// The refusal when another process runs the crawl and this one has no run
// of its own: a control of this process cannot reach that run.
std::optional<ServiceError> refused_elsewhere(const OpenCrawl& crawl) {
  if (crawl.holds_run_lock()) return std::nullopt;
  const auto holder = store::run_lock_holder(crawl.path);
  if (!holder) return std::nullopt;
  return ServiceError::conflict(running_elsewhere_message("crawl '" + crawl.id + "'", *holder));
}

}  // namespace

Awaitable<ServiceResult<CrawlStatus>> Service::job_snapshot(std::shared_ptr<OpenCrawl> crawl) const {
  std::optional<crawler::Crawler> engine;
  std::optional<CrawlProgress> last_run;
  {
    std::lock_guard lock(crawl->engine_mutex);
    engine = crawl->engine;
    last_run = crawl->last_run_progress;
  }
  const bool starting = crawl->starting.load();
  std::optional<std::string> error = crawl->current_error();
  crawler::Failure failure = crawl->current_failure();
  // The engine's own reason for failing, for an answer read before the
  // event that tells it has been handled.
  if (!error && engine) {
    error = engine->shared()->first_fatal_error();
    failure = engine->shared()->first_fatal_failure();
  }
  auto snapshot = [crawl, engine, last_run, starting, error, failure]() -> ServiceResult<CrawlStatus> {
    CrawlStatus status;
    // Read often (the desktop polls it): shared, not copied.
    const std::shared_ptr<const core::CrawlConfig> shared_config = crawl->file->shared_config();
    const core::CrawlConfig& config = *shared_config;
    status.frontier_pending = static_cast<std::uint64_t>(std::max<std::int64_t>(crawl->file->queued_count(), 0)) +
                              static_cast<std::uint64_t>(std::max<std::int64_t>(crawl->file->in_flight_count(), 0));
    const std::optional<CrawlState> engine_state =
        engine ? std::optional<CrawlState>(engine->state()) : std::nullopt;
    if ((!engine_state || *engine_state == CrawlState::idle) && starting) {
      status.state = CrawlState::running;
    } else if (!engine_state || *engine_state == CrawlState::idle) {
      auto stored = crawl->file->state();
      const CrawlState on_file = stored ? *stored : CrawlState::idle;
      if (is_active(on_file) && !crawl->holds_run_lock() && store::run_lock_holder(crawl->path)) {
        status.state = on_file;
        status.running_elsewhere = true;
      } else if (on_file == CrawlState::running || on_file == CrawlState::paused) {
        status.state = CrawlState::paused;
        status.interrupted = true;
      } else if (on_file == CrawlState::analysing) {
        status.state = CrawlState::failed;
        status.interrupted = true;
      } else {
        status.state = on_file;
      }
    } else {
      status.state = *engine_state;
      // An analysis that a stop ended left the file's state as it was.
      if (status.state == CrawlState::failed) {
        auto stored = crawl->file->state();
        status.interrupted = stored && *stored == CrawlState::analysing;
      }
    }
    if (engine_state && *engine_state != CrawlState::idle) {
      status.progress = engine->progress();
      status.progress.elapsed_secs += static_cast<double>(crawl->elapsed_before_run.load());
    } else if (status.running_elsewhere) {
      // The other process's writes move the file, not this side's counters.
      if (auto stored = crawl->file->stored_progress()) {
        status.frontier_pending = stored->pending;
        status.progress.crawled = stored->pages;
      }
      // Its error pages too: this side's engine counted none of them.
      status.progress.errors = error_pages(*crawl, status.progress.crawled).value_or(0);
      status.progress.queued = status.frontier_pending;
      status.progress.db_bytes = store::CrawlFile::file_size(crawl->file->path());
      if (auto elapsed = crawl->file->elapsed_secs(); elapsed && *elapsed) {
        status.progress.elapsed_secs = static_cast<double>(**elapsed);
      }
    } else {
      // A crawl opened again after it was let go shows its last run's
      // figures, as it did before; the file's own are read afresh.
      if (last_run) status.progress = *last_run;
      status.progress.crawled = crawl->file->flush_pending() ? crawl->file->page_count() : 0;
      status.progress.queued = status.frontier_pending;
      status.progress.db_bytes = store::CrawlFile::file_size(crawl->file->path());
    }
    // No run stores pages now: the pages, error pages and time are the
    // file's, not those of an engine that only analysed them, nor nothing
    // for a crawl opened from its file.
    const bool storing = engine_state && (*engine_state == CrawlState::running || *engine_state == CrawlState::paused);
    if (!storing && !status.running_elsewhere) {
      status.progress.crawled = std::max(status.progress.crawled, crawl->file->page_count());
      // Not counted: what the last run counted, not 0 (said in the log).
      status.progress.errors = error_pages(*crawl, status.progress.crawled).value_or(status.progress.errors);
      if (auto elapsed = crawl->file->elapsed_secs(); elapsed && *elapsed) {
        status.progress.elapsed_secs = std::max(status.progress.elapsed_secs, static_cast<double>(**elapsed));
      }
    }
    if (config.render == core::RenderMode::java_script) {
      if (auto tally = crawl->file->render_tally(); tally) status.render = std::move(*tally);
    }
    status.crawl_id = crawl->id;
    status.name = crawl->id;
    status.file = crawl->path;
    status.plugin_data_file = crawl->plugin_data->file();
    status.error = error;
    // A crawl opened from its file after its run failed: the reason it keeps.
    if (!status.error && status.state == CrawlState::failed) {
      if (auto kept = crawl->file->run_error(); kept && *kept) status.error = std::move(**kept);
    }
    status.failure = failure;
    status.config = summarise(config);
    status.created = creation_time(*crawl->file, crawl->path);
    status.needs_analysis = status.state == CrawlState::failed && status.interrupted;
    const bool limit_reached = status.state == CrawlState::finished && config.max_urls &&
                               status.progress.crawled >= *config.max_urls;
    status.resumable = status.frontier_pending > 0 && (!is_active(status.state) || status.interrupted) &&
                       !limit_reached && !status.running_elsewhere;
    ToldFacts facts;
    facts.state = shown_state(status);
    facts.stopped = stopped_short(status);
    facts.analysis_cut = status.needs_analysis;
    facts.resumable = (status.resumable || status.interrupted) && !status.running_elsewhere;
    facts.running_elsewhere = status.running_elsewhere;
    if (auto done = crawl->file->analysis_done(); done) facts.analysis_done = *done;
    facts.pages = status.progress.crawled;
    facts.errors = status.progress.errors;
    facts.created = status.created;
    if (facts.state == CrawlState::finished) {
      if (auto problem = crawl->file->start_problem(); problem) facts.start_problem = std::move(*problem);
      // The run's end is announced before its handling stores the reason:
      // until then it is read from the pages, whatever their number.
      if (!facts.start_problem && facts.pages > 0) facts.start_problem = found_start_problem(*crawl, facts.pages);
    }
    facts.render = status.render;
    facts.error = status.error;
    status.told = told_state(facts);
    return status;
  };
  co_return co_await on_blocking_pool(blocking(), std::move(snapshot));
}

Awaitable<ServiceResult<CrawlStatus>> Service::crawl_status(std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  co_return co_await job_snapshot(*crawl);
}

Awaitable<ServiceResult<void>> Service::pause_crawl(std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto engine = (*crawl)->current_engine();
  if (!engine || engine->state() != CrawlState::running) {
    if (auto elsewhere = refused_elsewhere(**crawl)) co_return core::fail(std::move(*elsewhere));
    co_return core::fail(ServiceError::conflict(not_running(crawl_id)));
  }
  // Pausing saves the state in the crawl file: store work, so on the pool.
  auto pause = [engine = *engine]() mutable -> ServiceResult<std::monostate> {
    engine.pause();
    return std::monostate{};
  };
  auto paused = co_await on_blocking_pool(blocking(), std::move(pause));
  if (!paused) co_return core::fail(std::move(paused).error());
  co_return ServiceResult<void>{};
}

Awaitable<ServiceResult<void>> Service::stop_crawl(std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  auto engine = (*crawl)->current_engine();
  const CrawlState state = engine ? engine->state() : CrawlState::idle;
  // An analysing crawl stops too: its analysis ends within moments and is
  // run again when the crawl is resumed or analysed.
  if (!is_active(state)) {
    if (auto elsewhere = refused_elsewhere(**crawl)) co_return core::fail(std::move(*elsewhere));
    co_return core::fail(ServiceError::conflict(not_running(crawl_id)));
  }
  engine->stop();
  co_return ServiceResult<void>{};
}

Awaitable<ServiceResult<std::string>> Service::resume_crawl(std::string crawl_id, Caller caller) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  if (caller == Caller::remote) {
    if (auto allowed = check_remote_crawl_file((*crawl)->path); !allowed) co_return core::fail(allowed.error());
  }
  auto engine = (*crawl)->current_engine();
  const CrawlState state = engine ? engine->state() : CrawlState::idle;
  // A stop asked for and not yet done: resuming now would either undo it
  // or meet the run on its way out.
  if (is_active(state) && engine->shared()->control.get() == crawler::CrawlControl::stop) {
    co_return core::fail(ServiceError::conflict("the crawl is still stopping: retry in a moment"));
  }
  if (state == CrawlState::running || state == CrawlState::analysing) {
    co_return core::fail(ServiceError::conflict("crawl '" + crawl_id + "' is already running"));
  }
  if (state == CrawlState::paused) {
    auto resume = [engine = *engine]() mutable -> ServiceResult<std::monostate> {
      engine.resume();
      return std::monostate{};
    };
    auto resumed = co_await on_blocking_pool(blocking(), std::move(resume));
    if (!resumed) co_return core::fail(std::move(resumed).error());
    co_return crawl_id;
  }
  if (auto elsewhere = refused_elsewhere(**crawl)) co_return core::fail(std::move(*elsewhere));
  auto snapshot = co_await job_snapshot(*crawl);
  if (!snapshot) co_return core::fail(std::move(snapshot).error());
  if (!snapshot->resumable && !snapshot->interrupted && snapshot->state == CrawlState::finished) {
    // A start that reached no page is no complete crawl: it failed, and says why.
    if (snapshot->told.outcome == CrawlOutcome::failed && snapshot->told.reason) {
      co_return core::fail(ServiceError::conflict("nothing to resume: " + *snapshot->told.reason));
    }
    co_return core::fail(ServiceError::conflict("the crawl is complete: nothing to resume"));
  }
  auto ran = co_await run_crawl(*crawl, true);
  if (!ran) co_return core::fail(std::move(ran).error());
  co_return crawl_id;
}

Awaitable<ServiceResult<std::filesystem::path>> Service::close_crawl(std::string crawl_id) const {
  // A dormant crawl holds nothing open: it only leaves the registry.
  auto forget = [inner = inner_, crawl_id]() -> ServiceResult<std::optional<std::filesystem::path>> {
    return forget_dormant_crawl(*inner, crawl_id);
  };
  if (auto forgotten = co_await on_blocking_pool(blocking(), std::move(forget)); forgotten && *forgotten) {
    emit(event::CrawlClosed{crawl_id});
    co_return std::move(**forgotten);
  }
  auto found = co_await find_crawl(crawl_id);
  if (!found) co_return core::fail(std::move(found).error());
  std::shared_ptr<OpenCrawl> crawl = std::move(*found);
  if (crawl->busy()) co_return core::fail(ServiceError::conflict(crawl_running_message(crawl_id)));
  if (!unregister_open_crawl(crawl)) co_return core::fail(ServiceError::not_found(crawl_not_open_message(crawl_id)));
  const std::filesystem::path path = crawl->path;
  for (int attempt = 0; attempt < kCloseAttempts; ++attempt) {
    if (attempt > 0) co_await sleep_for(kPollInterval);
    if (crawl.use_count() != 1) continue;
    // The last holder: release the engine and renderer first so that the
    // crawl file's connections close here, with its buffer written out.
    {
      std::lock_guard lock(crawl->engine_mutex);
      crawl->engine.reset();
    }
    std::shared_ptr<RunningRenderer> renderer;
    {
      std::lock_guard lock(crawl->renderer_mutex);
      renderer = std::move(crawl->renderer);
    }
    if (renderer) co_await browser().close_renderer(renderer);
    auto release = [crawl = std::move(crawl)]() mutable -> ServiceResult<std::monostate> {
      close_crawl_files(std::move(crawl));
      return std::monostate{};
    };
    (void)co_await on_blocking_pool(blocking(), std::move(release));
    release_memory_of(crawl_id);  // the crawl's caches go back to the system
    emit(event::CrawlClosed{crawl_id});
    co_return path;
  }
  reinsert_open_crawl(crawl);
  co_return core::fail(ServiceError::conflict("crawl '" + crawl_id + "' is still in use"));
}

Awaitable<ServiceResult<CrawlState>> Service::wait_for_crawl(std::string crawl_id) const {
  auto crawl = co_await find_crawl(crawl_id);
  if (!crawl) co_return core::fail(std::move(crawl).error());
  while ((*crawl)->starting.load()) co_await sleep_for(kPollInterval);
  auto engine = (*crawl)->current_engine();
  if (!engine) {
    auto snapshot = co_await job_snapshot(*crawl);
    if (!snapshot) co_return core::fail(std::move(snapshot).error());
    co_return snapshot->state;
  }
  std::shared_ptr<crawler::CrawlerShared> shared = engine->shared();
  engine.reset();
  auto watcher = shared->state.watch();
  for (;;) {
    const CrawlState state = watcher.get();
    if (state == CrawlState::idle || state == CrawlState::finished || state == CrawlState::failed) co_return state;
    if (!co_await watcher.changed()) co_return CrawlState::failed;
  }
}

}  // namespace quarnel::service
