// The inner state every copy of a Service shares. Each member is guarded on
// its own; no operation holds two of these locks at once, except the settings
// sequence, which takes them in the order declared here (update mutex, the
// settings.lock file, the settings lock, the time mutex) and the schedule
// runs' lock inside it for a copy, and the dormancy mutex, held around the
// registry lock while a crawl is let go or opened again.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/async/notifier.h"
#include "core/async/semaphore.h"
#include "core/fs/record_file.h"
#include "service/crawls/dormant_crawls.h"
#include "service/schedules/background_service.h"
#include "service/schedules/unsaved_runs.h"
#include "service/service.h"
#include "service/runtime/work_gate.h"

namespace quarnel::service {

struct Service::Inner {
  std::filesystem::path data_dir;
  ServiceOptions options;
  std::shared_ptr<crawler::Runtime> runtime;
  bool owns_runtime = false;
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<PluginHost> plugins;
  std::shared_ptr<BrowserSupport> browser;
  core::async::Broadcast<ServiceEvent> events{kServiceEventCapacity};

  std::mutex settings_update_mutex;
  mutable std::shared_mutex settings_mutex;
  Settings settings;
  // The version of settings.json last read or written (settings_stamp).
  std::mutex settings_time_mutex;
  std::optional<core::fs::FileStamp> settings_time;
  // Why settings.json, there at the last refresh, could not be read (the
  // copy in memory is then the last one read); under settings_time_mutex.
  std::optional<std::string> settings_problem;
  // The files of records moved aside as NAME.broken while this service
  // opened, one sentence each; set before the service is shared.
  std::vector<std::string> set_aside_at_open;
  // The same for settings.json moved aside since, by a change or a refresh
  // that met it broken; taken by the front end that tells the user.
  std::mutex set_aside_mutex;
  std::vector<std::string> set_aside_since_open;
  // The version of settings.json last found unreadable and told (under
  // set_aside_mutex): told once for each version.
  std::optional<core::fs::FileStamp> settings_unreadable;

  mutable std::mutex crawls_mutex;
  std::map<std::string, std::shared_ptr<OpenCrawl>> crawls;
  // The crawls let go while idle, by id; under crawls_mutex. An id is in
  // one of the two maps at most.
  std::map<std::string, DormantCrawl> dormant;
  // Taken before crawls_mutex by whoever lets a crawl go or opens a
  // dormant one again, for the whole of it (blocking work, on the pool).
  std::mutex dormancy_mutex;
  std::atomic<std::uint64_t> crawl_uses{0};
  // One task letting go of idle crawls at a time; a request meanwhile
  // makes it look once more.
  std::atomic<bool> resting{false};
  std::atomic<bool> rest_again{false};

  // One preparation of the browser at a time, waiting without a thread.
  core::async::AsyncMutex browser_mutex;
  mutable std::mutex download_mutex;
  std::optional<DownloadStatus> download_status;

  mutable std::mutex mirror_mutex;
  std::vector<MirrorJob> mirror_jobs;
  // The ids of the jobs this process started and has not yet recorded as
  // ended: their records are this process's to change.
  std::set<std::string> own_mirror_jobs;
  // One read-change-write of mirrors.json at a time in this process (the
  // file's lock orders those of other processes), and the version of the
  // file this process last read or wrote.
  mutable std::mutex mirror_save_mutex;
  std::optional<core::fs::FileStamp> mirror_file_stamp;
  mutable std::mutex mirror_handles_mutex;
  std::map<std::string, MirrorJobHandle> mirror_handles;

  struct DirSize {
    std::uint64_t bytes = 0;
    std::chrono::steady_clock::time_point measured;
  };
  std::mutex dir_size_mutex;
  std::optional<DirSize> dir_size;
  struct Sampler;
  std::mutex sampler_mutex;
  std::shared_ptr<Sampler> sampler;

  mutable std::mutex schedule_runs_mutex;
  std::set<std::string> running_schedules;
  // The lock file held for each schedule this process runs, by id, and for
  // each whose run has a record not yet saved: while its lock is held, no
  // process takes the run for one whose process ended.
  std::map<std::string, int> schedule_lock_fds;
  // What settings.json could not take of schedule runs (a full disk), by
  // id: carried by every later save until one succeeds, and shown by the
  // schedule readers meanwhile (schedules/unsaved_runs.h).
  std::map<std::string, UnsavedScheduleRun> unsaved_schedule_runs;

  // Set by cancel_card_build, cleared when a card build or export starts.
  std::atomic<bool> card_cancel_flag{false};
  // Serialises the read-modify-write of test runs by submissions.
  std::mutex recommendation_lock;

  // Set while this process holds the scheduler lock (by the scheduler).
  mutable std::mutex scheduler_mutex;
  std::optional<SchedulerOwner> scheduler_owner;
  int scheduler_lock_fd = -1;  // open while held
  bool scheduler_background = false;
  bool scheduler_yielded = false;

  std::atomic<bool> scheduler_stop{false};
  core::async::Notifier scheduler_stop_signal;

  // The state's own weak handle (weak() and the tasks' handles come from it),
  // and the gate the service's own tasks take their steps through.
  std::weak_ptr<Inner> self;
  std::shared_ptr<WorkGate> work = std::make_shared<WorkGate>();

  // When the last handle goes: closes the gate, waits for the steps under way
  // and stops a runtime of the service's own, which waits for the jobs on its
  // pool. With a runtime handed in, or on one of the runtime's own threads,
  // the gate is only closed: the runtime's owner waits for its work.
  void release();
  ~Inner();
};

// Fills the mirror job registry from mirrors.json while the service opens.
void load_mirror_registry(const Service& service);

}  // namespace quarnel::service
