// What the new-schedule form sends: its inputs checked and turned into the
// backend's request, or the key of the form's own error.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "app/backend/schedule_records.h"
#include "core/result.h"
#include "service/schedules/schedule_rows.h"

namespace quarnel::app::screens {

inline constexpr std::array<std::string_view, 6> kCadenceKeys = {
    "scheduler.cadence.hourly", "scheduler.cadence.six_hours", "scheduler.cadence.daily",
    "scheduler.cadence.weekly", "scheduler.cadence.once_1h",   "scheduler.cadence.once_24h"};
inline constexpr std::array<std::string_view, 7> kWeekdayKeys = {
    "scheduler.weekday.monday", "scheduler.weekday.tuesday",  "scheduler.weekday.wednesday",
    "scheduler.weekday.thursday", "scheduler.weekday.friday", "scheduler.weekday.saturday",
    "scheduler.weekday.sunday"};
inline constexpr std::array<std::string_view, 6> kExportKeys = {
    "scheduler.export.none",                 "scheduler.export.csv_internal",
    "scheduler.export.xlsx_internal_issues", "scheduler.export.json_internal_issues",
    "scheduler.export.ndjson_internal_issues", "scheduler.export.xml_internal_issues"};

struct NewTaskInputs {
  std::string name, url, webhook, time = "06:00";
  std::size_t cadence = 3;  // weekly
  std::size_t weekday = 0;  // Monday
  std::size_t export_choice = 1;  // CSV of the internal tab
};

// Inputs trimmed; "scheduler.new.invalid", "scheduler.new.invalid_webhook" or
// "scheduler.new.invalid_time" when they do not pass.
core::Result<NewSchedule, std::string_view> new_schedule_request(const NewTaskInputs& inputs);

// The entry a picker adds when editing a schedule whose cadence or exports
// none of its entries give: the stored one, kept as it is.
inline constexpr std::size_t kKeptChoice = 6;
// Whether the form edits the schedule's start URL: a crawl of a saved
// profile names none of its own.
bool edits_start_url(const service::ScheduleRow& row);
// The form's inputs for a stored schedule; a start URL the form does not
// edit is the row's target as the window words it.
NewTaskInputs edit_inputs(const service::ScheduleRow& row);
// The same checks as a new schedule's. Carries only what the inputs change
// from the row the form opened with (`opened`): the start URL only when the
// form edits it, a kept cadence or export left none, so that another
// program's change to the schedule since then stays.
core::Result<ScheduleEdit, std::string_view> schedule_edit_request(const NewTaskInputs& inputs,
                                                                   const service::ScheduleRow& opened);

}  // namespace quarnel::app::screens
