/*
 * Turns what the schedule form holds into a service schedule, and applies edits to an existing
 * one. Both ways go through schedule_spec_of for the cadence and schedule_exports_of for the
 * exports. A typed date and time is read by parse_local_minutes from left to right: each small
 * reader takes its part off the front of the view and returns a refusal, or none when it
 * succeeded. The first refusal ends the reading and becomes the error text of the whole call.
 */
#include "app/backend/service/schedule_form.h"

#include <date/date.h>

#include "app/i18n/translate.h"
#include "core/text/unicode.h"

namespace quarnel::app {
namespace fs = std::filesystem;
namespace {

// The date parser's refusals, in its own words.
constexpr std::string_view kOutOfRange = "input is out of range";
constexpr std::string_view kInvalid = "input contains invalid characters";
constexpr std::string_view kTooShort = "premature end of input";
constexpr std::string_view kTooLong = "trailing input";

using Refusal = std::string_view;

// A fixed set, so the result does not depend on the C locale, and a char with a negative value is
// no problem as it would be for std::isspace.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void skip_spaces(std::string_view& s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
}

// At least one digit, at most `max`; what follows stays in `s`.
std::optional<Refusal> number(std::string_view& s, std::size_t max, std::int64_t& value) {
  // Text that has ended is told apart from text that goes on with something other than a digit,
  // which is refused as invalid below.
  if (s.empty()) return kTooShort;
  value = 0;
  std::size_t i = 0;
  for (; i < s.size() && i < max; ++i) {
    const char c = s[i];
    if (c < '0' || c > '9') break;
    // Checked before multiplying, so that value * 10 + 9 still fits. It matters for a signed year,
    // whose digits are not limited in number.
    if (value > (std::numeric_limits<std::int64_t>::max() - 9) / 10) return kOutOfRange;
    value = value * 10 + (c - '0');
  }
  if (i == 0) return kInvalid;
  s.remove_prefix(i);
  return std::nullopt;
}

// A numeric field: leading blanks skipped, then the digits, then the range.
std::optional<Refusal> field(std::string_view& s, std::size_t max, std::int64_t low, std::int64_t high,
                             std::int64_t& value) {
  skip_spaces(s);
  // The range is checked before the next separator is read, so a month of 13 is refused as out of
  // range whatever follows it.
  if (auto refused = number(s, max, value)) return refused;
  if (value < low || value > high) return kOutOfRange;
  return std::nullopt;
}

// Without a sign at most four digits are read: "12024-01-01" stops after 1202 and then fails
// because "4" is not the dash. "+12024-01-01" is read in full.
std::optional<Refusal> year(std::string_view& s, std::int64_t& value) {
  skip_spaces(s);
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    const bool negative = s.front() == '-';
    s.remove_prefix(1);
    if (auto refused = number(s, std::numeric_limits<std::size_t>::max(), value)) return refused;
    if (negative) value = -value;
    return std::nullopt;
  }
  return number(s, 4, value);
}

// No blanks are skipped here, so one before a dash or colon is refused, while one after it is
// skipped by the next field.
std::optional<Refusal> literal(std::string_view& s, char c) {
  if (s.empty()) return kTooShort;
  if (s.front() != c) return kInvalid;
  s.remove_prefix(1);
  return std::nullopt;
}

}  // namespace

core::Result<service::LocalDateTime, std::string> parse_local_minutes(std::string_view text) {
  std::string_view s = text;
  std::int64_t y = 0, m = 0, d = 0, hour = 0, minute = 0;
  auto refuse = [](Refusal r) { return core::fail(std::string(r)); };
  if (auto r = year(s, y)) return refuse(*r);
  if (auto r = literal(s, '-')) return refuse(*r);
  if (auto r = field(s, 2, 1, 12, m)) return refuse(*r);
  if (auto r = literal(s, '-')) return refuse(*r);
  if (auto r = field(s, 2, 1, 31, d)) return refuse(*r);
  skip_spaces(s);
  if (auto r = field(s, 2, 0, 23, hour)) return refuse(*r);
  if (auto r = literal(s, ':')) return refuse(*r);
  if (auto r = field(s, 2, 0, 59, minute)) return refuse(*r);
  // Nothing may follow the minutes, not even a blank: "10:305" reads 30 and is refused for the
  // "5".
  if (!s.empty()) return refuse(kTooLong);
  if (y < -262143 || y > 262142) return refuse(kOutOfRange);
  const date::year_month_day day{date::year(static_cast<int>(y)), date::month(static_cast<unsigned>(m)),
                                 date::day(static_cast<unsigned>(d))};
  // The fields were checked one by one, each against its own range. This refuses days their month
  // does not have, such as 30 February.
  if (!day.ok()) return refuse(kOutOfRange);
  const auto since_epoch = date::sys_days(day).time_since_epoch() + std::chrono::hours(hour) +
                           std::chrono::minutes(minute);
  return service::LocalDateTime{std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch)};
}

// Only a typed time, OnceAt, can fail. It is also what is left after the other cases: std::get
// throws for a different alternative, so a new kind of cadence needs its own branch above.
core::Result<service::ScheduleSpec, std::string> schedule_spec_of(const ScheduleCadence& cadence, core::Timestamp now) {
  using namespace service;
  if (const auto* every = std::get_if<cadence::EveryHours>(&cadence)) return ScheduleSpec{EveryHoursSpec{every->hours}};
  if (const auto* daily = std::get_if<cadence::Daily>(&cadence)) return ScheduleSpec{DailySpec{daily->time}};
  if (const auto* weekly = std::get_if<cadence::Weekly>(&cadence)) {
    // A weekday of 7 becomes 0, and 0 to 6 stay as they are.
    return ScheduleSpec{WeeklySpec{static_cast<std::uint8_t>(weekly->weekday % 7), weekly->time}};
  }
  if (const auto* in = std::get_if<cadence::OnceIn>(&cadence)) {
    // The hours are counted from `now` and stored as a fixed time, not as a delay.
    return ScheduleSpec{OnceSpec{to_local_date_time(now + std::chrono::hours(in->hours))}};
  }
  auto at = parse_local_minutes(std::get<cadence::OnceAt>(cadence).at);
  if (!at) return core::fail(std::move(at).error());
  return ScheduleSpec{OnceSpec{*at}};
}

std::vector<core::ExportSpec> schedule_exports_of(ScheduleExportChoice choice, const fs::path& data_dir) {
  std::vector<core::ExportSpec> exports;
  // "{crawl}" goes into the path as it stands; nothing here replaces it.
  const std::string dir = (data_dir / "exports" / "{crawl}").string();
  // These choices give two exports in the same format and folder, the internal tab first and the
  // findings second. The CSV choice gives the tab alone.
  auto tab_and_findings = [&](core::Format format) {
    exports.push_back({core::TabExport{core::Tab::internal, std::nullopt}, format, dir, false});
    exports.push_back({core::BulkExport{core::BulkExportId::findings, {}}, format, dir, false});
  };
  switch (choice) {
    case ScheduleExportChoice::none: break;
    case ScheduleExportChoice::csv_internal:
      exports.push_back({core::TabExport{core::Tab::internal, std::nullopt}, core::Format::csv, dir, false});
      break;
    case ScheduleExportChoice::xlsx_internal_issues: tab_and_findings(core::Format::xlsx); break;
    case ScheduleExportChoice::json_internal_issues: tab_and_findings(core::Format::json); break;
    case ScheduleExportChoice::ndjson_internal_issues: tab_and_findings(core::Format::ndjson); break;
    case ScheduleExportChoice::xml_internal_issues: tab_and_findings(core::Format::xml); break;
  }
  return exports;
}

core::Result<service::Schedule, std::string> schedule_from_form(const NewSchedule& form,
                                                                core::CrawlConfig default_config,
                                                                const fs::path& data_dir, core::Timestamp now) {
  using namespace service;
  core::CrawlConfig config = std::move(default_config);
  // The one address from the form replaces the default configuration's whole list; the other
  // settings are kept.
  config.start_urls = {std::string(core::text::trim_white_space(form.url))};
  auto spec = schedule_spec_of(form.cadence, now);
  if (!spec) return core::fail(std::move(spec).error());

  Schedule schedule;
  schedule.name = form.name;
  schedule.spec = std::move(*spec);
  // The crawl gets the schedule's name, which edited_schedule later relies on to rename both
  // together.
  schedule.action = CrawlAction{std::nullopt, std::move(config), form.name};
  schedule.enabled = true;
  schedule.created_at = now;
  schedule.alert_webhook = form.alert_webhook;
  schedule.exports = schedule_exports_of(form.export_choice, data_dir);
  return schedule;
}

// Works on its own copy of the schedule, and a part the edit leaves out stays as it was. The
// cadence comes first because it is the one part that can be refused, before anything has been
// changed.
core::Result<service::Schedule, std::string> edited_schedule(service::Schedule schedule, const ScheduleEdit& edit,
                                                             const fs::path& data_dir, core::Timestamp now) {
  using namespace service;
  if (edit.cadence) {
    auto spec = schedule_spec_of(*edit.cadence, now);
    if (!spec) return core::fail(std::move(spec).error());
    // A one-time schedule with a last run is done: one made from a schedule
    // that has run would never be due.
    if (std::holds_alternative<OnceSpec>(*spec) && schedule.last_run) {
      return core::fail(translate("backend.error.once_after_run").str());
    }
    schedule.spec = std::move(*spec);
  }
  if (auto* crawl = std::get_if<CrawlAction>(&schedule.action)) {
    // A crawl named after its schedule keeps that name.
    if (edit.name && crawl->name == schedule.name) crawl->name = *edit.name;
    if (edit.url && crawl->config) {
      // Only the first address is replaced, so further start URLs of the crawl are kept.
      std::vector<std::string>& urls = crawl->config->start_urls;
      const std::string url(core::text::trim_white_space(*edit.url));
      if (urls.empty()) urls.push_back(url);
      else urls.front() = url;
    }
  } else if (auto* download = std::get_if<MirrorAction>(&schedule.action); download && edit.url) {
    std::vector<std::string>& urls = download->options.urls;
    const std::string url(core::text::trim_white_space(*edit.url));
    if (urls.empty()) urls.push_back(url);
    else urls.front() = url;
  }
  // This must come after the crawl's name was compared with the old schedule name above. Set
  // earlier, the two would no longer match and the crawl would keep its old name.
  if (edit.name) schedule.name = *edit.name;
  if (edit.alert_webhook) schedule.alert_webhook = *edit.alert_webhook;
  // The new choice replaces the whole list, so choosing none removes the exports.
  if (edit.export_choice) schedule.exports = schedule_exports_of(*edit.export_choice, data_dir);
  return schedule;
}

}  // namespace quarnel::app
