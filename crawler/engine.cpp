/*
 * Runs the life of one crawl: it starts, pauses, resumes and stops it, and keeps the state, clock,
 * counters and first failure that the workers and the analysis share. A Crawler is a handle on one
 * shared CrawlerShared, which the spawned tasks hold too. Control and state are separate: control
 * tells the workers what to do, state is what callers and the store are told. start() must clear
 * what the last run left before it spawns the crawl task, and a stop only asks, so the state
 * changes later, when the run ends.
 */
#include "crawler/engine.h"

#include <algorithm>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <spdlog/spdlog.h>

#include "core/async/blocking_pool.h"
#include "crawler/crawl_store.h"
#include "crawler/crawl_tasks.h"
#include "crawler/crawler_shared.h"
#include "crawler/runtime.h"

namespace quarnel::crawler {

namespace {
using Clock = std::chrono::steady_clock;

// States in which start() refuses. A paused crawl counts as busy, so it goes on through resume()
// and keeps its counters.
bool is_busy(CrawlState state) {
  return state == CrawlState::running || state == CrawlState::paused ||
         state == CrawlState::analysing;
}
}  // namespace

CrawlerShared::CrawlerShared(std::shared_ptr<CrawlStore> store_, std::shared_ptr<const core::CrawlConfig> config_,
                             SeamsOrError seams_, EngineTuning tuning_)
    : tuning(tuning_),
      store(std::move(store_)),
      config(std::move(config_)),
      seams(std::move(seams_)) {}

// Adds up running time only. A crawl that runs from second 10 to 25, pauses, and runs again from
// 40 to 50 has 15 + 10 = 25 seconds. Repeating a call does no harm: a second non-running state
// finds no open span, and a second running state keeps the first start.
void CrawlerShared::update_elapsed(CrawlState new_state) {
  std::lock_guard lock(timing_mutex);
  const auto now = Clock::now();
  if (new_state != CrawlState::running) {
    if (timing.running_since) {
      if (now > *timing.running_since) timing.elapsed += now - *timing.running_since;
      timing.running_since.reset();
    }
  } else if (!timing.running_since) {
    timing.running_since = now;
  }
}

// A failed save is logged and nothing more: the crawl goes on with the state it holds in memory.
void CrawlerShared::persist_crawl_state(CrawlState state) {
  if (auto saved = store->save_state(state); !saved) {
    spdlog::warn("could not persist crawl state: {}", saved.error().to_string());
  }
}

void CrawlerShared::send_event(CrawlEvent event) { events.send(std::move(event)); }

void CrawlerShared::warn(std::string message) {
  send_event(event::Log{"warn", std::move(message)});
}

void CrawlerShared::info(std::string message) {
  send_event(event::Log{"info", std::move(message)});
}

// Empty for an unspecified cause. The names are literals, so the returned view stays valid for
// good.
std::string_view failure_cause_name(FailureCause cause) {
  switch (cause) {
    case FailureCause::storage: return "storage";
    case FailureCause::file_lost: return "file_lost";
    case FailureCause::worker: return "worker";
    case FailureCause::analysis: return "analysis";
    case FailureCause::unspecified: break;
  }
  return {};
}

// May be called by several tasks of one crawl. Each call is logged and sent as an event, but only
// the first message and cause are kept, as later failures often follow from the first.
void CrawlerShared::fail_crawl(std::string message, Failure why) {
  spdlog::error("crawl failed: {}", message);
  send_event(event::Log{"error", message, why});
  {
    std::lock_guard lock(fatal_error_mutex);
    if (!fatal_error) {
      fatal_error = std::move(message);
      fatal_failure = why;
    }
  }
  // Control must say stop before the stops are fired: a cancelled URL task ends with an exception,
  // and aborted_by_stop takes it for a stop only if control already says so. The other way round,
  // the cancellation could be reported as a worker failure.
  control.set(CrawlControl::stop);
  stops.stop();
  wake.notify_all();
}

std::optional<std::string> CrawlerShared::first_fatal_error() const {
  std::lock_guard lock(fatal_error_mutex);
  return fatal_error;
}

Failure CrawlerShared::first_fatal_failure() const {
  std::lock_guard lock(fatal_error_mutex);
  return fatal_failure;
}

void CrawlerShared::change_state(CrawlState new_state) {
  if (state.get() == new_state) return;
  // The file holds the state before anyone is told of it: a caller that
  // waits for the end and then closes the crawl must find it written.
  persist_crawl_state(new_state);
  const bool changed = state.update([&](CrawlState& s) {
    if (s == new_state) return false;
    s = new_state;
    return true;
  });
  // Another caller made the same change since the check at the top, so the clock and the event are
  // left to that caller.
  if (!changed) return;
  update_elapsed(new_state);
  send_event(event::StateChanged{new_state});
}

// A stop source cannot be taken back once a stop was requested, so each analysis gets a new one.
// Tokens handed out earlier stay tied to the old source.
std::stop_token CrawlerShared::begin_analysis() {
  std::lock_guard lock(analysis_stop_mutex);
  analysis_stop = std::stop_source();
  return analysis_stop.get_token();
}

void CrawlerShared::stop_analysis() {
  std::lock_guard lock(analysis_stop_mutex);
  analysis_stop.request_stop();
}

// Changes the state only while it is still analysing, so an end that was set meanwhile stands.
// Unlike change_state it saves nothing to the store.
void CrawlerShared::end_stopped_analysis() {
  const bool changed = state.update([](CrawlState& s) {
    if (s != CrawlState::analysing) return false;
    s = CrawlState::failed;
    return true;
  });
  if (!changed) return;
  update_elapsed(CrawlState::failed);
  send_event(event::StateChanged{CrawlState::failed});
}

// Returns an owning copy, so the runtime stays alive for the caller even if with_runtime replaces
// it.
std::shared_ptr<Runtime> CrawlerShared::current_runtime() const {
  std::lock_guard lock(runtime_mutex);
  return runtime;
}

// Each group of values is read under its own lock, so the result is no single snapshot: counters
// may move between two reads.
CrawlProgress CrawlerShared::progress() const {
  CrawlProgress p;
  p.crawled = crawled.load();
  // If the store cannot count, the field keeps its default and the rest is still reported.
  if (auto queued = store->queued_count()) p.queued = *queued;
  p.errors = errors.load();
  {
    std::lock_guard lock(urls_per_sec_mutex);
    p.urls_per_sec = urls_per_sec;
  }
  {
    std::lock_guard lock(timing_mutex);
    auto total = timing.elapsed;
    // The open span is added to the copy, not to the stored time, so asking often counts nothing
    // twice: 15 seconds stored and 10 seconds running give 25 each time.
    if (timing.running_since) {
      const auto now = Clock::now();
      if (now > *timing.running_since) total += now - *timing.running_since;
    }
    p.elapsed_secs = std::chrono::duration<double>(total).count();
  }
  p.memory_bytes = resident_memory_bytes();
  p.db_bytes = store->file_size();
  p.active_threads = std::min<std::uint64_t>(busy_workers.load(), config->threads);
  return p;
}

Crawler Crawler::create(std::shared_ptr<CrawlStore> store, core::CrawlConfig config,
                        SeamsOrError seams, EngineTuning tuning) {
  return create(std::move(store), std::make_shared<const core::CrawlConfig>(std::move(config)), std::move(seams),
                tuning);
}

Crawler Crawler::create(std::shared_ptr<CrawlStore> store, std::shared_ptr<const core::CrawlConfig> config,
                        SeamsOrError seams, EngineTuning tuning) {
  auto shared = std::make_shared<CrawlerShared>(std::move(store), std::move(config),
                                                std::move(seams), tuning);
  shared->runtime = Runtime::current();
  return Crawler(std::move(shared));
}

core::Result<Crawler, core::CoreError> Crawler::create_resumed(std::shared_ptr<CrawlStore> store,
                                                               core::CrawlConfig config,
                                                               SeamsOrError seams,
                                                               EngineTuning tuning) {
  return create_resumed(std::move(store), std::make_shared<const core::CrawlConfig>(std::move(config)),
                        std::move(seams), tuning);
}

core::Result<Crawler, core::CoreError> Crawler::create_resumed(std::shared_ptr<CrawlStore> store,
                                                               std::shared_ptr<const core::CrawlConfig> config,
                                                               SeamsOrError seams,
                                                               EngineTuning tuning) {
  // Must succeed before the crawler exists: URLs the earlier run had claimed but not finished
  // would otherwise stay in flight. On failure no Crawler is made.
  if (auto reset = store->reset_in_flight(); !reset) return core::fail(reset.error());
  return create(std::move(store), std::move(config), std::move(seams), tuning);
}

// Takes effect at the next start(); a crawl task already spawned keeps the runtime it was given.
Crawler& Crawler::with_runtime(std::shared_ptr<Runtime> runtime) {
  std::lock_guard lock(shared_->runtime_mutex);
  shared_->runtime = std::move(runtime);
  return *this;
}

CrawlEventReceiver Crawler::subscribe() const { return shared_->events.subscribe(); }

core::Result<void, core::CoreError> Crawler::start() {
  CrawlerShared& s = *shared_;
  // The seams may hold an error text instead. Creation accepts that, and the text comes out here
  // as the reason for refusing.
  const EngineSeams* seams = std::get_if<EngineSeams>(&s.seams);
  if (!seams) {
    return core::fail(core::CoreError::other("crawler not initialised: " +
                                             std::get<std::string>(s.seams)));
  }
  std::shared_ptr<Runtime> runtime;
  {
    std::lock_guard lock(s.runtime_mutex);
    if (!s.runtime) s.runtime = Runtime::current();
    runtime = s.runtime;
  }
  if (!runtime) {
    return core::fail(core::CoreError::other(
        "no asynchronous runtime is available: create the Crawler inside a runtime or give it "
        "one with with_runtime"));
  }
  // Check and change are one update, and it comes before the resets below: a refused start must
  // not clear the counters of a crawl in progress.
  const bool started = s.state.update([](CrawlState& state) {
    if (is_busy(state)) return false;
    state = CrawlState::running;
    return true;
  });
  if (!started) return core::fail(core::CoreError::other("crawl already running"));

  s.crawled = 0;
  s.errors = 0;
  s.active = 0;
  s.admitted = 0;
  // Left true, this would end each worker before its first claim.
  s.max_urls_reached = false;
  {
    std::lock_guard lock(s.depth_counts_mutex);
    s.depth_counts.clear();
  }
  {
    std::lock_guard lock(s.urls_per_sec_mutex);
    s.urls_per_sec = 0;
  }
  {
    std::lock_guard lock(s.fatal_error_mutex);
    s.fatal_error.reset();
  }
  {
    std::lock_guard lock(s.timing_mutex);
    s.timing = {};
  }
  // Both still say stop after a stopped or failed run. They must be reset before the task is
  // spawned, as a worker that reads stop returns at once.
  s.stops.reset();
  s.control.set(CrawlControl::run);
  {
    std::lock_guard lock(s.timing_mutex);
    if (!s.timing.running_since) s.timing.running_since = Clock::now();
  }
  s.persist_crawl_state(CrawlState::running);
  s.send_event(event::StateChanged{CrawlState::running});

  // The strand keeps the task's own steps from running at the same time on several threads. Nobody
  // waits for the task: callers follow it through state and events.
  boost::asio::co_spawn(boost::asio::make_strand(runtime->executor()),
                        crawl_task(shared_, *seams, runtime), boost::asio::detached);
  return {};
}

void Crawler::pause() {
  CrawlerShared& s = *shared_;
  // After stop() the state can still be running for a while, so the state check alone would let a
  // pause replace the stop.
  if (s.control.get() != CrawlControl::run) return;
  const bool paused = s.state.update([](CrawlState& state) {
    if (state != CrawlState::running) return false;
    state = CrawlState::paused;
    return true;
  });
  if (!paused) return;
  // The stops are not fired, so URLs already claimed are carried to their end; workers wait before
  // the next claim.
  s.control.set(CrawlControl::pause);
  s.update_elapsed(CrawlState::paused);
  s.persist_crawl_state(CrawlState::paused);
  s.send_event(event::StateChanged{CrawlState::paused});
  if (std::shared_ptr<Runtime> runtime = s.current_runtime()) {
    boost::asio::co_spawn(boost::asio::make_strand(runtime->executor()),
                          pause_flush_task(shared_, runtime), boost::asio::detached);
  }
}

void Crawler::resume() {
  CrawlerShared& s = *shared_;
  const bool resumed = s.state.update([](CrawlState& state) {
    if (state != CrawlState::paused) return false;
    state = CrawlState::running;
    return true;
  });
  if (!resumed) return;
  // Workers waiting on their control watcher go on from here. Counters and elapsed time are kept,
  // unlike in start().
  s.control.set(CrawlControl::run);
  {
    std::lock_guard lock(s.timing_mutex);
    if (!s.timing.running_since) s.timing.running_since = Clock::now();
  }
  s.persist_crawl_state(CrawlState::running);
  s.send_event(event::StateChanged{CrawlState::running});
}

void Crawler::stop() {
  CrawlerShared& s = *shared_;
  const CrawlState state = s.state.get();
  if (state == CrawlState::analysing) {
    // The analysis ends at its next look at the stop and is run again in
    // full later: waiting for its end could take minutes on a large crawl.
    s.control.set(CrawlControl::stop);
    s.stop_analysis();
    return;
  }
  if (state != CrawlState::running && state != CrawlState::paused) return;
  // Same order as in fail_crawl, for the same reason. The wake-up is for workers idling on an
  // empty frontier, which would otherwise sleep out their wait.
  s.control.set(CrawlControl::stop);
  s.stops.stop();
  s.wake.notify_all();
}

CrawlState Crawler::state() const { return shared_->state.get(); }

CrawlProgress Crawler::progress() const { return shared_->progress(); }

// Goes through change_state, so the new state is also saved, timed and announced, and setting the
// current state again does nothing.
void Crawler::set_state(CrawlState state) { shared_->change_state(state); }

}  // namespace quarnel::crawler
