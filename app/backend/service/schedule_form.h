// The scheduler screen's new-schedule form as a complete schedule: the
// desktop's default crawl configuration with the one start URL, the cadence
// as the scheduler's timing, and the chosen exports into the data
// directory's exports folder.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "app/backend/schedule_records.h"
#include "core/config/crawl_config.h"
#include "core/records/timestamp.h"
#include "core/result.h"
#include "service/schedules/schedule.h"

namespace quarnel::app {

// A local date and time in "%Y-%m-%d %H:%M"; the refusals read as the date
// parser's ("input is out of range", "trailing input", ...).
core::Result<service::LocalDateTime, std::string> parse_local_minutes(std::string_view text);

// Nothing is checked that the service checks itself; fails only for a date
// and time that does not read.
core::Result<service::Schedule, std::string> schedule_from_form(const NewSchedule& form,
                                                                core::CrawlConfig default_config,
                                                                const std::filesystem::path& data_dir,
                                                                core::Timestamp now);

// The cadence of the form as the scheduler's timing; a once-in cadence
// counts from `now`.
core::Result<service::ScheduleSpec, std::string> schedule_spec_of(const ScheduleCadence& cadence, core::Timestamp now);
// The export choice of the form as exports into the data directory's exports folder.
std::vector<core::ExportSpec> schedule_exports_of(ScheduleExportChoice choice, const std::filesystem::path& data_dir);

// The stored schedule with the form's edit applied; what the edit leaves
// none stays as stored.
core::Result<service::Schedule, std::string> edited_schedule(service::Schedule schedule, const ScheduleEdit& edit,
                                                             const std::filesystem::path& data_dir,
                                                             core::Timestamp now);

}  // namespace quarnel::app
