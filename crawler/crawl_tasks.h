// The tasks of one crawl run, spawned on the crawl's runtime.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "core/async/blocking_pool.h"
#include "core/core_error.h"
#include "core/result.h"
#include "crawler/crawl_store.h"
#include "crawler/crawler_shared.h"
#include "crawler/runtime.h"
#include "crawler/seams.h"

namespace quarnel::crawler {

// Awaits the run, then decides how the crawl ends (failed, finished, or
// through the post-crawl analysis).
Awaitable<void> crawl_task(std::shared_ptr<CrawlerShared> crawler, EngineSeams seams,
                           std::shared_ptr<Runtime> runtime);

// The body of one run: seeds, site facts, sitemaps, then the workers.
Awaitable<core::Result<void, core::CoreError>> run_crawl(std::shared_ptr<CrawlerShared> crawler,
                                                         EngineSeams seams,
                                                         std::shared_ptr<Runtime> runtime);

// Waits for the pages in flight, has the writer store its batch, flushes.
Awaitable<void> pause_flush_task(std::shared_ptr<CrawlerShared> crawler,
                                 std::shared_ptr<Runtime> runtime);

// Asks a background task to end at its next wait.
struct StopSignal {
  std::atomic<bool> stopped{false};
  core::async::Notifier notifier;
  void stop() {
    stopped = true;
    notifier.notify_all();
  }
};

// What the ticker keeps from one tick to the next: when the last tick was
// and the stored-page count then.
struct TickerMark {
  std::chrono::steady_clock::time_point at;
  std::uint64_t crawled = 0;
};

// One tick's change of the smoothed rate: the pages stored since `last`
// over the seconds since it (zero when the clock went back, at least a
// microsecond), halved into the stored rate (taken as it is when that is
// 0); a rate that falls below 0.05 while nothing was stored becomes 0.
// Gives the mark for the next tick.
TickerMark advance_urls_per_sec(CrawlerShared& crawler, TickerMark last,
                                std::chrono::steady_clock::time_point now);

using TickerClock = std::chrono::steady_clock::time_point (*)();

// Four times a second (the tuning's progress interval, the first tick at
// once, late ticks not caught up): the rate, then a Progress event with a
// fresh snapshot. The times are read from `clock`; the waits are the
// runtime's.
Awaitable<void> progress_ticker(std::shared_ptr<CrawlerShared> crawler,
                                std::shared_ptr<Runtime> runtime,
                                std::shared_ptr<StopSignal> stop,
                                TickerClock clock = &std::chrono::steady_clock::now);

Awaitable<void> writer_task(std::shared_ptr<WriterChannel> channel,
                            std::shared_ptr<CrawlerShared> crawler,
                            std::shared_ptr<Runtime> runtime);

// The on-page hooks' crawl-complete step, then optimise; the first error.
// Once `stop` is asked for, the hooks end early and the file is not
// optimised; the analysis is marked done only when it ran whole.
core::Result<void, core::CoreError> post_crawl_step(CrawlerShared& crawler,
                                                    PageHookSeam& hooks, std::stop_token stop = {});

// The message of a task's escaped exception.
std::string exception_text(const std::exception_ptr& e);

// Runs `f` on the runtime's blocking pool; the error is the text
// "worker thread failed: {}".
template <class F>
auto blocking(Runtime& runtime, F f) {
  return core::async::run_blocking(runtime.blocking(), std::move(f));
}

// Runs `f` on the runtime's store lane, after the store jobs given before it.
template <class F>
auto store_job(Runtime& runtime, F f) {
  return core::async::run_blocking(runtime.store_lane(), std::move(f));
}

// A frontier call: made at once when the store answers from memory, else as
// a store job. A call that throws gives "worker thread failed: {}" as a job
// does.
template <class F, class R = std::invoke_result_t<F&>>
Awaitable<core::Result<R, core::async::BlockingError>> frontier_call(Runtime& runtime,
                                                                    const CrawlStore& store,
                                                                    F f) {
  if (store.frontier_in_memory()) {
    try {
      co_return core::Result<R, core::async::BlockingError>(f());
    } catch (const std::exception& e) {
      co_return core::fail(core::async::worker_thread_failed(e.what()));
    }
  }
  co_return co_await store_job(runtime, std::move(f));
}

// The text of a blocking store call's failure: the job's own error, or the
// "worker thread failed: {}" of a job that did not complete; none on success.
template <class T>
std::optional<std::string> failure_text(
    const core::Result<core::Result<T, core::CoreError>, core::async::BlockingError>& outcome) {
  if (!outcome) return outcome.error();
  if (!*outcome) return outcome->error().to_string();
  return std::nullopt;
}

}  // namespace quarnel::crawler
