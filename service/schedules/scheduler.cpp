#include "service/schedules/scheduler.h"

#include <curl/curl.h>

#include <cerrno>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_future.hpp>

#include <date/date.h>
#include <date/tz.h>

#include "core/log.h"
#include "core/text/ascii.h"
#include "crawler/runtime.h"
#include "core/url/url.h"
#include "fetch/header_text.h"
#include "export/output_file.h"
#include "service/runtime/blocking.h"
#include "service/exports/export_operations.h"
#include "service/mirror/mirror_outcome.h"
#include "service/service_state.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

std::shared_ptr<spdlog::logger> log() { return core::module_log("quarnel::service"); }

constexpr std::string_view kKindNames[] = {"NotFound", "InvalidInput", "Conflict", "Io",     "Storage",
                                           "Network",  "Config",       "Render",   "Plugin", "Internal"};

std::string error_text(const ServiceError& e) {
  return std::string(kKindNames[static_cast<std::size_t>(e.kind)]) + ": " + e.message;
}

std::string_view mirror_status_name(MirrorJobStatus status) {
  static constexpr std::string_view kNames[] = {"Running", "Completed", "Cancelled", "Failed", "Interrupted"};
  return kNames[static_cast<std::size_t>(status)];
}

std::string path_text(const fs::path& p) { return p.string(); }

// The first start URL of the run's crawl, else of the crawl or download
// the schedule names; empty when there is none.
Awaitable<std::string> alert_start_url(const Service& service, const Schedule& schedule,
                                       const std::optional<std::string>& crawl_id) {
  if (crawl_id) {
    if (auto config = co_await service.crawl_config(*crawl_id); config && !config->start_urls.empty()) {
      co_return config->start_urls.front();
    }
  }
  if (const auto* crawl = std::get_if<CrawlAction>(&schedule.action)) {
    if (crawl->config && !crawl->config->start_urls.empty()) co_return crawl->config->start_urls.front();
  } else if (const auto& urls = std::get<MirrorAction>(schedule.action).options.urls; !urls.empty()) {
    co_return urls.front();
  }
  co_return std::string();
}

// Posts one alert of the schedule, tried once; its outcome is only logged
// (`what` names it there: "regression alert", "failure alert").
Awaitable<void> post_alert(const Service& service, const Schedule& schedule, std::string_view what,
                           const core::json::Value& body) {
  auto post = [address = *schedule.alert_webhook, text = core::json::serialize(body)]() -> ServiceResult<std::string> {
    return post_regression_alert(address, text, std::chrono::seconds(10)).value_or(std::string());
  };
  auto reason = co_await on_blocking_pool(service.blocking(), std::move(post));
  const std::string shown = alert_address_for_log(*schedule.alert_webhook);
  if (!reason) {
    log()->warn("schedule {}: {} not sent to {}: {}", schedule.id, what, shown, reason.error().message);
  } else if (!reason->empty()) {
    log()->warn("schedule {}: {} not sent to {}: {}", schedule.id, what, shown, *reason);
  } else {
    log()->info("schedule {}: {} sent to {}", schedule.id, what, shown);
  }
}

// A run that did not go well is what a monitor most needs to hear of: a
// site that is down, a crawl that was stopped, a start that failed, a run
// whose process was killed. Its alert carries the state it ended in and the
// run's reason.
Awaitable<void> post_failure_alert(const Service& service, const Schedule& schedule,
                                   const std::optional<std::string>& crawl_id,
                                   const std::optional<std::string>& mirror_job, std::string_view state,
                                   std::string_view reason) {
  if (!schedule.alert_webhook) co_return;
  const std::string start_url = co_await alert_start_url(service, schedule, crawl_id);
  // Built before the post is awaited: no temporary lives across the wait.
  std::optional<std::optional<std::string>> job;
  if (std::holds_alternative<MirrorAction>(schedule.action)) job = mirror_job;
  const core::json::Value body = build_failure_alert(schedule, start_url, crawl_id, state, reason, job);
  co_await post_alert(service, schedule, "failure alert", body);
}

Awaitable<void> send_failure_alert(const Service& service, const Schedule& schedule,
                                   const std::optional<std::string>& crawl_id,
                                   const std::optional<std::string>& mirror_job,
                                   const ServiceResult<RunOutcome>& outcome) {
  if (!schedule.alert_webhook) co_return;
  std::string state = "failed";
  std::string reason;
  if (outcome) {
    if (!outcome->failure) co_return;
    reason = outcome->message;
    // The display name ("Stopped"), as JSON values are written: lower case.
    if (outcome->failure->state) state = core::text::ascii_lower(*outcome->failure->state);
  } else {
    reason = outcome.error().message;
  }
  co_await post_failure_alert(service, schedule, crawl_id, mirror_job, state, reason);
}

Awaitable<void> send_regression_alert(const Service& service, const Schedule& schedule, const std::string& crawl_id,
                                      const ChangeSummary& summary);

struct HandOff {
  Service service;
  Schedule schedule;
  std::string id;
  ScheduleResult result;
  std::optional<std::string> crawl_id;
  std::optional<std::string> mirror_job;
};

Awaitable<ScheduleResult> scheduled_run_task(HandOff context) {
  auto outcome = co_await run_schedule_job(context.service, context.schedule, context.crawl_id, context.mirror_job);
  // Saved before any alert is posted: a slow webhook neither keeps the run
  // shown running nor, if the program is killed meanwhile, turns a run that
  // ended into an interrupted one and alerts it twice. One alert per run:
  // its failure, else its regression.
  context.service.finish_schedule_run(context.id, context.result, outcome);
  if (outcome && !outcome->failure && outcome->changes && outcome->changes->regression && context.crawl_id) {
    co_await send_regression_alert(context.service, context.schedule, *context.crawl_id, *outcome->changes);
  } else {
    co_await send_failure_alert(context.service, context.schedule, context.crawl_id, context.mirror_job, outcome);
  }
  // The run is done with its crawl: a long-lived scheduler keeps none of them.
  if (context.crawl_id) context.service.release_crawl(*context.crawl_id);
  co_return context.result;
}

struct Launched {
  std::optional<std::string> crawl_id;
  std::optional<std::string> mirror_job;
};

Awaitable<ServiceResult<Launched>> launch_schedule_action(const Service& service, const Schedule& schedule) {
  // Read from this program's folder, a relative path would mean another
  // folder than the one it was typed in.
  if (auto refused = refuse_relative_schedule_paths(schedule); !refused) co_return core::fail(std::move(refused).error());
  if (auto refused = refuse_kept_schedule_values(schedule); !refused) co_return core::fail(std::move(refused).error());
  if (auto refused = refuse_compressed_export_folders(schedule); !refused) {
    co_return core::fail(std::move(refused).error());
  }
  if (const auto* crawl = std::get_if<CrawlAction>(&schedule.action)) {
    core::CrawlConfig config;
    if (crawl->config) {
      config = *crawl->config;
    } else if (crawl->profile) {
      auto loaded = service.load_profile(*crawl->profile);
      if (!loaded) co_return core::fail(std::move(loaded).error());
      config = std::move(*loaded);
    } else if (auto fallback = service.settings().default_profile) {
      auto loaded = service.load_profile(*fallback);
      if (!loaded) co_return core::fail(std::move(loaded).error());
      config = std::move(*loaded);
    } else {
      co_return core::fail(ServiceError::invalid_input("no profile or config for the scheduled crawl")
                               .with_reason(ServiceErrorReason::no_crawl_config));
    }
    std::optional<std::string> name = crawl->name ? crawl->name : std::optional<std::string>(schedule.name);
    // Kept while its run lasts (released by the run's end), not after: a
    // start that failed is let go as well.
    auto started = co_await service.start_crawl(std::move(config), std::move(name), std::nullopt,
                                                Caller::local_user, CrawlKeeping::while_used);
    if (!started) co_return core::fail(std::move(started).error());
    if (auto kept = co_await service.keep_crawl_open(*started); !kept) co_return core::fail(std::move(kept).error());
    co_return Launched{std::move(*started), std::nullopt};
  }
  auto job = co_await service.start_mirror_job(std::get<MirrorAction>(schedule.action).options);
  if (!job) co_return core::fail(std::move(job).error());
  co_return Launched{std::nullopt, std::move(*job)};
}

// --- The crawl branch's steps -------------------------------------------------------

std::optional<ChangeSummary> summary_against_baseline(const Service& service, const Schedule& schedule,
                                                      const std::string& crawl_id,
                                                      ServiceResult<ChangeSummary> computed) {
  if (!computed) {
    log()->warn("schedule {}: no change summary against crawl {}: {}", schedule.id, *schedule.baseline_crawl,
                computed.error().message);
    return std::nullopt;
  }
  computed->baseline = schedule.baseline_crawl;
  (void)service;
  (void)crawl_id;
  return std::move(*computed);
}

fs::path baseline_file(const Service& service, const std::string& baseline_id) {
  if (auto open = service.open_crawl_file_path(baseline_id)) return *open;
  return service.crawls_dir() / (baseline_id + ".quarnel");
}

Awaitable<std::optional<std::string>> write_changes_json(const Service& service, const Schedule& schedule,
                                                         const std::string& crawl_id, const ChangeSummary& summary) {
  fs::path folder = schedule.exports.empty()
                        ? service.data_dir() / "exports" / crawl_id
                        : fs::path(expand_export_dir(schedule.exports.front().dir, service.clock().now(), crawl_id));
  fs::path file = folder / "changes.json";
  std::string text = change_summary_json(summary);
  // An output the user named a folder for: a link, FIFO or device already
  // under the name is written through, as every export is.
  auto write = [file, text = std::move(text)]() -> ServiceResult<std::string> {
    if (auto made = exporting::create_parent_folders(file); !made) {
      return core::fail(ServiceError::from_core(made.error()));
    }
    if (auto written = exporting::write_output_file(file, text); !written) {
      return core::fail(ServiceError::from_core(written.error()));
    }
    return path_text(file);
  };
  auto written = co_await on_blocking_pool(service.blocking(), std::move(write));
  if (!written) {
    log()->warn("schedule {}: changes.json not written: {}", schedule.id, written.error().message);
    co_return std::nullopt;
  }
  co_return std::move(*written);
}

Awaitable<void> send_regression_alert(const Service& service, const Schedule& schedule, const std::string& crawl_id,
                                      const ChangeSummary& summary) {
  if (!schedule.alert_webhook || !schedule.baseline_crawl) co_return;
  const std::string start_url = co_await alert_start_url(service, schedule, crawl_id);
  co_await post_alert(service, schedule, "regression alert",
                      build_regression_alert(schedule, start_url, *schedule.baseline_crawl, crawl_id, summary));
}

// Why a crawl that did not go well is no run to build on; none for one
// that did (told_state.h, ToldState::ok).
std::optional<std::string> not_ok_reason(const std::string& crawl_id, const ToldState& told) {
  if (told.ok()) return std::nullopt;
  std::string message = "crawl " + crawl_id + " ended " + std::string(crawl_outcome_name(told.outcome));
  if (told.reason) {
    message += ": " + *told.reason;
  } else if (told.outcome == CrawlOutcome::finished) {
    message += " with no page";
  }
  return message;
}

Awaitable<ServiceResult<RunOutcome>> crawl_branch(Service service, Schedule schedule, std::string crawl_id) {
  auto final_state = co_await service.wait_for_crawl(crawl_id);
  if (!final_state) co_return core::fail(std::move(final_state).error());
  // A failed, stopped or unrendered run is recorded as such and never
  // becomes the baseline: the next run is compared with the last good one.
  auto status = co_await service.crawl_status(crawl_id);
  if (!status) co_return core::fail(std::move(status).error());
  if (auto reason = not_ok_reason(crawl_id, status->told)) {
    log()->warn("schedule {}: {}", schedule.id, *reason);
    RunOutcome failed;
    failed.failure = ScheduleFailure{"crawl", std::string(crawl_outcome_name(status->told.outcome)), std::nullopt, std::nullopt};
    if (const std::string_view cause = crawler::failure_cause_name(status->failure.cause); !cause.empty()) {
      failed.failure->cause = std::string(cause);
    }
    failed.failure->reason = status->told.reason;
    failed.failure->start_problem = status->told.start_problem;
    failed.message = std::move(*reason);
    co_return failed;
  }
  if (auto overview = co_await service.crawl_overview(crawl_id); !overview) {
    log()->debug("schedule {}: health score not refreshed: {}", schedule.id, overview.error().message);
  }
  std::vector<std::string> problems;
  std::vector<ScheduleImportProblem> import_problems;
  for (const ScheduleImport& import : schedule.imports) {
    auto report = co_await service.import_data(crawl_id, import.file, import.name, import.url_column,
                                               import.priority_column);
    if (report) {
      log()->info("schedule {}: imported '{}' from {} ({} rows, {} matched, {} not in crawl)", schedule.id,
                  report->source, path_text(report->file), report->rows_read, report->rows_matched,
                  report->rows_not_in_crawl);
    } else {
      problems.push_back("import of " + import.file + " failed: " + report.error().message);
      import_problems.push_back(schedule_import_problem_of(import.file, report.error()));
      log()->warn("schedule {}: {}", schedule.id, problems.back());
    }
  }
  std::optional<ChangeSummary> changes;
  std::vector<std::string> outputs;
  if (schedule.baseline_crawl && *schedule.baseline_crawl != crawl_id && service.open_crawl_file_path(crawl_id)) {
    // Kept by its id and by what its file holds: another crawl given its
    // name since (a rename, a restore) is not compared, and the run says so.
    const fs::path baseline = baseline_file(service, *schedule.baseline_crawl);
    std::error_code ec;
    if (!fs::is_regular_file(baseline, ec)) {
      log()->debug("schedule {}: baseline crawl {} is gone, no change summary", schedule.id, *schedule.baseline_crawl);
      problems.push_back("baseline crawl " + *schedule.baseline_crawl + " is gone: no change summary");
    } else {
      auto computed = co_await service.summarize_changes(baseline, crawl_id, schedule.baseline_created_at);
      if (!computed && computed.error().kind == ServiceErrorKind::Conflict) {
        problems.push_back("no change summary against baseline crawl " + *schedule.baseline_crawl + ": " +
                           computed.error().message);
        log()->warn("schedule {}: {}", schedule.id, problems.back());
      } else {
        changes = summary_against_baseline(service, schedule, crawl_id, std::move(computed));
      }
    }
  }
  if (changes) {
    if (auto written = co_await write_changes_json(service, schedule, crawl_id, *changes)) {
      outputs.push_back(std::move(*written));
    }
  }
  auto exported = co_await run_exports(service, crawl_id, schedule.exports);
  if (!exported) co_return core::fail(std::move(exported).error());
  for (const fs::path& file : exported->files) outputs.push_back(path_text(file));
  RunOutcome outcome;
  outcome.message = "crawl " + crawl_id + " finished, " + std::to_string(exported->files.size()) + " export file(s)";
  for (const std::string& problem : problems) outcome.message += "; " + problem;
  // An import that failed leaves the run short of what it was asked: not
  // ok, alerted, and no baseline, as a failed export.
  if (!import_problems.empty()) {
    outcome.failure = ScheduleFailure{"import", std::nullopt, std::nullopt, std::nullopt};
  } else {
    // Only a run that did all it was asked becomes the baseline: the next
    // run is compared with the last good one.
    auto created = co_await service.crawl_created_at(crawl_id);
    service.set_schedule_baseline(schedule.id, crawl_id, created ? *created : std::nullopt);
  }
  outcome.import_problems = std::move(import_problems);
  outcome.outputs = std::move(outputs);
  outcome.changes = std::move(changes);
  co_return outcome;
}

// The run is ok exactly when its mirror did what it was asked, by the rule
// the console's exit code and every answer follow (mirror_outcome.h).
Awaitable<ServiceResult<RunOutcome>> mirror_branch(Service service, std::string job_id) {
  auto job = co_await service.wait_mirror_job(job_id);
  if (!job) co_return core::fail(std::move(job).error());
  const MirrorVerdict verdict = mirror_verdict(*job);
  if (verdict.ok()) {
    RunOutcome outcome;
    outcome.message = "mirror " + job_id +
                      (verdict.outcome == MirrorOutcome::quota_reached ? " stopped at its download quota" : " completed");
    if (verdict.reason) outcome.message += "; " + *verdict.told_reason();
    if (job->report) outcome.outputs.push_back(path_text(job->report->output_dir));
    co_return outcome;
  }
  // Its state and reason are the verdict's: a job whose queue ran out with
  // none of its downloads come ended failed, however its queue ended.
  RunOutcome failed;
  const MirrorJobStatus told = mirror_told_status(verdict.outcome);
  const std::string state(mirror_status_name(told));
  // A job that ended failed by its own record says no more; one told failed
  // from how its downloads ended names that outcome.
  std::optional<std::string> cause;
  if (told == MirrorJobStatus::failed && verdict.outcome != MirrorOutcome::failed) {
    cause = std::string(mirror_outcome_key(verdict.outcome));
  }
  failed.failure = ScheduleFailure{"mirror", state, std::move(cause), std::nullopt};
  if (verdict.outcome == MirrorOutcome::nothing_reached && verdict.first_start_skip) {
    failed.failure->reason = verdict.first_start_skip->url + ": " + verdict.first_start_skip->error;
  }
  failed.message = "mirror " + job_id + " ended " + state;
  if (auto reason = verdict.told_reason()) failed.message += ": " + *reason;
  if (verdict.downloads_failed() && job->report) failed.outputs.push_back(path_text(job->report->output_dir));
  co_return failed;
}

}  // namespace

// --- The loop ---------------------------------------------------------------------------

std::vector<std::string> due_schedule_ids(const Service& service, core::Timestamp now,
                                          const std::optional<std::string>& zone) {
  const std::set<std::string> running = service.running_schedule_ids();
  std::vector<std::string> due;
  for (const Schedule& s : service.list_schedules()) {
    if (!s.enabled || running.count(s.id)) continue;
    const auto next = zone ? next_run_in_zone(s, *zone) : next_run(s);
    if (next && *next <= now) due.push_back(s.id);
  }
  return due;
}

Awaitable<std::vector<std::string>> run_due_schedules_at(Service service, core::Timestamp now,
                                                         std::optional<std::string> zone) {
  std::vector<std::string> started;
  if (!service.acquire_scheduler_lock()) co_return started;
  service.refresh_settings();
  (void)service.save_unsaved_schedule_runs();
  // A run whose process was killed since is told interrupted now, not at
  // this program's next start.
  (void)co_await recover_interrupted_runs(service);
  for (const std::string& id : due_schedule_ids(service, now, zone)) {
    auto start = co_await start_schedule_run(service, id, false);
    if (start) {
      started.push_back(id);
    } else {
      log()->warn("schedule {} could not start: {}", id, error_text(start.error()));
    }
  }
  co_return started;
}

Awaitable<std::vector<std::string>> run_due_schedules(Service service) {
  const core::Timestamp now = service.clock().now();
  co_return co_await run_due_schedules_at(std::move(service), now, std::nullopt);
}

Awaitable<void> scheduler_loop(Service service) {
  const auto pause = std::chrono::seconds(std::max<std::uint64_t>(service.options().scheduler_interval_secs, 1));
  auto& stop_signal = service.inner()->scheduler_stop_signal;
  (void)co_await recover_interrupted_runs(service);
  for (;;) {
    if (service.scheduler_stopped()) co_return;
    (void)co_await run_due_schedules(service);
    // The ticket is taken before the flag is looked at, so a stop sent in
    // between still ends the wait.
    const auto ticket = stop_signal.ticket();
    if (service.scheduler_stopped()) co_return;
    if (co_await stop_signal.wait_for(ticket, pause)) co_return;
  }
}

std::future<void> spawn_scheduler(const Service& service) {
  return boost::asio::co_spawn(boost::asio::make_strand(service.runtime().executor()), scheduler_loop(service),
                               boost::asio::use_future);
}

// --- One run ------------------------------------------------------------------------------

Awaitable<ServiceResult<ScheduleResult>> start_schedule_run(Service service, std::string id, bool wait) {
  service.refresh_settings();
  // A run-schedule started by the system finds what an earlier one left.
  (void)co_await recover_interrupted_runs(service);
  auto schedule = service.get_schedule(id);
  if (!schedule) co_return core::fail(std::move(schedule).error());
  if (!service.try_mark_schedule_running(id)) {
    co_return core::fail(ServiceError::conflict("schedule '" + id + "' is already running"));
  }
  ScheduleResult result;
  result.started_at = service.clock().now();
  result.message = "running";
  service.record_schedule_result(id, result.started_at, result);
  service.emit(event::ScheduleStarted{id});
  auto launched = co_await launch_schedule_action(service, *schedule);
  if (!launched) {
    const ServiceResult<RunOutcome> failed = core::fail(launched.error());
    service.finish_schedule_run(id, result, failed);
    co_await send_failure_alert(service, *schedule, std::nullopt, std::nullopt, failed);
    co_return core::fail(std::move(launched).error());
  }
  result.crawl_id = launched->crawl_id;
  result.mirror_job = launched->mirror_job;
  service.record_schedule_result(id, std::nullopt, result);
  HandOff context{service, *schedule, id, result, launched->crawl_id, launched->mirror_job};
  if (wait) co_return co_await scheduled_run_task(std::move(context));
  auto still = service.get_schedule(id);
  if (!still) {
    // Removed meanwhile: its crawl or mirror runs on by itself, but the run
    // must still end, or the id stays in the running set for good.
    const ServiceResult<RunOutcome> gone = core::fail(still.error());
    service.finish_schedule_run(id, result, gone);
    if (result.crawl_id) service.release_crawl(*result.crawl_id);
    co_return core::fail(std::move(still).error());
  }
  ScheduleResult now = still->last_result.value_or(ScheduleResult{result.started_at, {}, {}, "running", {}, {}, {}, {}, {}, {}});
  boost::asio::co_spawn(boost::asio::make_strand(service.runtime().executor()),
                        scheduled_run_task(std::move(context)), boost::asio::detached);
  co_return now;
}

Awaitable<std::vector<std::string>> recover_interrupted_runs(Service service) {
  std::vector<std::string> ids;
  // Posted after the record is saved, and only by the program whose save
  // recorded the run: two programs recovering at once alert once.
  for (Service::RecoveredRun& run : service.recover_interrupted_schedule_run_records()) {
    log()->warn("schedule {}: its last run was interrupted when its process ended", run.schedule.id);
    co_await post_failure_alert(service, run.schedule, run.result.crawl_id, run.result.mirror_job, "interrupted",
                                run.result.message);
    ids.push_back(std::move(run.schedule.id));
  }
  co_return ids;
}

Awaitable<ServiceResult<RunOutcome>> run_schedule_job(Service service, Schedule schedule,
                                                      std::optional<std::string> crawl_id,
                                                      std::optional<std::string> mirror_job) {
  if (crawl_id) co_return co_await crawl_branch(std::move(service), std::move(schedule), std::move(*crawl_id));
  if (mirror_job) co_return co_await mirror_branch(std::move(service), std::move(*mirror_job));
  co_return core::fail(ServiceError::internal("nothing was started"));
}

// --- The alert ------------------------------------------------------------------------------

std::string alert_address_for_log(std::string_view address) {
  auto url = core::Url::parse(address);
  if (!url) return "(an address that does not read)";
  std::string shown = std::string(url->scheme()) + "://" + std::string(url->hostname());
  if (!url->port().empty()) shown += ":" + std::string(url->port());
  return shown;
}

std::optional<std::string> post_regression_alert(std::string_view address, const std::string& body,
                                                 std::chrono::milliseconds timeout) {
  auto url = core::Url::parse(address);
  if (!url) return "invalid URL: " + std::string(core::message(url.error()));
  if (url->scheme() != "http" && url->scheme() != "https") {
    return "scheme '" + std::string(url->scheme()) + "' is not allowed (only http and https)";
  }
  std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), &curl_easy_cleanup);
  if (!curl) return std::string("the HTTP client could not be set up");
  const std::string href(url->href());
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  std::unique_ptr<curl_slist, void (*)(curl_slist*)> header_list(headers, &curl_slist_free_all);
  char error[CURL_ERROR_SIZE] = {};
  curl_easy_setopt(curl.get(), CURLOPT_URL, href.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDS, body.c_str());
  curl_easy_setopt(curl.get(), CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
  // The answer's body is not read.
  curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION,
                   +[](char*, size_t size, size_t count, void*) -> size_t { return size * count; });
  const CURLcode rc = curl_easy_perform(curl.get());
  if (rc != CURLE_OK) return error[0] ? std::string(error) : std::string(curl_easy_strerror(rc));
  long status = 0;
  curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
  if (status >= 200 && status <= 299) return std::nullopt;
  return "the server answered " + std::to_string(status) + " " +
         std::string(fetch::reason_phrase(static_cast<std::uint16_t>(status)));
}

}  // namespace quarnel::service
