// The demo's website downloads and schedules: simulated download jobs that
// count the shop's pages as files, three canned schedules, new ones, and an
// immediate run that records a canned result after a short wait.
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <thread>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_canned.h"
#include "app/backend/demo/demo_site.h"
#include "app/i18n/translate.h"
#include "core/json/value.h"
#include "core/records/timestamp.h"

namespace quarnel::app::demo {
namespace {

// With 180 to 579 files a job, 60 ms a file makes a full download last about 11 to 35 seconds.
constexpr std::chrono::milliseconds kFileStep{60};
constexpr std::chrono::milliseconds kScheduleRun{1400};
// In the scheduler's own words, which the window translates.
constexpr std::string_view kRunMessage = "crawl c-2026-11-06-1 finished, 2 export file(s)";

// remove_mirror and clear_finished_mirrors test for `state >= 2`, so the codes of ended jobs must
// stay above that of a running one.
constexpr std::uint8_t kRunning = 1, kFinished = 2, kCancelled = 3;

// The pointer leads into the vector itself. Use it only while state_mutex is held and before
// anything is inserted or erased.
MirrorJobRow* find_job(std::vector<MirrorJobRow>& jobs, const std::string& id) {
  for (MirrorJobRow& job : jobs) {
    if (job.id == id) return &job;
  }
  return nullptr;
}

// Files `from` + 1 onwards of the job's site; a resumed job starts after
// the files it has.
void run_mirror_job(const std::shared_ptr<DemoCore>& core, const std::string id, const std::string first_url,
                    std::uint64_t n, std::uint64_t run, std::uint64_t from = 0) {
  // Between 180 and 579 files. The count depends on `n` alone, so a resumed job arrives at the
  // same total as the run before it.
  const std::uint64_t total = mix64(n) % 400 + 180;
  std::string origin = first_url;
  while (!origin.empty() && origin.back() == '/') origin.pop_back();
  for (std::uint64_t b = from + 1; b <= total; ++b) {
    // Sleeps before taking the lock, so other jobs and the window can use the state during the
    // pause.
    core->clock->sleep_for(kFileStep);
    if (core->closing) return;
    std::lock_guard lock(core->state_mutex);
    MirrorJobRow* job = find_job(core->state.mirrors, id);
    // Ends this thread when the row was removed, the job was cancelled, or a newer run took over.
    // The run number is needed because a cancel and a resume can both fall into one pause: the
    // state then reads running again, and without the number the old thread would go on beside the
    // new one.
    if (!job || job->state == kCancelled || core->state.mirror_runs[id] != run) return;
    job->files = b;
    // Adds 8000 to 97999 bytes, drawn from the file and job numbers, so a file has the same size
    // whether it comes before or after a resume.
    job->bytes += mix64(b ^ n) % 90000 + 8000;
    // The file count is multiplied first and then divided as a float: file 90 of 180 gives 50.
    job->percent = static_cast<float>(b * 100) / static_cast<float>(total);
    job->activity = strip_demo_origin(demo_page_url(demo_page(b)), origin);
  }
  std::lock_guard lock(core->state_mutex);
  // The job may have been cancelled and resumed since the last file. The newer run then finishes
  // it, even if it starts with no files left and its loop does not run at all.
  if (core->state.mirror_runs[id] != run) return;
  if (MirrorJobRow* job = find_job(core->state.mirrors, id)) {
    // Finishes whatever arrived since the last file, a late cancel included.
    job->state = kFinished;
    job->percent = 100;
    job->activity.clear();
  }
}

// The summary record a scheduled run keeps; the canned counts of new and
// resolved findings have no finding lists behind them.
service::ChangeSummary change_summary_of(const DemoScheduleChanges& c) {
  service::ChangeSummary out;
  out.health_before = c.health_before;
  out.health_after = c.health_after;
  out.urls_with_errors_before = c.errors_before;
  out.urls_with_errors_after = c.errors_after;
  out.urls_with_notices_before = c.notices_before;
  out.urls_with_notices_after = c.notices_after;
  out.urls_with_improvements_before = c.improvements_before;
  out.urls_with_improvements_after = c.improvements_after;
  // Each kind of change is listed with a count of zero, so the entries are present although no URL
  // lists stand behind them.
  for (const char* name : {"new_urls", "removed_urls", "status_code_changed", "indexability_changed", "title_changed",
                           "meta_description_changed", "h1_changed", "word_count_changed", "crawl_depth_changed",
                           "inlinks_changed", "outlinks_changed", "structured_data_changed"}) {
    out.counts.emplace_back(name, 0);
  }
  out.lost_indexable = c.lost_indexable;
  out.new_broken = c.new_broken;
  out.regression = c.regression;
  out.reasons = c.reasons;
  out.baseline = c.baseline;
  return out;
}

DemoSchedule* find_schedule(std::vector<DemoSchedule>& schedules, const std::string& id) {
  for (DemoSchedule& s : schedules) {
    if (s.row.id == id) return &s;
  }
  return nullptr;
}

// Reads a whole id as a decimal number, with one leading plus sign allowed. "7" and "+7" give 7;
// "", "+", "-1" and "7a" give none.
std::optional<std::uint64_t> numeric_id(std::string_view id) {
  if (!id.empty() && id.front() == '+') id.remove_prefix(1);
  if (id.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : id) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tested before the multiplication, since unsigned arithmetic would wrap silently. For
    // 1844674407370955161 a next digit of 5 still fits, being the largest 64-bit value, while 6 is
    // refused.
    if (value > (UINT64_MAX - d) / 10) return std::nullopt;
    value = value * 10 + d;
  }
  return value;
}

// Turns a point in time into the wall time of the system's time zone. localtime_r writes into the
// caller's `tm`, whereas localtime shares one buffer between threads.
service::LocalDateTime to_local(std::chrono::system_clock::time_point t) {
  const std::time_t secs = std::chrono::system_clock::to_time_t(t);
  std::tm tm{};
  localtime_r(&secs, &tm);
  using namespace std::chrono;
  // `tm` counts years from 1900 and months from 0, so 126 and 10 stand for November 2026.
  const year_month_day day{year{tm.tm_year + 1900}, month{static_cast<unsigned>(tm.tm_mon + 1)},
                           std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
  return service::LocalDateTime{local_days{day}.time_since_epoch() + hours{tm.tm_hour} + minutes{tm.tm_min} +
                                seconds{tm.tm_sec}};
}

// "%Y-%m-%d %H:%M" as a local wall time; none when it does not read.
std::optional<service::LocalDateTime> parse_local_minutes(std::string_view text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0;
  char tail = 0;
  // Exactly five conversions must succeed. The sixth, `%c`, catches text after the minutes:
  // "2026-11-06 09:30" reads five and passes, "2026-11-06 09:30x" reads six and is refused. The
  // copy into a string supplies the terminating zero that sscanf needs and a view may lack.
  if (std::sscanf(std::string(text).c_str(), "%d-%d-%d %d:%d%c", &y, &mo, &d, &h, &mi, &tail) != 5) return std::nullopt;
  using namespace std::chrono;
  const year_month_day day{year{y}, month{static_cast<unsigned>(mo)}, std::chrono::day{static_cast<unsigned>(d)}};
  // sscanf checks no ranges, so 30 February or 25:00 gets this far and is refused here.
  if (!day.ok() || h < 0 || h > 23 || mi < 0 || mi > 59) return std::nullopt;
  return service::LocalDateTime{local_days{day}.time_since_epoch() + hours{h} + minutes{mi}};
}

}  // namespace

Failable<std::string> DemoBackend::start_mirror(MirrorOptions options) {
  // One URL without an http or https scheme refuses the whole request, and so does an empty list,
  // which is what lets front() be called below.
  bool usable = !options.urls.empty();
  for (const std::string& url : options.urls) {
    if (!url.starts_with("http://") && !url.starts_with("https://")) usable = false;
  }
  if (!usable) return core::fail(translate("backend.error.url_scheme").str());
  const std::uint64_t n = core_->take_id();
  // The number in the id also decides the job's file count and sizes. resume_mirror reads it back
  // from the id, so the "job-" prefix and the plain number must stay.
  const std::string id = "job-" + std::to_string(n);
  const std::string first = options.urls.front();
  {
    std::lock_guard lock(core_->state_mutex);
    MirrorJobRow row;
    row.id = id;
    row.target = first;
    row.folder = options.directory_prefix.string();
    row.state = kRunning;
    // New jobs go to the front, so the list shows the newest first.
    core_->state.mirrors.insert(core_->state.mirrors.begin(), std::move(row));
    // The run number must be in place before the thread starts, because the thread compares it
    // with its own after every pause.
    core_->state.mirror_runs[id] = 1;
  }
  // The thread is detached and holds its own share of the core, not `this`, so it does not depend
  // on the backend object still existing.
  std::thread([core = core_, id, first, n] { run_mirror_job(core, id, first, n, 1); }).detach();
  return id;
}

void DemoBackend::cancel_mirror(const std::string& job_id) {
  std::lock_guard lock(core_->state_mutex);
  MirrorJobRow* job = find_job(core_->state.mirrors, job_id);
  if (job && job->state == kRunning) {
    // Only marks the row. The job's thread sees the mark after its current pause and stops; the
    // files counted so far remain for resume_mirror.
    job->state = kCancelled;
    job->resumable = true;
  }
}

Failable<std::string> DemoBackend::resume_mirror(const std::string& job_id) {
  std::uint64_t n = 0;
  std::uint64_t run = 0;
  std::uint64_t from = 0;
  std::string first;
  {
    std::lock_guard lock(core_->state_mutex);
    // `resumable` alone does not decide: a job cancelled after its last file can still be set to
    // finished while the flag stays on, so the state must be cancelled as well.
    MirrorJobRow* job = find_job(core_->state.mirrors, job_id);
    // The demo's job ids are "job-" and the number its site is drawn from.
    if (!job || !job->resumable || job->state != kCancelled || !job_id.starts_with("job-")) {
      return core::fail(translate("backend.error.not_resumable").str());
    }
    // Skips the four characters of "job-", so "job-12" gives 12 and with it the same simulated
    // site.
    n = std::strtoull(job_id.c_str() + 4, nullptr, 10);
    from = job->files;
    first = job->target;
    job->state = kRunning;
    job->resumable = false;
    // Raising the run number under the same lock that sets the state to running retires a thread
    // of the earlier run that is still in its pause.
    run = ++core_->state.mirror_runs[job_id];
  }
  std::thread([core = core_, job_id, first, n, run, from] { run_mirror_job(core, job_id, first, n, run, from); })
      .detach();
  return job_id;
}

std::vector<MirrorJobRow> DemoBackend::list_mirrors() {
  std::lock_guard lock(core_->state_mutex);
  return core_->state.mirrors;
}

void DemoBackend::remove_mirror(const std::string& job_id) {
  std::lock_guard lock(core_->state_mutex);
  // Takes finished and cancelled jobs alike; a running one has to be cancelled first. A cancelled
  // job's thread that is still pausing finds no row and ends.
  std::erase_if(core_->state.mirrors, [&](const MirrorJobRow& job) { return job.id == job_id && job.state >= 2; });
}

void DemoBackend::clear_finished_mirrors() {
  std::lock_guard lock(core_->state_mutex);
  std::erase_if(core_->state.mirrors, [](const MirrorJobRow& job) { return job.state >= 2; });
}

std::vector<service::ScheduleRow> DemoBackend::list_schedules() {
  std::lock_guard lock(core_->state_mutex);
  std::vector<service::ScheduleRow> rows;
  for (const DemoSchedule& s : core_->state.schedules) {
    service::ScheduleRow row = s.row;
    // The summary is built into the returned copy each time, and only for a schedule that has both
    // a result and recorded changes.
    if (row.last_result && s.changes) row.last_result->changes = change_summary_of(*s.changes);
    rows.push_back(std::move(row));
  }
  return rows;
}

void DemoBackend::set_schedule_enabled(const std::string& schedule_id, bool enabled) {
  std::lock_guard lock(core_->state_mutex);
  if (DemoSchedule* s = find_schedule(core_->state.schedules, schedule_id)) s->row.enabled = enabled;
}

namespace {

// Maps the chosen cadence to the scheduler's own form. A run "in so many hours" is fixed to a
// local wall time counted from `now`, so it does not move later. The last branch takes whatever
// type remains and reads its `at` text, so a new cadence without that member will not compile
// until it gets a branch.
service::ScheduleSpec demo_spec(const ScheduleCadence& cadence, std::chrono::system_clock::time_point now) {
  using namespace service;
  return std::visit(
      [&](const auto& c) -> ScheduleSpec {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, cadence::EveryHours>) {
          return EveryHoursSpec{c.hours};
        } else if constexpr (std::is_same_v<C, cadence::Daily>) {
          return DailySpec{c.time};
        } else if constexpr (std::is_same_v<C, cadence::Weekly>) {
          return WeeklySpec{c.weekday, c.time};
        } else if constexpr (std::is_same_v<C, cadence::OnceIn>) {
          return OnceSpec{to_local(now + std::chrono::hours(c.hours))};
        } else {
          return OnceSpec{parse_local_minutes(c.at).value_or(service::LocalDateTime{})};
        }
      },
      cadence);
}

// "none" gives an empty list and the CSV choice one export, the internal tab. The other choices
// give two in the same format, the internal tab and a report.
std::vector<service::ScheduleExportLabel> demo_exports(ScheduleExportChoice choice) {
  using namespace service;
  auto both = [](std::string format) {
    return std::vector<ScheduleExportLabel>{{format, export_what::Tab{core::Tab::internal}},
                                            {format, export_what::Report{}}};
  };
  switch (choice) {
    case ScheduleExportChoice::none: break;
    case ScheduleExportChoice::csv_internal: return {{"csv", export_what::Tab{core::Tab::internal}}};
    case ScheduleExportChoice::xlsx_internal_issues: return both("xlsx");
    case ScheduleExportChoice::json_internal_issues: return both("json");
    case ScheduleExportChoice::ndjson_internal_issues: return both("ndjson");
    case ScheduleExportChoice::xml_internal_issues: return both("xml");
  }
  return {};
}

}  // namespace

// Always succeeds: the returned text would be an error message, and none means the schedule was
// added.
std::optional<std::string> DemoBackend::add_schedule(const NewSchedule& schedule) {
  using namespace service;
  const auto now = core_->wall_now();
  std::lock_guard lock(core_->state_mutex);
  auto& schedules = core_->state.schedules;
  // The new id is one above the largest numeric id, and ids that are not numbers are passed over:
  // "1", "4" and "x" lead to "5". Without any numeric id it starts at "1".
  std::optional<std::uint64_t> largest;
  for (const DemoSchedule& s : schedules) {
    if (const auto v = numeric_id(s.row.id); v && (!largest || *v > *largest)) largest = v;
  }
  DemoSchedule added;
  ScheduleRow& row = added.row;
  row.id = largest ? std::to_string(*largest + 1) : "1";
  row.name = schedule.name;
  row.target = schedule.url;
  row.alert_webhook = schedule.alert_webhook;
  row.spec = demo_spec(schedule.cadence, now);
  row.exports = demo_exports(schedule.export_choice);
  row.next = next_at::Soon{};
  row.enabled = true;
  row.running = false;
  schedules.push_back(std::move(added));
  return std::nullopt;
}

// Changes only the fields the edit carries and leaves the others alone. An unknown id returns the
// error text and changes nothing.
std::optional<std::string> DemoBackend::edit_schedule(const std::string& schedule_id, const ScheduleEdit& edit) {
  const auto now = core_->wall_now();
  std::lock_guard lock(core_->state_mutex);
  DemoSchedule* s = find_schedule(core_->state.schedules, schedule_id);
  if (!s) return "schedule '" + schedule_id + "' does not exist";
  service::ScheduleRow& row = s->row;
  if (edit.name) row.name = *edit.name;
  if (edit.url) row.target = *edit.url;
  if (edit.alert_webhook) row.alert_webhook = *edit.alert_webhook;
  if (edit.cadence) row.spec = demo_spec(*edit.cadence, now);
  if (edit.export_choice) row.exports = demo_exports(*edit.export_choice);
  return std::nullopt;
}

void DemoBackend::remove_schedule(const std::string& schedule_id) {
  std::lock_guard lock(core_->state_mutex);
  std::erase_if(core_->state.schedules, [&](const DemoSchedule& s) { return s.row.id == schedule_id; });
}

// Tests and sets `running` under one lock, so two quick calls cannot both start a run. Whether the
// schedule is enabled is not asked.
std::optional<std::string> DemoBackend::run_schedule_now(const std::string& schedule_id) {
  {
    std::lock_guard lock(core_->state_mutex);
    DemoSchedule* s = find_schedule(core_->state.schedules, schedule_id);
    if (!s) return "schedule '" + schedule_id + "' does not exist";
    if (s->row.running) return std::string("this schedule is already running");
    s->row.running = true;
  }
  // Takes the id and not the pointer found above, because schedules can be added or removed during
  // the wait, which would leave the pointer dangling.
  std::thread([core = core_, schedule_id] {
    core->clock->sleep_for(kScheduleRun);
    if (core->closing) return;
    const auto now = core->wall_now();
    const std::string minute = service::format_local_minutes(std::chrono::time_point_cast<std::chrono::nanoseconds>(now));
    // Copied out under the state lock for the notice and the event below. The three mutexes are
    // taken one after the other and never together, so this thread sets no locking order.
    std::string name;
    bool regression = false;
    {
      std::lock_guard lock(core->state_mutex);
      DemoSchedule* s = find_schedule(core->state.schedules, schedule_id);
      // A schedule removed during the wait gets no result, notice or event.
      if (!s) return;
      service::ScheduleRow& row = s->row;
      row.running = false;
      row.last_run = minute;
      service::ScheduleResult result;
      result.started_at = std::chrono::time_point_cast<std::chrono::nanoseconds>(now);
      result.finished_at = result.started_at;
      result.ok = true;
      result.message = std::string(kRunMessage);
      result.crawl_id = "c-2026-11-06-1";
      result.outputs = canned_run_outputs();
      row.last_result = result;
      // Must come before `regression` is read below, which needs the changes to exist. A schedule
      // that already has changes keeps them.
      if (!s->changes) s->changes = canned_schedule_changes();
      row.baseline_crawl = "c-2026-10-02-1";
      name = row.name;
      regression = s->changes->regression;
    }
    {
      const TextArg args[] = {arg("name", name)};
      Notice notice{false, translate(regression ? "app.notice.schedule_regression" : "app.notice.schedule_finished",
                                     std::nullopt, args)
                               .str()};
      std::lock_guard lock(core->notices_mutex);
      core->notices.push_back(std::move(notice));
    }
    std::lock_guard lock(core->errors_mutex);
    // The finished event travels in the same queue as the errors, so whoever empties it has to
    // expect both.
    core->errors.emplace_back(service::finished::Schedule{name, true, regression});
  }).detach();
  return std::nullopt;
}

}  // namespace quarnel::app::demo
