/*
 * Gathers the service's figures on demand and runs the polling loop that feeds the desktop window.
 * system_status() samples processor time, memory, the data folder's size and a snapshot of the
 * open crawls. system_status_task() calls it every eighth pass, and on each pass compares the
 * shown crawl's status with the stored state, turning differences into window messages, notices
 * and finished jobs. The processor sampler and the size cache sit in the service's inner state,
 * each behind its own mutex, and all callers share them. No lock is held across a co_await.
 */
#include "service/status/system_status.h"

#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "core/memory/free_memory.h"
#include "service/runtime/blocking.h"
#include "service/service.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace fs = std::filesystem;
using SteadyClock = std::chrono::steady_clock;

// Processor time of this process between two samples.
struct Service::Inner::Sampler {
  // Empty until a first reading succeeds; with no earlier sample to subtract, that call leaves
  // process_cpu at 0.
  std::optional<std::pair<SteadyClock::time_point, double>> last;  // wall time, processor seconds
};

namespace {

constexpr auto kSizeCacheAge = std::chrono::seconds(10);
// The pass counts in the task build on this: 4 passes are about one second, 8 about two, 40 about
// ten, plus the time the passes themselves take.
constexpr auto kPassInterval = std::chrono::milliseconds(250);

// Adds the user and system time used since the process started, so a load comes only from the
// difference of two readings. A file that can't be read gives empty text and so nullopt.
std::optional<double> process_cpu_seconds() {
  std::ifstream in("/proc/self/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name, which is in parentheses and may hold spaces.
  const auto close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  // Skips the parenthesis and the space after it: for `12 (a b) S 1` the text begins at `S`, which
  // is field 3.
  std::istringstream fields(text.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  // The kernel counts in clock ticks: 250 ticks at 100 per second are 2.5 seconds.
  const long ticks = sysconf(_SC_CLK_TCK);
  if (ticks <= 0) return std::nullopt;
  return double(utime + stime) / double(ticks);
}

// Suspends the coroutine and not its thread, so other work on the executor goes on meanwhile.
boost::asio::awaitable<void> sleep_for(SteadyClock::duration d) {
  boost::asio::steady_timer timer(co_await boost::asio::this_coro::executor, d);
  co_await timer.async_wait(boost::asio::use_awaitable);
}

// Paused counts as active here, though system_status() leaves it out of active_crawls.
bool is_active(CrawlState s) { return s == CrawlState::running || s == CrawlState::paused || s == CrawlState::analysing; }

// The crawl's failure as an error a front end words by its reason; the
// engine's sentence stays its message.
ServiceError crawl_failure_error(const std::string& message, const crawler::Failure& failure) {
  using C = crawler::FailureCause;
  // Worker, analysis and unspecified failures keep this Internal kind; storage and lost-file
  // failures replace it.
  ServiceError error(ServiceErrorKind::Internal, message);
  error.system_error = failure.system;
  switch (failure.cause) {
    case C::storage:
      error.kind = ServiceErrorKind::Storage;
      error.reason = ServiceErrorReason::crawl_storage_failed;
      break;
    case C::file_lost:
      error.kind = ServiceErrorKind::Io;
      error.reason = ServiceErrorReason::crawl_file_lost;
      break;
    case C::worker: error.reason = ServiceErrorReason::crawl_worker_failed; break;
    case C::analysis: error.reason = ServiceErrorReason::crawl_analysis_failed; break;
    case C::unspecified: break;
  }
  return error;
}

}  // namespace

// Each round takes one folder off the stack and pushes the subfolders it finds. A root that does
// not exist gives 0.
std::uint64_t folder_size(const fs::path& root) {
  std::uint64_t total = 0;
  std::vector<fs::path> folders{root};
  while (!folders.empty()) {
    const fs::path folder = std::move(folders.back());
    folders.pop_back();
    std::error_code ec;
    // Opening and stepping share `ec`: an error in either ends this folder only, and what was
    // summed so far stays.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code entry_error;
      // Asks for the entry's own type. Following links here would walk a linked folder as if it
      // lay below the root, and a link to a parent would count the same files again.
      const fs::file_status status = it->symlink_status(entry_error);
      if (entry_error) continue;
      if (fs::is_directory(status)) {
        folders.push_back(it->path());
      } else if (fs::is_symlink(status)) {
        // Never followed: the link counts with its own size.
        struct stat st{};
        // A link's size is the length of the path it holds: one to `../big` adds 6 bytes, whatever
        // lies behind it.
        if (::lstat(it->path().c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_size);
      } else {
        const auto size = it->file_size(entry_error);
        if (!entry_error) total += size;
      }
    }
  }
  return total;
}

Awaitable<SystemStatus> Service::system_status() const {
  SystemStatus status;
  {
    std::lock_guard lock(inner_->sampler_mutex);
    // Made on first use under the lock, so two first calls cannot each make one.
    if (!inner_->sampler) inner_->sampler = std::make_shared<Inner::Sampler>();
    const auto now = SteadyClock::now();
    if (auto cpu = process_cpu_seconds()) {
      if (inner_->sampler->last) {
        const double wall = std::chrono::duration<double>(now - inner_->sampler->last->first).count();
        // Percent of one processor: 3 processor seconds over 2 seconds of wall time give 150, so
        // several busy threads can pass 100. The period is the time since the last sample by any
        // caller.
        if (wall > 0) status.process_cpu = static_cast<float>((*cpu - inner_->sampler->last->second) / wall * 100);
      }
      inner_->sampler->last = {now, *cpu};
    }
    status.process_memory = core::resident_memory_bytes();
    struct sysinfo info{};
    if (::sysinfo(&info) == 0) status.total_memory = std::uint64_t(info.totalram) * info.mem_unit;
  }
  // Copied out so that the lock is free before the walk is awaited. Two calls that both find the
  // cache stale each measure the folder, and the later one to finish sets the cache.
  std::optional<std::uint64_t> cached;
  {
    std::lock_guard lock(inner_->dir_size_mutex);
    if (inner_->dir_size && SteadyClock::now() - inner_->dir_size->measured < kSizeCacheAge) {
      cached = inner_->dir_size->bytes;
    }
  }
  if (cached) {
    status.data_dir_size = *cached;
  } else {
    auto measure = [dir = data_dir()]() -> ServiceResult<std::uint64_t> { return folder_size(dir); };
    auto size = co_await on_blocking_pool(blocking(), std::move(measure));
    status.data_dir_size = size ? *size : 0;
    std::lock_guard lock(inner_->dir_size_mutex);
    // The age counts from the end of the walk, so a slow walk does not use up its own cache time.
    inner_->dir_size = Inner::DirSize{status.data_dir_size, SteadyClock::now()};
  }
  for (const auto& crawl : open_crawls()) {
    auto snapshot = co_await job_snapshot(crawl);
    // A crawl without a readable snapshot is left out, also from open_crawls, which is the length
    // of this list.
    if (!snapshot) continue;
    status.jobs.push_back({snapshot->crawl_id, snapshot->progress, snapshot->state});
  }
  status.open_crawls = status.jobs.size();
  for (const JobSummary& job : status.jobs) {
    // One crawl running at 5 URLs a second, one analysing and one paused give 3 open, 2 active and
    // a speed of 5.
    if (job.state == CrawlState::running || job.state == CrawlState::analysing) ++status.active_crawls;
    if (job.state == CrawlState::running) status.urls_per_second += job.progress.urls_per_sec;
  }
  for (const MirrorJob& job : mirror_jobs()) status.running_downloads += job.status == MirrorJobStatus::running;
  status.data_dir = data_dir();
  co_return status;
}

// Both parameters are taken by value because the coroutine's frame outlives the call that starts
// it. The backend is held weakly between passes, so the loop ends at the first pass that finds it
// gone.
boost::asio::awaitable<void> system_status_task(Service service, std::weak_ptr<DesktopBackendState> weak_backend) {
  for (std::uint64_t pass = 0;; ++pass) {
    auto backend = weak_backend.lock();
    if (!backend) co_return;
    const auto started = SteadyClock::now();
    std::optional<std::string> shown;
    {
      std::lock_guard lock(backend->mutex);
      shown = backend->shown_crawl;
    }
    if (shown) {
      auto status = co_await service.crawl_status(*shown);
      if (!status) {
        // Limited to every fortieth pass, or a crawl that stays unreadable would write a line
        // several times a second.
        if (pass % 40 == 0) std::fprintf(stderr, "quarnel: crawl status: %s\n", status.error().message.c_str());
      } else {
        CrawlState previous = CrawlState::idle;
        bool was_stopped = false;
        CrawlOutcome was_told = CrawlOutcome::idle;
        bool was_analysed = false;
        const CrawlState shown_as = shown_state(*status);
        const bool stopped = stopped_short(*status);
        const CrawlProgress progress = shown_progress(*status);
        bool still_shown = false;
        {
          // The window may have moved to another crawl (or none) while the
          // status was read; then this answer is no longer the shown crawl's.
          // Checked and written under one hold, so a change of crawl either
          // comes after the write or keeps it out.
          std::lock_guard lock(backend->mutex);
          still_shown = backend->shown_crawl == shown;
          if (still_shown) {
            // Taken inside the backend's lock; code that needs both must keep this order, or two
            // threads can block each other.
            std::lock_guard state_lock(backend->crawl_state.mutex);
            // The old values must be read before the writes below; the comparison after the locks
            // needs them.
            previous = backend->crawl_state.state;
            was_stopped = backend->crawl_state.stopped;
            was_told = backend->crawl_state.told.outcome;
            was_analysed = backend->crawl_state.told.analysis_done;
            backend->crawl_state.state = shown_as;
            backend->crawl_state.stopped = stopped;
            backend->crawl_state.told = status->told;
            backend->crawl_state.progress = progress;
            // The fallback is the process figure that an earlier pass saved under the same backend
            // mutex.
            backend->crawl_state.memory_bytes =
                progress.memory_bytes ? progress.memory_bytes : backend->process_memory;
          }
        }
        if (still_shown) {
          // A paused crawl that is stopped keeps its state byte: the window
          // hears of it as a state change all the same.
          // So does an analysis end read after the state that ended it.
          const bool changed = previous != shown_as || was_stopped != stopped || was_told != status->told.outcome ||
                               was_analysed != status->told.analysis_done;
          // Called with neither lock held, so the callback may take them itself.
          if (backend->send_to_window) {
            if (changed) backend->send_to_window(window_message::State{shown_as});
            // Sent on each pass while the crawl works, and once more with a change, so the last
            // figures arrive when it ends.
            if (changed || (is_active(shown_as) && !stopped)) {
              backend->send_to_window(window_message::Progress{progress});
            }
          }
          // Only the step into failed makes a notice; later passes find failed already stored.
          if (status->state == CrawlState::failed && previous != CrawlState::failed && status->error) {
            backend->notices.push_record(NoticeKind::crawl_failed, status->crawl_id,
                                         crawl_failure_error(*status->error, status->failure));
          }
          // A start that reached no page, or a rendered crawl whose pages
          // the browser never loaded, did not finish well.
          // A stop, during the analysis too, is the user's own: no notice.
          const CrawlOutcome told = status->told.outcome;
          // Needs an active state before it, so a crawl first seen when already finished queues
          // nothing, and an ended one is queued once.
          if (is_active(previous) && (told == CrawlOutcome::finished || told == CrawlOutcome::failed)) {
            backend->finished_jobs.push_bounded(finished::Crawl{status->told.pages, status->told.ok()});
          }
        }
      }
    }
    if (pass % 8 == 0) {
      SystemStatus system = co_await service.system_status();
      std::lock_guard lock(backend->mutex);
      backend->process_memory = system.process_memory;
    }
    {
      // Fetched before locking, so the mutex is held just for the move.
      std::vector<MirrorJob> downloads = service.mirror_jobs();
      std::lock_guard lock(backend->mutex);
      backend->download_list = std::move(downloads);
    }
    if (pass % 4 == 0 && backend->sync_schedules) backend->sync_schedules();
    bool refresh = false;
    {
      std::lock_guard lock(backend->browser.mutex);
      const auto& cache = backend->browser;
      const auto age = cache.refreshed ? SteadyClock::now() - *cache.refreshed : SteadyClock::duration::max();
      // The order matters: `status->installing` is reached only once a status exists. During an
      // install, 400 ms means about every second pass.
      refresh = !cache.status || !cache.refreshed || age >= std::chrono::seconds(5) ||
                (cache.status->installing && age >= std::chrono::milliseconds(400));
    }
    if (refresh) {
      BrowserStatus fresh = service.chromium_status();
      std::lock_guard lock(backend->browser.mutex);
      backend->browser.status = std::move(fresh);
      backend->browser.refreshed = SteadyClock::now();
    }
    // Time suspended in the awaits counts too, so a busy blocking pool can also cause this
    // message.
    const auto took = SteadyClock::now() - started;
    if (took > std::chrono::seconds(3)) {
      std::fprintf(stderr, "quarnel: status poll took %.3fs\n", std::chrono::duration<double>(took).count());
    }
    // Must come before the sleep, or this reference would keep the backend alive through it after
    // its owner let go.
    backend.reset();
    co_await sleep_for(kPassInterval);
  }
}

}  // namespace quarnel::service
