// A new schedule as the scheduler screen's form gives it. The stored
// schedules and their rows are the scheduler's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace quarnel::app {

namespace cadence {
struct EveryHours {
  std::uint32_t hours = 1;
  friend bool operator==(const EveryHours&, const EveryHours&) = default;
};
struct Daily {
  std::string time;  // local "HH:MM"
  friend bool operator==(const Daily&, const Daily&) = default;
};
struct Weekly {
  std::string time;
  std::uint8_t weekday = 0;  // 0 Monday to 6 Sunday
  friend bool operator==(const Weekly&, const Weekly&) = default;
};
struct OnceIn {
  std::uint32_t hours = 1;  // from now
  friend bool operator==(const OnceIn&, const OnceIn&) = default;
};
struct OnceAt {
  std::string at;  // local "%Y-%m-%d %H:%M"
  friend bool operator==(const OnceAt&, const OnceAt&) = default;
};
}  // namespace cadence
using ScheduleCadence =
    std::variant<cadence::EveryHours, cadence::Daily, cadence::Weekly, cadence::OnceIn, cadence::OnceAt>;

enum class ScheduleExportChoice : std::uint8_t {
  none,
  csv_internal,
  xlsx_internal_issues,
  json_internal_issues,
  ndjson_internal_issues,
  xml_internal_issues
};

struct NewSchedule {
  std::string name;  // also the crawl's name
  std::string url;   // the one start URL
  std::optional<std::string> alert_webhook;
  ScheduleCadence cadence;
  ScheduleExportChoice export_choice = ScheduleExportChoice::none;
  friend bool operator==(const NewSchedule&, const NewSchedule&) = default;
};

// A stored schedule as the form edits it. What the form has no field or
// entry for is left none and stays as stored: the start URL of a crawl of a
// profile, a cadence such as every 12 hours, exports set up elsewhere.
//
// Only what the form changed is carried, the rest left none: another
// program's change to the schedule since the form opened stays.
struct ScheduleEdit {
  std::optional<std::string> name;
  std::optional<std::string> url;  // replaces the first start URL
  std::optional<std::optional<std::string>> alert_webhook;  // an inner none clears it
  std::optional<ScheduleCadence> cadence;
  std::optional<ScheduleExportChoice> export_choice;
  friend bool operator==(const ScheduleEdit&, const ScheduleEdit&) = default;
};

}  // namespace quarnel::app
