// The schedule operations over settings.json, the running set, the
// scheduler's owner lock and its stop flag.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "core/json/record_changes.h"
#include "core/log.h"
#include "core/text/unicode.h"
#include "service/crawls/crawl_limits.h"
#include "service/data_dir/atomic_file.h"
#include "service/data_dir/data_dir.h"
#include "core/os_random.h"
#include "service/service.h"
#include "service/schedules/schedule_lock.h"
#include "service/schedules/unsaved_runs.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace {

ServiceError no_schedule(const std::string& id) {
  return ServiceError::not_found("schedule '" + id + "' does not exist");
}

Schedule* first_with_id(Settings& settings, const std::string& id) {
  for (Schedule& s : settings.schedules) {
    if (s.id == id) return &s;
  }
  return nullptr;
}

void mark_save_failed(Service::Inner& inner, const std::string& id) {
  std::lock_guard lock(inner.schedule_runs_mutex);
  if (auto found = inner.unsaved_schedule_runs.find(id); found != inner.unsaved_schedule_runs.end()) {
    found->second.save_failed = true;
  }
}

void apply_run(const UnsavedScheduleRun& run, Schedule& schedule) {
  if (run.last_run) schedule.last_run = *run.last_run;
  if (run.last_result) schedule.last_result = *run.last_result;
  if (run.baseline_crawl) {
    schedule.baseline_crawl = *run.baseline_crawl;
    schedule.baseline_created_at = run.baseline_created_at;
  }
}

}  // namespace

UnsavedScheduleRuns carry_unsaved_schedule_runs(Service::Inner& inner, Settings& record) {
  UnsavedScheduleRuns carried;
  {
    std::lock_guard lock(inner.schedule_runs_mutex);
    carried = inner.unsaved_schedule_runs;
  }
  // A schedule removed meanwhile takes its record with it.
  for (const auto& [id, run] : carried) {
    if (Schedule* stored = first_with_id(record, id)) apply_run(run, *stored);
  }
  return carried;
}

void forget_saved_schedule_runs(Service::Inner& inner, const UnsavedScheduleRuns& carried) {
  if (carried.empty()) return;
  std::vector<std::string> written;
  {
    std::lock_guard lock(inner.schedule_runs_mutex);
    for (const auto& [id, run] : carried) {
      auto found = inner.unsaved_schedule_runs.find(id);
      if (found == inner.unsaved_schedule_runs.end() || !(found->second == run)) continue;
      if (run.save_failed) written.push_back(id);
      inner.unsaved_schedule_runs.erase(found);
      if (inner.running_schedules.count(id)) continue;
      if (auto fd = inner.schedule_lock_fds.find(id); fd != inner.schedule_lock_fds.end()) {
        ::close(fd->second);
        inner.schedule_lock_fds.erase(fd);
      }
    }
  }
  for (const std::string& id : written) {
    core::module_log("quarnel::service")->info("schedule {}: its last run is recorded now, after a failed save", id);
  }
}

void show_unsaved_schedule_run(const Service::Inner& inner, Schedule& schedule) {
  std::lock_guard lock(inner.schedule_runs_mutex);
  if (auto found = inner.unsaved_schedule_runs.find(schedule.id); found != inner.unsaved_schedule_runs.end()) {
    apply_run(found->second, schedule);
  }
}

ServiceResult<Schedule> Service::find_schedule(const std::string& id_or_name) const {
  std::optional<Schedule> by_id;
  std::vector<Schedule> named;
  for (Schedule& s : list_schedules()) {
    if (s.id == id_or_name) {
      by_id = std::move(s);
    } else if (s.name == id_or_name) {
      named.push_back(std::move(s));
    }
  }
  // A text that is one schedule's id and another's name (stored before
  // such a name was refused) could mean either.
  if (by_id && !named.empty()) {
    return core::fail(ServiceError::invalid_input("'" + id_or_name + "' is the id of schedule '" + by_id->name +
                                                  "' and the name of another: give the other's id"));
  }
  if (by_id) return std::move(*by_id);
  // Names are not unique: a name is taken only where it names one schedule.
  if (named.size() == 1) return std::move(named.front());
  if (named.empty()) return core::fail(no_schedule(id_or_name));
  return core::fail(ServiceError::invalid_input(std::to_string(named.size()) + " schedules are named '" +
                                                id_or_name + "': give its id"));
}

std::vector<Schedule> Service::list_schedules() const {
  std::vector<Schedule> schedules;
  {
    std::shared_lock lock(inner_->settings_mutex);
    schedules = inner_->settings.schedules;
  }
  for (Schedule& s : schedules) show_unsaved_schedule_run(*inner_, s);
  return schedules;
}

ServiceResult<Schedule> Service::get_schedule(const std::string& id) const {
  std::optional<Schedule> found;
  {
    std::shared_lock lock(inner_->settings_mutex);
    for (const Schedule& s : inner_->settings.schedules) {
      if (s.id == id) {
        found = s;
        break;
      }
    }
  }
  if (!found) return core::fail(no_schedule(id));
  show_unsaved_schedule_run(*inner_, *found);
  return std::move(*found);
}

namespace {

// Whether a crawl schedule's profile is read and checked again.
enum class ProfileCheck : bool { skip, run };

// A schedule as add_schedule and edit_schedule store it, checked as both check it.
ServiceResult<Schedule> checked_schedule(const Service& service, Schedule given,
                                         ProfileCheck profile_check = ProfileCheck::run) {
  auto checked = schedule_to_store(std::move(given));
  if (!checked) return core::fail(std::move(checked).error());
  Schedule schedule = std::move(*checked);
  if (core::text::trim_white_space(schedule.name).empty()) {
    return core::fail(ServiceError::invalid_input("schedule name is empty"));
  }
  const auto* crawl = std::get_if<CrawlAction>(&schedule.action);
  if (crawl && !crawl->config && profile_check == ProfileCheck::run) {
    // The profile its runs start from, the default one when it names none.
    const std::optional<std::string> profile_name =
        crawl->profile ? crawl->profile : service.settings().default_profile;
    if (!profile_name) return core::fail(ServiceError::invalid_input("a crawl schedule needs a profile or a config"));
    auto profile = service.load_profile(*profile_name);
    if (!profile) return core::fail(std::move(profile).error());
    if (auto refused = refuse_crawl_limits(*profile)) return core::fail(ServiceError::invalid_input(refused->message));
    if (!names_start_url(*profile)) {
      return core::fail(ServiceError::invalid_input("profile '" + *profile_name + "' names no start URL: " +
                                                    std::string(kNoStartUrlMessage)));
    }
    // Read as a stored schedule's configuration is: a profile saved before
    // the typed rule held may still name a start URL it refuses.
    if (auto refused = refuse_stored_crawl(*profile)) {
      return core::fail(ServiceError::invalid_input("profile '" + *profile_name + "': " + *refused));
    }
  }
  QUARNEL_TRY_SERVICE(check_schedule_writable(schedule));
  return schedule;
}

// A schedule is found by its name as by its id: a name that is another
// schedule's id would find that one.
ServiceResult<void> refuse_name_of_an_id(const Settings& settings, const Schedule& schedule) {
  for (const Schedule& other : settings.schedules) {
    if (other.id != schedule.id && other.id == schedule.name) {
      return core::fail(ServiceError::invalid_input("schedule name '" + schedule.name + "' is the id of schedule '" +
                                                    other.name + "': choose another name"));
    }
  }
  return {};
}

}  // namespace

ServiceResult<Schedule> Service::add_schedule(Schedule given) const {
  auto checked = checked_schedule(*this, std::move(given));
  if (!checked) return core::fail(std::move(checked).error());
  Schedule schedule = std::move(*checked);
  // A schedule added is a new one; a stored one changes by edit_schedule.
  schedule.id = core::random_uuid_hex().substr(0, 10);
  schedule.created_at = clock().now();
  auto saved = transact_settings([&](Settings& s) -> ServiceResult<void> {
    QUARNEL_TRY_SERVICE(refuse_name_of_an_id(s, schedule));
    s.schedules.push_back(schedule);
    return {};
  });
  if (!saved) return core::fail(std::move(saved).error());
  return schedule;
}

ServiceResult<Schedule> Service::edit_schedule(const Schedule& base, Schedule changed) const {
  auto checked = checked_schedule(*this, std::move(changed));
  if (!checked) return core::fail(std::move(checked).error());
  Schedule edited;
  auto saved = transact_settings([&](Settings& s) -> ServiceResult<void> {
    Schedule* stored = first_with_id(s, base.id);
    if (!stored) return core::fail(no_schedule(base.id));
    Schedule merged = *stored;
    if (!core::json::take_record_changes(merged, base, *checked)) {
      return core::fail(ServiceError::invalid_input("schedule '" + base.id + "' cannot be stored as edited"));
    }
    // What another program changed in it meanwhile came along: the whole
    // is checked again.
    if (!(merged == *checked)) {
      // The profile is read again only where the action it was checked
      // for changed: a profile file is not read under the settings lock
      // for a change that cannot make it another.
      const ProfileCheck profile = merged.action == checked->action ? ProfileCheck::skip : ProfileCheck::run;
      auto again = checked_schedule(*this, std::move(merged), profile);
      if (!again) return core::fail(std::move(again).error());
      merged = std::move(*again);
    }
    QUARNEL_TRY_SERVICE(refuse_name_of_an_id(s, merged));
    *stored = merged;
    edited = std::move(merged);
    return {};
  });
  if (!saved) return core::fail(std::move(saved).error());
  return edited;
}

ServiceResult<void> Service::remove_schedule(const std::string& id) const {
  auto saved = transact_settings([&](Settings& s) -> ServiceResult<void> {
    const auto removed = std::erase_if(s.schedules, [&](const Schedule& x) { return x.id == id; });
    if (removed == 0) return core::fail(no_schedule(id));
    return {};
  });
  if (!saved) return core::fail(std::move(saved).error());
  return {};
}

ServiceResult<Schedule> Service::set_schedule_enabled(const std::string& id, bool enabled) const {
  Schedule copy;
  auto saved = transact_settings([&](Settings& s) -> ServiceResult<void> {
    Schedule* stored = first_with_id(s, id);
    if (!stored) return core::fail(no_schedule(id));
    stored->enabled = enabled;
    copy = *stored;
    return {};
  });
  if (!saved) return core::fail(std::move(saved).error());
  return copy;
}

void Service::set_schedule_baseline(const std::string& id, const std::string& crawl_id,
                                    std::optional<std::string> created_at) const {
  {
    std::lock_guard lock(inner_->schedule_runs_mutex);
    UnsavedScheduleRun& run = inner_->unsaved_schedule_runs[id];
    run.baseline_crawl = crawl_id;
    run.baseline_created_at = std::move(created_at);
  }
  // The save carries every unsaved record, this one among them.
  auto saved = modify_settings([](Settings&) {});
  if (!saved) {
    mark_save_failed(*inner_, id);
    core::module_log("quarnel::service")
        ->warn("could not record the baseline of schedule {}: {}", id, saved.error().message);
  }
}

void Service::record_schedule_result(const std::string& id, std::optional<core::Timestamp> last_run,
                                     const ScheduleResult& result) const {
  {
    std::lock_guard lock(inner_->schedule_runs_mutex);
    UnsavedScheduleRun& run = inner_->unsaved_schedule_runs[id];
    if (last_run) run.last_run = *last_run;
    run.last_result = result;
  }
  auto saved = modify_settings([](Settings&) {});
  if (!saved) {
    mark_save_failed(*inner_, id);
    core::module_log("quarnel::service")
        ->warn("could not record the result of schedule {}: {}", id, saved.error().message);
  }
}

bool Service::save_unsaved_schedule_runs() const {
  {
    std::lock_guard lock(inner_->schedule_runs_mutex);
    if (inner_->unsaved_schedule_runs.empty()) return true;
  }
  auto saved = modify_settings([](Settings&) {});
  if (!saved) {
    core::module_log("quarnel::service")
        ->warn("schedule runs still not recorded: {}; trying again at the next check", saved.error().message);
  }
  std::lock_guard lock(inner_->schedule_runs_mutex);
  return inner_->unsaved_schedule_runs.empty();
}

void Service::finish_schedule_run(const std::string& id, ScheduleResult& result,
                                  const ServiceResult<RunOutcome>& outcome) const {
  result.finished_at = clock().now();
  if (outcome) {
    result.ok = !outcome->failure;
    result.message = outcome->message;
    result.outputs = outcome->outputs;
    result.changes = outcome->changes;
    result.failure = outcome->failure;
    result.import_problems = outcome->import_problems;
  } else {
    result.ok = false;
    result.message = outcome.error().message;
    result.failure = schedule_failure_of(outcome.error());
  }
  record_schedule_result(id, std::nullopt, result);
  set_schedule_running(id, false);
  emit(event::ScheduleFinished{id, result.message, result.changes, *result.ok});
}

bool Service::is_schedule_running(const std::string& id) const {
  std::lock_guard lock(inner_->schedule_runs_mutex);
  return inner_->running_schedules.count(id) > 0;
}

void Service::set_schedule_running(const std::string& id, bool running) const {
  std::lock_guard lock(inner_->schedule_runs_mutex);
  if (running) {
    inner_->running_schedules.insert(id);
  } else {
    inner_->running_schedules.erase(id);
    // Held on while the run's record waits for a save (see unsaved_runs.h).
    if (inner_->unsaved_schedule_runs.count(id)) return;
    if (auto it = inner_->schedule_lock_fds.find(id); it != inner_->schedule_lock_fds.end()) {
      ::close(it->second);
      inner_->schedule_lock_fds.erase(it);
    }
  }
}

bool Service::try_mark_schedule_running(const std::string& id) const {
  std::lock_guard lock(inner_->schedule_runs_mutex);
  if (inner_->running_schedules.count(id)) return false;
  // Still held for the last run's unsaved record: this process has it.
  if (inner_->schedule_lock_fds.count(id)) {
    inner_->running_schedules.insert(id);
    return true;
  }
  // Another process (a second run-schedule, serve, the app) may run it now.
  const int fd = take_schedule_lock(inner_->data_dir, id);
  if (fd == -1) return false;
  if (fd >= 0) inner_->schedule_lock_fds[id] = fd;
  inner_->running_schedules.insert(id);
  return true;
}

std::vector<std::string> Service::recover_interrupted_schedule_runs() const {
  std::vector<std::string> ids;
  for (RecoveredRun& run : recover_interrupted_schedule_run_records()) ids.push_back(std::move(run.schedule.id));
  return ids;
}

std::vector<Service::RecoveredRun> Service::recover_interrupted_schedule_run_records() const {
  std::vector<RecoveredRun> recovered;
  for (const Schedule& s : list_schedules()) {
    if (!s.last_result || s.last_result->finished_at || is_schedule_running(s.id)) continue;
    {
      // A record of this process waiting for a save: its process is alive.
      std::lock_guard lock(inner_->schedule_runs_mutex);
      if (inner_->unsaved_schedule_runs.count(s.id) || inner_->schedule_lock_fds.count(s.id)) continue;
    }
    // A run still marked running whose lock nobody holds lost its process.
    // Another program recovering it holds the lock for the instant of its
    // save: asked again briefly, then taken, the save re-reads its record
    // (finished now, so this one tells nothing, and lists it as saved).
    const int fd = take_schedule_lock_soon(inner_->data_dir, s.id,
                                           [](std::chrono::milliseconds pause) { std::this_thread::sleep_for(pause); });
    if (fd == -1) {
      // Still held: running in another program, or one slow to save; what
      // that one saved meanwhile is read.
      refresh_settings();
      continue;
    }
    ScheduleResult result = *s.last_result;
    result.finished_at = clock().now();
    result.ok = false;
    result.failure = ScheduleFailure{"interrupted", std::nullopt, std::nullopt, std::nullopt};
    result.message = result.crawl_id
                         ? "interrupted: the process running it ended; the crawl '" + *result.crawl_id +
                               "' can be resumed"
                         : "interrupted: the process running it ended";
    // Decided on the file as re-read under its lock: a program that
    // recovered it first has saved it finished, and this one tells nothing.
    bool recorded = false;
    Schedule schedule = s;
    auto saved = modify_settings([&](Settings& settings) {
      Schedule* stored = first_with_id(settings, s.id);
      recorded = false;
      if (stored && stored->last_result && !stored->last_result->finished_at) {
        stored->last_result = result;
        schedule = *stored;
        recorded = true;
      }
    });
    if (fd >= 0) ::close(fd);
    if (saved && recorded) recovered.push_back(RecoveredRun{std::move(schedule), std::move(result)});
  }
  return recovered;
}

std::set<std::string> Service::running_schedule_ids() const {
  std::lock_guard lock(inner_->schedule_runs_mutex);
  return inner_->running_schedules;
}

bool Service::acquire_scheduler_lock() const {
  const auto log = core::module_log("quarnel::service");
  std::lock_guard lock(inner_->scheduler_mutex);
  if (inner_->scheduler_yielded) return false;
  if (inner_->scheduler_lock_fd >= 0) return true;
  const std::filesystem::path dir = inner_->data_dir;
  const int fd = ::open((dir / "scheduler.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    log->warn("cannot open the scheduler lock ({}); running schedules without it", std::strerror(errno));
    return true;
  }
  // Another program asking who the owner is takes the lock for an instant
  // when nobody holds it: a refusal is asked again a few times over some
  // milliseconds before this tick gives way to a real owner.
  int error = 0;
  for (int attempt = 1;; ++attempt) {
    error = ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (error == EINTR) continue;
    if (error != EWOULDBLOCK || attempt == kBriefLockAttempts) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1 << (attempt - 1)));
  }
  if (error != 0) {
    ::close(fd);
    if (error == EWOULDBLOCK) return false;
    log->warn("the scheduler lock is not supported here ({}); running schedules without it",
              std::strerror(error));
    return true;
  }
  const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
  const std::string owner =
      std::string(inner_->scheduler_background ? "background" : "interactive") + " " + std::to_string(pid) + "\n";
  // Other processes read this while the lock is held: replaced whole, a
  // reader never meets it empty. A failed write leaves them an unknown owner.
  if (auto written = write_file_atomic(dir / "scheduler.owner", owner); !written) {
    log->warn("could not write scheduler.owner: {}", written.error().message);
  }
  inner_->scheduler_lock_fd = fd;
  inner_->scheduler_owner = SchedulerOwner{inner_->scheduler_background, pid};
  return true;
}

void Service::yield_scheduler_lock(bool yield) const {
  std::lock_guard lock(inner_->scheduler_mutex);
  inner_->scheduler_yielded = yield;
  if (yield && inner_->scheduler_lock_fd >= 0) {
    (void)::flock(inner_->scheduler_lock_fd, LOCK_UN);
    ::close(inner_->scheduler_lock_fd);
    inner_->scheduler_lock_fd = -1;
    inner_->scheduler_owner.reset();
  }
}

void Service::set_scheduler_background(bool background) const {
  std::lock_guard lock(inner_->scheduler_mutex);
  inner_->scheduler_background = background;
}

void Service::stop_scheduler() const {
  inner_->scheduler_stop.store(true);
  inner_->scheduler_stop_signal.notify_all();
}

bool Service::scheduler_stopped() const { return inner_->scheduler_stop.load(); }

}  // namespace quarnel::service
