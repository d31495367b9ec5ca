// Schedules as settings.json keeps them: when a crawl or mirror runs on its
// own, what it exports and imports, and how the last run went. Every key is
// written, unset values as null; readers refuse a missing required key or a
// repeated key, and keep the keys they do not know (a newer version's) for
// the file's next save.
//
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/export_options/export_spec.h"
#include "core/json/json.h"
#include "core/records/crawl_facts.h"
#include "core/records/timestamp.h"
#include "mirror/options.h"
#include "service/schedules/change_summary.h"
#include "service/service_error.h"

namespace quarnel::service {

// A wall-clock time in the computer's local zone.
using LocalDateTime = std::chrono::local_time<std::chrono::nanoseconds>;

struct DailySpec {
  std::string time;  // "HH:MM" as the user gave it
  core::json::Object unknown_keys{};
  friend bool operator==(const DailySpec&, const DailySpec&) = default;
};
struct WeeklySpec {
  std::uint8_t weekday = 0;  // Monday 0 ... Sunday 6
  std::string time;
  core::json::Object unknown_keys{};
  friend bool operator==(const WeeklySpec&, const WeeklySpec&) = default;
};
struct EveryHoursSpec {
  std::uint32_t hours = 0;
  core::json::Object unknown_keys{};
  friend bool operator==(const EveryHoursSpec&, const EveryHoursSpec&) = default;
};
struct OnceSpec {
  LocalDateTime at{};
  core::json::Object unknown_keys{};
  friend bool operator==(const OnceSpec&, const OnceSpec&) = default;
};
// daily (0), weekly (1), every_hours (2), once (3).
using ScheduleSpec = std::variant<DailySpec, WeeklySpec, EveryHoursSpec, OnceSpec>;

struct CrawlAction {
  std::optional<std::string> profile;
  std::optional<core::CrawlConfig> config;
  std::optional<std::string> name;
  core::json::Object unknown_keys{};
  friend bool operator==(const CrawlAction&, const CrawlAction&) = default;
};
struct MirrorAction {
  mirror::MirrorOptions options = mirror::MirrorOptions::defaults();
  friend bool operator==(const MirrorAction&, const MirrorAction&) = default;
};
using ScheduleAction = std::variant<CrawlAction, MirrorAction>;

struct ScheduleImport {
  std::string file;
  std::string name;
  std::optional<std::uint64_t> url_column;
  std::optional<std::uint64_t> priority_column;
  core::json::Object unknown_keys{};
  friend bool operator==(const ScheduleImport&, const ScheduleImport&) = default;
};

// Why a scheduled run failed, as a record a front end words; a result kept
// before it was recorded has only its message.
struct ScheduleFailure {
  // "crawl": its crawl ended in `state`, with the crawl's failure cause
  // ("storage", "file_lost", "worker", "analysis") when one is known;
  // "mirror": its download ended in `state`, with the cause
  // "every_download_failed" when none of its downloads came; "interrupted": the process
  // running it ended.
  // "import": its crawl finished, but an import of the run failed (the
  // result's `import_problems` say which).
  // "error": a step of the run failed; `state` is the error's kind
  // ("invalid_input", "io" ...), `cause` its cause code when it has one
  // ("no_start_url", "profile_missing", "no_crawl_config", "folder_in_use",
  // the crawl causes above, the managed browser's "browser_unsupported_platform",
  // "browser_download_status", "browser_unreachable", "browser_download_corrupt",
  // "browser_launch_failed"), `system_error` the system's error number and
  // `http_status` the status a download server answered with.
  std::string what;
  std::optional<std::string> state;
  std::optional<std::string> cause;
  std::optional<std::int64_t> system_error;
  std::optional<std::uint32_t> http_status = std::nullopt;
  // Why its crawl ended so, in the crawl's own words ("robots.txt of ...
  // disallows the start URL"), where no cause code says it.
  std::optional<std::string> reason = std::nullopt;
  // Why its crawl reached no page, as the engine found it: `reason` worded
  // in English, this for a front end to word in its own language.
  std::optional<core::StartProblem> start_problem = std::nullopt;
  friend bool operator==(const ScheduleFailure&, const ScheduleFailure&) = default;
};

// The failure record of a run that a ServiceError ended, for the front end
// to word in its own language (the message stays for the log and the console).
ScheduleFailure schedule_failure_of(const ServiceError& error);

// An import of a run that failed, while the run went on.
struct ScheduleImportProblem {
  std::string file;
  // The system's error number behind it, when it came from one.
  std::optional<std::int64_t> system_error;
  friend bool operator==(const ScheduleImportProblem&, const ScheduleImportProblem&) = default;
};

// The record of an import of `file` that failed with `error`.
ScheduleImportProblem schedule_import_problem_of(const std::string& file, const ServiceError& error);

struct ScheduleResult {
  core::Timestamp started_at{};
  std::optional<core::Timestamp> finished_at;
  std::optional<bool> ok;
  std::string message;
  std::optional<std::string> crawl_id;
  std::optional<std::string> mirror_job;
  std::vector<std::string> outputs;
  std::optional<ChangeSummary> changes;
  std::optional<ScheduleFailure> failure;
  std::vector<ScheduleImportProblem> import_problems;
  core::json::Object unknown_keys{};
  friend bool operator==(const ScheduleResult&, const ScheduleResult&) = default;
};

// What a scheduled run hands over when it succeeds.
// A run whose crawl or download did not end well hands over its `failure`.
struct RunOutcome {
  std::string message;
  std::vector<std::string> outputs;
  std::optional<ChangeSummary> changes;
  std::optional<ScheduleFailure> failure;
  std::vector<ScheduleImportProblem> import_problems;
};

// A schedule read without `created_at` was created at the moment of reading.
core::Timestamp schedule_read_time();

struct Schedule {
  std::string id;
  std::string name;
  ScheduleSpec spec;
  ScheduleAction action;
  std::vector<core::ExportSpec> exports;
  std::vector<ScheduleImport> imports;
  bool enabled = true;
  core::Timestamp created_at = schedule_read_time();
  std::optional<core::Timestamp> last_run;
  std::optional<ScheduleResult> last_result;
  std::optional<std::string> baseline_crawl;
  // The creation time the baseline's crawl file holds (its "created_at"):
  // what tells the baseline from another crawl file given its name since.
  // Not written while absent.
  std::optional<std::string> baseline_created_at;
  std::optional<std::string> alert_webhook;
  core::json::Object unknown_keys{};
  friend bool operator==(const Schedule&, const Schedule&) = default;
};

// "daily", "weekly", "every_hours", "once".
std::string_view schedule_kind_name(const ScheduleSpec& spec);

// Hours 0-23 and minutes 0-59, one or two digits each, nothing else.
std::optional<std::chrono::minutes> parse_schedule_time(std::string_view text);

// The hours an every-hours schedule may wait between runs: 1 to 8784 (a
// leap year), for a schedule added, changed or read from settings.json
// alike; "hours must be between 1 and 8784" for any other, none for these.
inline constexpr std::uint32_t kMaxEveryHours = 8784;
std::optional<std::string> every_hours_refusal(std::uint32_t hours);

// The check of a schedule that is added or changed: every-hours needs 1 to
// 8784 hours; daily and weekly need a readable time of day (blanks around
// it allowed).
ServiceResult<void> validate_schedule(const Schedule& schedule);

// The schedule as it is stored, checked as validate_schedule checks it: a
// daily or weekly time of day without the blanks around it, so that the
// stored text reads as the time it was accepted as; a crawl configuration
// within the limits a crawl starts with (crawl_limits.h), refused with the
// start's message; and its paths (a download's folders and cookies file,
// the export folders, the import files) absolute from the working folder,
// where they were typed. Every path that stores a schedule (the console's
// `schedule add`, the desktop's form and edits, a settings patch) goes
// through it.
ServiceResult<Schedule> schedule_to_store(Schedule schedule);

// A stored schedule's paths as its runs and edits take them: a download's
// folders (mirror_paths.h), the export folders and the import files, each
// full. One kept relative (by an older version, or by hand) is refused
// rather than read from whatever folder the program runs in. Errors:
// invalid input "the {what} {path} is not a full path: add the schedule
// again from the folder it was typed in".
ServiceResult<void> refuse_relative_schedule_paths(const Schedule& schedule);

// Refuses an export folder whose name says it is a compressed file or an
// archive (exporting::out_folder_refusal): the run would make a folder of
// that name. validate_schedule checks it too.
ServiceResult<void> refuse_compressed_export_folders(const Schedule& schedule);

// A schedule's own configuration (a crawl's config, a download's options)
// holding a value its file read kept aside, the field at its default: run
// so, it would not be the run the user stored, so it is refused as a
// profile that does not read is. Errors: invalid input "the schedule's
// {path} is invalid ({reason}); {kKeptScheduleValueEnd}".
inline constexpr std::string_view kKeptScheduleValueEnd =
    "its value is kept in the file as it is and the schedule does not run until it is set again";
ServiceResult<void> refuse_kept_schedule_values(const Schedule& schedule);

// What keeps a stored schedule (written by hand, or by an older version)
// from running, by the rules its store and its runs apply: a time or a
// download option past its bound, its own crawl configuration outside the
// crawl limits or with no usable start URL, a kept value, a relative path.
// Said where schedules are listed, as the run would fail. Errors: invalid
// input, the first rule's message; for the configuration "the schedule's
// action.crawl.config: {message}".
ServiceResult<void> refuse_stored_schedule(const Schedule& schedule);

// When the schedule next runs, in UTC; none for a once schedule that has run
// or a time of day that does not read. Uses the computer's local zone.
std::optional<core::Timestamp> next_run(const Schedule& schedule);
// The same in a named zone of the time-zone database ("Europe/Berlin").
std::optional<core::Timestamp> next_run_in_zone(const Schedule& schedule, std::string_view zone);

// Local time of `t` formatted "%Y-%m-%d %H:%M".
std::string format_local_minutes(core::Timestamp t);
// The wall-clock time of `t` in the computer's local zone, fractions kept.
LocalDateTime to_local_date_time(core::Timestamp t);
// Local time of `t`, whole seconds, in a date pattern ("%Y-%m-%d %H:%M:%S").
std::string format_local_time(core::Timestamp t, const std::string& pattern);
// A local date-time in a pattern ("%Y-%m-%dT%H:%M").
std::string format_local_date_time(LocalDateTime t, const std::string& pattern);
// "%Y-%m-%dT%H:%M", else "%Y-%m-%dT%H:%M:%S".
std::optional<LocalDateTime> parse_local_minutes_or_seconds(std::string_view text);

// Fails with "path contains invalid UTF-8 characters" when a path of the
// schedule cannot be written.
ServiceResult<void> check_schedule_writable(const Schedule& schedule);

}  // namespace quarnel::service

namespace quarnel::core::json {
template <> struct JsonRecord<service::DailySpec> {
  static constexpr auto unknown_members = &service::DailySpec::unknown_keys;
  static RecordDesc<service::DailySpec> describe();
};
template <> struct JsonRecord<service::WeeklySpec> {
  static constexpr auto unknown_members = &service::WeeklySpec::unknown_keys;
  static RecordDesc<service::WeeklySpec> describe();
};
template <> struct JsonRecord<service::EveryHoursSpec> {
  static constexpr auto unknown_members = &service::EveryHoursSpec::unknown_keys;
  static RecordDesc<service::EveryHoursSpec> describe();
};
template <> struct JsonRecord<service::OnceSpec> {
  static constexpr auto unknown_members = &service::OnceSpec::unknown_keys;
  static RecordDesc<service::OnceSpec> describe();
};
template <> struct JsonTagged<service::ScheduleSpec> {
  static TaggedDesc<service::ScheduleSpec> describe();
};
template <> struct JsonRecord<service::CrawlAction> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static constexpr auto unknown_members = &service::CrawlAction::unknown_keys;
  static RecordDesc<service::CrawlAction> describe();
};
template <> struct JsonTagged<service::ScheduleAction> {
  static TaggedDesc<service::ScheduleAction> describe();
};
template <> struct JsonRecord<service::ScheduleImport> {
  static constexpr auto unknown_members = &service::ScheduleImport::unknown_keys;
  static RecordDesc<service::ScheduleImport> describe();
};
template <> struct JsonRecord<service::ScheduleFailure> {
  static RecordDesc<service::ScheduleFailure> describe();
};
template <> struct JsonRecord<service::ScheduleImportProblem> {
  static RecordDesc<service::ScheduleImportProblem> describe();
};
template <> struct JsonRecord<service::ScheduleResult> {
  static constexpr auto unknown_members = &service::ScheduleResult::unknown_keys;
  static RecordDesc<service::ScheduleResult> describe();
};
template <> struct JsonRecord<service::Schedule> {
  static constexpr FloatStyle float_style = FloatStyle::config;
  static constexpr auto unknown_members = &service::Schedule::unknown_keys;
  static RecordDesc<service::Schedule> describe();
};
}  // namespace quarnel::core::json
