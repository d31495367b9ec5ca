// Schedule run records that settings.json could not take. A run whose
// record cannot be saved (a full disk) is not lost, nor later taken for one
// whose process ended: the record stays in memory, every later save of the
// settings carries it until one succeeds, the schedule readers show it
// meanwhile, and the schedule's lock stays held until it is written.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "core/records/timestamp.h"
#include "service/schedules/schedule.h"
#include "service/service.h"

namespace quarnel::service {

// What a run changed of its schedule and no save has written yet.
struct UnsavedScheduleRun {
  std::optional<core::Timestamp> last_run;
  std::optional<ScheduleResult> last_result;
  std::optional<std::string> baseline_crawl;
  std::optional<std::string> baseline_created_at;
  bool save_failed = false;  // a save did not take it: its writing is logged
  friend bool operator==(const UnsavedScheduleRun&, const UnsavedScheduleRun&) = default;
};

using UnsavedScheduleRuns = std::map<std::string, UnsavedScheduleRun>;

// Puts the unsaved records into a settings record about to be saved; what
// it carried, to be forgotten once that save has succeeded.
UnsavedScheduleRuns carry_unsaved_schedule_runs(Service::Inner& inner, Settings& record);
// After the save of `carried`: the records it wrote are forgotten (unless
// changed since), and the locks held only for them let go.
void forget_saved_schedule_runs(Service::Inner& inner, const UnsavedScheduleRuns& carried);
// The schedule as this process knows it: the stored one with its unsaved record.
void show_unsaved_schedule_run(const Service::Inner& inner, Schedule& schedule);

}  // namespace quarnel::service
