#include <spdlog/spdlog.h>

#include <boost/asio/this_coro.hpp>

#include <chrono>
#include <mutex>
#include <string>

#include "crawler/analysis_testing.h"
#include "crawler/crawl_store.h"
#include "crawler/crawl_tasks.h"
#include "crawler/deferred_index_build.h"
#include "crawler/engine.h"
#include "store/crawl_file.h"
#include "store/crawl_reader.h"

namespace quarnel::crawler {

namespace {

// The time of each step after the crawl, logged at info level as the step
// ends (a new progress label begins it): where a large crawl's wait after
// its last page goes.
class StepTimes {
 public:
  using Clock = std::chrono::steady_clock;

  StepTimes() : began_(Clock::now()), step_began_(began_) { spdlog::info("after-crawl: steps begin"); }

  void reached(std::string_view label) {
    std::lock_guard lock(mutex_);
    if (label == step_) return;
    end_step();
    step_ = std::string(label);
  }

  // The last step and the whole.
  void finish() {
    std::lock_guard lock(mutex_);
    end_step();
    spdlog::info("after-crawl: {:.3f} s in all", seconds_since(began_));
  }

 private:
  static double seconds_since(Clock::time_point from) {
    return std::chrono::duration<double>(Clock::now() - from).count();
  }

  void end_step() {
    if (!step_.empty()) spdlog::info("after-crawl step {}: {:.3f} s", step_, seconds_since(step_began_));
    step_began_ = Clock::now();
  }

  std::mutex mutex_;
  const Clock::time_point began_;
  Clock::time_point step_began_;
  std::string step_;
};

std::mutex g_hold_mutex;
std::function<void(std::stop_token)> g_analysis_hold;

void hold_analysis(const std::stop_token& stop) {
  std::function<void(std::stop_token)> hold;
  {
    std::lock_guard lock(g_hold_mutex);
    hold = g_analysis_hold;
  }
  if (hold) hold(stop);
}

}  // namespace

void set_analysis_hold_for_testing(std::function<void(std::stop_token)> hold) {
  std::lock_guard lock(g_hold_mutex);
  g_analysis_hold = std::move(hold);
}

core::Result<void, core::CoreError> post_crawl_step(CrawlerShared& crawler,
                                                    PageHookSeam& hooks, std::stop_token stop) {
  CrawlerShared* shared = &crawler;
  auto steps = std::make_shared<StepTimes>();
  AnalysisProgressFn progress = [shared, steps](std::string_view phase, float percent) {
    steps->reached(phase);
    shared->send_event(event::AnalysisProgress{std::string(phase), percent});
  };
  // The indexes the crawl left unbuilt go up on their own thread while the
  // analysis reads: its reads scan tables or look URLs up in `urls`, and its
  // first write waits for them on the writer lock. The findings' URL index
  // waits for the findings.
  std::future<StoreCall<void>> indexes = build_deferred_indexes_aside(*crawler.store, false);
  hold_analysis(stop);
  auto done = hooks.on_crawl_complete(crawler.store->as_reader(), *crawler.store, *crawler.config, progress, stop);
  // What is left: the indexes and the file's optimisation.
  steps->reached("indexes");
  // A failed build is tried again, and reported, below.
  if (indexes.valid()) (void)indexes.get();
  // Records the analysis could not read were passed over: the crawl's log
  // names them.
  if (store::CrawlFile* file = crawler.store->as_reader().stored_file()) {
    for (const store::DamagedRecord& damaged : file->damaged_records()) {
      crawler.warn(store::damaged_record_warning(damaged));
    }
  }
  // After the last findings write, failed or not: whatever is still missing.
  auto built = crawler.store->build_deferred_indexes(true);
  if (!done) return done;
  // The figures are all written: they are no longer pending.
  if (auto marked = crawler.store->save_analysis_done(); !marked) return marked;
  if (!built) return core::fail(std::move(built).error());
  // A stop that came as the analysis ended leaves the file unoptimised.
  if (stop.stop_requested()) return {};
  auto optimized = crawler.store->optimize();
  steps->finish();
  return optimized;
}

namespace {

// Why the crawl file's path no longer names the file the crawl wrote (moved
// away, deleted or replaced under it), or none. What cannot be checked passes.
Awaitable<std::optional<std::string>> lost_file(std::shared_ptr<CrawlerShared> crawler,
                                                std::shared_ptr<Runtime> runtime) {
  std::shared_ptr<CrawlStore> store = crawler->store;
  auto job = [store] { return store->check_path(); };
  auto outcome = co_await blocking(*runtime, std::move(job));
  if (outcome && !*outcome) co_return outcome->error().message;
  co_return std::nullopt;
}

// Runs the post-crawl step on the blocking pool; the error text, if any.
Awaitable<std::optional<std::string>> analyse(std::shared_ptr<CrawlerShared> crawler,
                                              std::shared_ptr<PageHookSeam> hooks,
                                              std::shared_ptr<Runtime> runtime, std::stop_token stop) {
  auto job = [crawler, hooks, stop] { return post_crawl_step(*crawler, *hooks, stop); };
  auto outcome = co_await blocking(*runtime, std::move(job));
  co_return failure_text(outcome);
}

// What the run's fetches leave for later runs is kept before the run's end
// is told (fetch_seam.h).
Awaitable<void> end_fetching(std::shared_ptr<FetchSeam> fetch, std::shared_ptr<Runtime> runtime) {
  if (!fetch) co_return;
  auto job = [fetch] {
    fetch->fetches_ended();
    return core::Result<void, core::CoreError>{};
  };
  (void)co_await blocking(*runtime, std::move(job));
}

// The owner's last steps, before the file reads finished.
Awaitable<void> end_steps(std::shared_ptr<PageHookSeam> hooks, std::shared_ptr<Runtime> runtime) {
  auto job = [hooks] {
    hooks->before_finished();
    return core::Result<void, core::CoreError>{};
  };
  (void)co_await blocking(*runtime, std::move(job));
}

constexpr const char* kStoppedAnalysisNotice =
    "post-crawl analysis stopped: it runs again when the crawl is resumed or analysed";

}  // namespace

Awaitable<void> crawl_task(std::shared_ptr<CrawlerShared> crawler, EngineSeams seams,
                           std::shared_ptr<Runtime> runtime) {
  auto run = co_await run_crawl(crawler, seams, runtime);
  co_await end_fetching(seams.fetch, runtime);
  if (!run) {
    const core::CoreErrorKind kind = run.error().kind;
    const bool stored = kind == core::CoreErrorKind::storage || kind == core::CoreErrorKind::io;
    crawler->send_event(event::Log{"error", run.error().to_string(),
                                   Failure{stored ? FailureCause::storage : FailureCause::worker, run.error().system_error}});
    crawler->change_state(CrawlState::failed);
    co_return;
  }
  // Pages stored into a file that no name leads to are lost to whoever
  // looks: the crawl fails with the reason, before any analysis.
  if (auto lost = co_await lost_file(crawler, runtime)) crawler->fail_crawl(*lost, Failure{FailureCause::file_lost});
  if (crawler->first_fatal_error()) {
    crawler->change_state(CrawlState::failed);
    co_return;
  }
  if (crawler->control.get() == CrawlControl::stop) {
    crawler->change_state(CrawlState::finished);
    co_return;
  }
  crawler->change_state(CrawlState::analysing);
  const std::stop_token stop = crawler->begin_analysis();
  // A stop that came as the run ended, before the state said analysing.
  if (crawler->control.get() == CrawlControl::stop) crawler->stop_analysis();
  const std::optional<std::string> error = co_await analyse(crawler, seams.page_hooks, runtime, stop);
  if (error && stop.stop_requested()) {
    crawler->info(kStoppedAnalysisNotice);
    crawler->end_stopped_analysis();
    co_return;
  }
  if (error) {
    crawler->send_event(event::Log{"error", "post-crawl analysis failed: " + *error, Failure{FailureCause::analysis}});
  }
  // Moved or deleted while the analysis ran: the reason comes last, as the crawl's error.
  const std::optional<std::string> lost = co_await lost_file(crawler, runtime);
  if (lost) crawler->send_event(event::Log{"error", *lost, Failure{FailureCause::file_lost}});
  if (!error && !lost) co_await end_steps(seams.page_hooks, runtime);
  crawler->change_state(error || lost ? CrawlState::failed : CrawlState::finished);
}

Awaitable<core::Result<void, core::CoreError>> run_analysis(Crawler handle) {
  std::shared_ptr<CrawlerShared> crawler = handle.shared();
  const EngineSeams* seams = std::get_if<EngineSeams>(&crawler->seams);
  if (!seams) {
    co_return core::fail(core::CoreError::other(
        "crawler not initialised: " + std::get<std::string>(crawler->seams)));
  }
  std::shared_ptr<Runtime> runtime = crawler->current_runtime();
  if (!runtime) runtime = Runtime::current();
  if (!runtime) co_return core::fail(core::CoreError::other("no asynchronous runtime is available"));
  // The busy test and the move to analysing are one step, so two callers
  // cannot both start an analysis.
  const bool started = crawler->state.update([](CrawlState& state) {
    if (state == CrawlState::running || state == CrawlState::paused ||
        state == CrawlState::analysing) {
      return false;
    }
    state = CrawlState::analysing;
    return true;
  });
  if (!started) co_return core::fail(core::CoreError::other("crawl is running"));
  const std::stop_token stop = crawler->begin_analysis();
  crawler->update_elapsed(CrawlState::analysing);
  crawler->persist_crawl_state(CrawlState::analysing);
  crawler->send_event(event::StateChanged{CrawlState::analysing});
  // A file moved away, deleted or replaced is not analysed: the analysis
  // would read and write what no name leads to.
  std::optional<std::string> lost = co_await lost_file(crawler, runtime);
  std::optional<std::string> error;
  if (!lost) error = co_await analyse(crawler, seams->page_hooks, runtime, stop);
  if (error && stop.stop_requested()) {
    crawler->info(kStoppedAnalysisNotice);
    crawler->end_stopped_analysis();
    co_return core::fail(core::CoreError::other(kStoppedAnalysisNotice));
  }
  if (error) {
    crawler->send_event(event::Log{"error", "post-crawl analysis failed: " + *error, Failure{FailureCause::analysis}});
  }
  if (!lost) lost = co_await lost_file(crawler, runtime);
  if (lost) crawler->send_event(event::Log{"error", *lost, Failure{FailureCause::file_lost}});
  if (error || lost) {
    handle.set_state(CrawlState::failed);
    co_return core::fail(core::CoreError::other(lost ? *lost : *error));
  }
  co_await end_steps(seams->page_hooks, runtime);
  handle.set_state(CrawlState::finished);
  co_return core::Result<void, core::CoreError>{};
}

}  // namespace quarnel::crawler
