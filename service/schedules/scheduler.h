// The scheduler: one loop per program that, in the process holding the data
// directory's scheduler lock, starts every due schedule; the start of one
// run (also for run-now and the console's run command); and the body of a
// scheduled run: wait for its crawl or mirror, then imports, change summary
// against the baseline, changes.json, exports and the regression alert.
#pragma once

#include <future>
#include <optional>
#include <string>
#include <vector>

#include "service/schedules/schedule.h"
#include "service/service.h"

namespace quarnel::service {

// Spawns scheduler_loop on the service's runtime with its own handle; the
// loop ends only through Service::stop_scheduler.
std::future<void> spawn_scheduler(const Service& service);
Awaitable<void> scheduler_loop(Service service);

// One check at `now`; `zone` names a zone of the time-zone database, none
// the computer's. Returns the ids it started.
Awaitable<std::vector<std::string>> run_due_schedules_at(Service service, core::Timestamp now,
                                                         std::optional<std::string> zone);
Awaitable<std::vector<std::string>> run_due_schedules(Service service);
// Enabled, next run at or before `now`, not running; in stored order.
std::vector<std::string> due_schedule_ids(const Service& service, core::Timestamp now,
                                          const std::optional<std::string>& zone);

// Marks the run begun, launches the crawl or mirror and hands the rest to a
// task. With `wait` the whole run is awaited and its final result returned;
// without, the result as recorded once the task is handed off.
Awaitable<ServiceResult<ScheduleResult>> start_schedule_run(Service service, std::string id, bool wait);

// Records as interrupted every run whose process ended without finishing
// it (Service::recover_interrupted_schedule_runs), then posts each one's
// failure alert, once, from the program whose save recorded it; returns
// their schedule ids.
Awaitable<std::vector<std::string>> recover_interrupted_runs(Service service);

// The body of a run after its launch. The crawl id wins when both are given.
Awaitable<ServiceResult<RunOutcome>> run_schedule_job(Service service, Schedule schedule,
                                                      std::optional<std::string> crawl_id,
                                                      std::optional<std::string> mirror_job);

// Scheme, host and port of an alert address: what the log may show of it
// (the rest often holds a token).
std::string alert_address_for_log(std::string_view address);

// Posts the alert body; the failure reason, or none when the answer was 2xx.
std::optional<std::string> post_regression_alert(std::string_view address, const std::string& body,
                                                 std::chrono::milliseconds timeout);

}  // namespace quarnel::service
