// The desktop scheduler screen's row of one schedule: what it runs, when it
// runs next, how it last went and what it exports. Times are local, "%Y-%m-%d
// %H:%M".
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/export_options/export_spec.h"
#include "service/schedules/schedule.h"

namespace quarnel::service {

class Service;

namespace next_at {
struct At {
  std::string local_time;
  friend bool operator==(const At&, const At&) = default;
};
struct Disabled {
  friend bool operator==(const Disabled&, const Disabled&) = default;
};
struct Done {
  friend bool operator==(const Done&, const Done&) = default;
};
struct Soon {
  friend bool operator==(const Soon&, const Soon&) = default;
};
// No next run could be computed and there was no last run: what the desktop
// shows for a row whose `schedule_row` says soon.
struct Unset {
  friend bool operator==(const Unset&, const Unset&) = default;
};
}  // namespace next_at
using NextRun = std::variant<next_at::At, next_at::Disabled, next_at::Done, next_at::Soon, next_at::Unset>;

namespace export_what {
struct Tab {
  core::Tab tab;
  friend bool operator==(const Tab&, const Tab&) = default;
};
struct Bulk {
  friend bool operator==(const Bulk&, const Bulk&) = default;
};
struct Report {
  friend bool operator==(const Report&, const Report&) = default;
};
struct Sitemap {
  friend bool operator==(const Sitemap&, const Sitemap&) = default;
};
struct Preset {
  std::string name;
  friend bool operator==(const Preset&, const Preset&) = default;
};
struct Cards {
  friend bool operator==(const Cards&, const Cards&) = default;
};
}  // namespace export_what

struct ScheduleExportLabel {
  std::string format;  // "csv", "xlsx", "json", "ndjson", "xml"
  std::variant<export_what::Tab, export_what::Bulk, export_what::Report, export_what::Sitemap,
               export_what::Preset, export_what::Cards>
      what;
  friend bool operator==(const ScheduleExportLabel&, const ScheduleExportLabel&) = default;
};

struct ScheduleRow {
  std::string id;
  std::string name;
  // The first start URL, else "profile: <name>" for a crawl of a saved
  // profile (the console's form); `profile` then names the profile, for a
  // front end to word the label in its own language.
  std::string target;
  std::optional<std::string> profile;
  bool is_download = false;
  bool enabled = true;
  bool running = false;
  ScheduleSpec spec;
  NextRun next;
  std::optional<std::string> last_run;
  std::optional<ScheduleResult> last_result;
  std::vector<ScheduleExportLabel> exports;
  std::optional<std::string> baseline_crawl;
  std::optional<std::string> alert_webhook;
  // What keeps the stored schedule from running (refuse_stored_schedule: one
  // written by hand past a limit, say), in the service's words, as the
  // console's list warns of it; none when it runs.
  std::optional<std::string> does_not_run;
};

// Never fails: a schedule no longer in the settings shows "done" or "soon".
ScheduleRow schedule_row(const Service& service, const Schedule& schedule);

// The same with the next run computed by `next` (for a fixed zone in tests).
ScheduleRow schedule_row_with(const Service& service, const Schedule& schedule,
                              const std::function<std::optional<core::Timestamp>(const Schedule&)>& next);

}  // namespace quarnel::service
