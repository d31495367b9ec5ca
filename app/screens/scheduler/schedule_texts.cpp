/*
 * Turns stored schedules and run results into the window's sentences, mostly by picking a
 * translation key from a variant's type or a stored code and filling in its arguments. A run's
 * outcome goes from run_result_text to failure_text and, for a failed step, on to step_cause_text,
 * each trying the specific wording before a general one. Stored codes are matched against fixed
 * lists before they become part of a key, so an unknown code does not end up in a key that has no
 * text. It also picks the two crawls a schedule's last run can be compared by. Nothing is kept
 * between calls.
 */
#include "app/screens/scheduler/schedule_texts.h"

#include <array>
#include <filesystem>

#include "app/backend/service/service_error_text.h"
#include "app/i18n/translate.h"
#include "app/ui/number_format.h"
#include "app/ui/start_problem_text.h"
#include "core/export_options/export_ids.h"

namespace quarnel::app::screens {
namespace {

// Index 0 is Monday. The names are the last part of the scheduler.when.weekly keys, not words to
// show, so their spelling has to match those keys.
constexpr std::array<std::string_view, 7> kWeekdays = {"monday", "tuesday",  "wednesday", "thursday",
                                                       "friday", "saturday", "sunday"};

std::string text(std::string_view key, std::initializer_list<TextArg> args = {}) {
  // The span only points at the caller's arguments, which live until the call ends; the result is
  // a string of its own.
  return translate(key, std::nullopt, std::span<const TextArg>(args.begin(), args.size())).str();
}

// Changes ASCII letters only, whatever the locale: "csv" becomes "CSV", and the bytes of other
// UTF-8 characters stay as they are.
std::string upper(std::string value) {
  for (char& c : value) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return value;
}

}  // namespace

std::string cadence_text(const service::ScheduleSpec& spec) {
  if (const auto* every = std::get_if<service::EveryHoursSpec>(&spec)) {
    return translate_plural("scheduler.when.every_hours", every->hours).str();
  }
  if (const auto* daily = std::get_if<service::DailySpec>(&spec)) {
    return text("scheduler.when.daily", {arg("time", daily->time)});
  }
  if (const auto* weekly = std::get_if<service::WeeklySpec>(&spec)) {
    // Clamped so that a stored weekday out of range stays inside the array: 9 reads as 6, Sunday.
    const std::string_view day = kWeekdays[std::min<std::size_t>(weekly->weekday, 6)];
    return text("scheduler.when.weekly." + std::string(day), {arg("time", weekly->time)});
  }
  // std::get throws when the variant holds another type, so a cadence added to ScheduleSpec needs
  // its own branch above this line.
  const auto& once = std::get<service::OnceSpec>(spec);
  return text("scheduler.when.once_at",
              {arg("at", ui::format_date_time_text(service::format_local_date_time(once.at, "%Y-%m-%d %H:%M")))});
}

std::string next_run_text(const service::NextRun& next) {
  std::string when;
  // The time of an At is already local and is only reformatted. An alternative not named in this
  // chain shows as an en dash.
  if (const auto* at = std::get_if<service::next_at::At>(&next)) when = ui::format_date_time_text(at->local_time);
  else if (std::holds_alternative<service::next_at::Soon>(next)) when = text("scheduler.next.soon");
  else if (std::holds_alternative<service::next_at::Disabled>(next)) when = text("scheduler.next.disabled");
  else if (std::holds_alternative<service::next_at::Done>(next)) when = text("scheduler.next.done");
  else when = "\u2013";
  return text("scheduler.row.next", {arg("when", when)});
}

// Gives one text per export, in the same order.
std::vector<std::string> export_entry_texts(const std::vector<service::ScheduleExportLabel>& exports) {
  std::vector<std::string> out;
  for (const service::ScheduleExportLabel& entry : exports) {
    std::string what;
    if (const auto* tab = std::get_if<service::export_what::Tab>(&entry.what)) {
      what = translate("tab." + std::string(core::tab_key(tab->tab)), core::tab_label(tab->tab)).str();
    } else if (std::holds_alternative<service::export_what::Bulk>(entry.what)) {
      what = text("scheduler.export_what.bulk");
    } else if (std::holds_alternative<service::export_what::Report>(entry.what)) {
      what = text("scheduler.export_what.report");
    } else if (std::holds_alternative<service::export_what::Sitemap>(entry.what)) {
      what = text("scheduler.export_what.sitemap");
    } else if (const auto* preset = std::get_if<service::export_what::Preset>(&entry.what)) {
      // A preset's name is shown as stored, without translation.
      what = preset->name;
    } else {
      what = text("ai_pages.title");
    }
    out.push_back(text("scheduler.row.export_item", {arg("format", upper(entry.format)), arg("what", what)}));
  }
  return out;
}

std::string target_text(const service::ScheduleRow& row) {
  // A profile's name wins over the target when the row has both.
  if (row.profile) return text("scheduler.row.profile", {arg("name", *row.profile)});
  return row.target;
}

std::string exports_text(const std::vector<service::ScheduleExportLabel>& exports) {
  if (exports.empty()) return text("scheduler.export.none");
  std::string out;
  for (const std::string& entry : export_entry_texts(exports)) {
    if (!out.empty()) out += ", ";
    out += entry;
  }
  return out;
}

// Gives the older crawl first and the last run's crawl second. The baseline named by the run's own
// change summary wins over the row's baseline_crawl. There is no pair when the last run has no
// crawl, no baseline is known, or the baseline is that same crawl. With baseline "a" and last
// crawl "b" the pair is {"a", "b"}.
std::optional<std::pair<std::string, std::string>> schedule_compare_pair(const service::ScheduleRow& row) {
  if (!row.last_result || !row.last_result->crawl_id) return std::nullopt;
  const std::string current = *row.last_result->crawl_id;
  std::optional<std::string> previous;
  if (row.last_result->changes && row.last_result->changes->baseline) previous = row.last_result->changes->baseline;
  else previous = row.baseline_crawl;
  if (!previous || *previous == current) return std::nullopt;
  return std::pair{*previous, current};
}

std::string change_reason_label(std::string_view reason) {
  for (std::string_view known : {"new_broken", "lost_indexable", "new_error_type", "health_drop"}) {
    if (reason == known) return text("scheduler.changes.reason." + std::string(known));
  }
  // A reason without a text of its own is shown as its raw code.
  return std::string(reason);
}

std::string_view change_verdict_key(ChangeVerdict verdict) {
  switch (verdict) {
    case ChangeVerdict::regression: return "scheduler.changes.regression";
    case ChangeVerdict::new_broken: return "scheduler.changes.no_regression_new_broken";
    case ChangeVerdict::more_errors: return "scheduler.changes.no_regression_more_errors";
    case ChangeVerdict::no_regression: break;
  }
  // Stands outside the switch, so a value matching no case still returns a key.
  return "scheduler.changes.no_regression";
}

namespace {

// A crawl's or a download's end state as the History and Downloads screens
// name it; the scheduler's own name where neither has one.
std::string end_state_text(std::string_view what, std::string_view state) {
  std::string lower(state);
  for (char& c : lower) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  // Comes before the general list because "failed" is in both: a failed mirror takes the
  // download's wording, while a running one falls through to the history's. A state in neither,
  // such as "Interrupted", is returned in its stored letter case.
  if (what == "mirror" && (lower == "cancelled" || lower == "failed")) return text("download.job." + lower);
  for (std::string_view known : {"idle", "running", "paused", "analysing", "finished", "failed", "stopped"}) {
    if (lower == known) return text("history.state." + lower);
  }
  return std::string(state);
}

// Why a step of the run failed, from its cause code, else the system's
// reason, else the error's kind as the window says any service error.
std::string step_cause_text(const service::ScheduleResult& result) {
  // Needs a result with a failure; failure_text has checked that before it calls here.
  const service::ScheduleFailure& failure = *result.failure;
  if (failure.cause) {
    // Two lists because the codes belong to two key families. A code in neither is tried as a
    // browser failure, and after that the system error decides.
    for (std::string_view known : {"no_start_url", "profile_missing", "no_crawl_config", "folder_in_use"}) {
      if (*failure.cause == known) return text("scheduler.result.cause." + *failure.cause);
    }
    for (std::string_view known : {"storage", "file_lost", "worker", "analysis"}) {
      if (*failure.cause == known) return text("app.notice.crawl_cause." + *failure.cause);
    }
    if (auto browser = browser_failure_text(*failure.cause, failure.http_status)) return std::move(*browser);
  }
  if (auto reason = stored_system_cause_text(failure.system_error)) return std::move(*reason);
  service::ServiceError error(service::ServiceErrorKind::Internal, result.message);
  // Finds the kind whose name equals the stored state. The loop ends at Internal, so a kind
  // declared after it would not be found, and an unmatched state keeps Internal.
  for (std::uint8_t k = 0; k <= static_cast<std::uint8_t>(service::ServiceErrorKind::Internal); ++k) {
    const auto kind = static_cast<service::ServiceErrorKind>(k);
    if (failure.state && service::kind_name(kind) == *failure.state) error.kind = kind;
  }
  return service_error_text(error);
}

// What the run's failure record says, in the window's language; none for a
// result kept before failures were recorded so.
std::optional<std::string> failure_text(const service::ScheduleResult& result) {
  if (!result.failure) return std::nullopt;
  const service::ScheduleFailure& failure = *result.failure;
  const std::string state = failure.state ? end_state_text(failure.what, *failure.state) : std::string();
  // For a crawl the order is known cause, start problem, stored reason, then the bare end state. A
  // cause not in the list does not stop the later ones from being tried.
  if (failure.what == "crawl") {
    if (failure.cause) {
      for (std::string_view known : {"storage", "file_lost", "worker", "analysis"}) {
        if (*failure.cause != known) continue;
        return text("scheduler.result.crawl_ended_because",
                    {arg("state", state), arg("cause", text("app.notice.crawl_cause." + *failure.cause))});
      }
    }
    // Why it reached no page, in the window's language; else the crawl's
    // own words, as the console and the alert give them.
    if (failure.start_problem) {
      return text("scheduler.result.crawl_ended_because",
                  {arg("state", state), arg("cause", ui::start_problem_text(*failure.start_problem))});
    }
    if (failure.reason) return text("scheduler.result.crawl_ended_because", {arg("state", state), arg("cause", *failure.reason)});
    return text("scheduler.result.crawl_ended", {arg("state", state)});
  }
  // Comparing an empty optional with a text is simply false, so the cause needs no check of its
  // own here.
  if (failure.what == "mirror" && failure.cause == "every_download_failed") {
    return text("scheduler.result.mirror_nothing_fetched");
  }
  // Without a reason there is nothing to fill the sentence with, and the mirror falls through to
  // the branches for its state.
  if (failure.what == "mirror" && failure.cause == "nothing_reached" && failure.reason) {
    return text("scheduler.result.mirror_nothing_reached", {arg("reason", *failure.reason)});
  }
  if (failure.what == "error") return text("scheduler.result.failed_because", {arg("cause", step_cause_text(result))});
  // Compared in the stored letter case. A mirror that is "Interrupted", or has no state, goes on
  // to the next branch and is told as an interruption.
  if (failure.what == "mirror" && failure.state && *failure.state != "Interrupted") {
    return text("scheduler.result.mirror_ended", {arg("state", state)});
  }
  if (failure.what == "interrupted" || failure.what == "mirror") {
    if (result.crawl_id) return text("scheduler.result.interrupted_resumable", {arg("id", *result.crawl_id)});
    return text("scheduler.result.interrupted");
  }
  // Any other kind of failure is left to the caller, which falls back to the result's message.
  return std::nullopt;
}

std::string import_problem_text(const service::ScheduleImportProblem& problem) {
  std::string said = text("scheduler.result.import_failed", {arg("file", problem.file)});
  if (auto reason = stored_system_cause_text(problem.system_error)) said += ": " + *reason;
  return said;
}

}  // namespace

std::string run_result_text(const service::ScheduleResult& result) {
  // ok has three states: empty means the run has not ended, so this test has to come before ok is
  // dereferenced.
  if (!result.ok) return text("scheduler.result.running");
  // A run whose crawl finished and whose import failed is told as the
  // crawl's end with its problems, as a failure.
  const bool import_failed = result.failure && result.failure->what == "import";
  if (!*result.ok && !import_failed) {
    // The recorded failure comes first, then the stored message, then the bare statement that the
    // run failed.
    if (std::optional<std::string> said = failure_text(result)) return std::move(*said);
    if (result.message.empty()) return text("scheduler.result.failed");
    return text("scheduler.result.failed_because", {arg("cause", result.message)});
  }
  // A mirror job is reported before any crawl id is looked at.
  if (result.mirror_job) return text("scheduler.result.mirror_completed", {arg("id", *result.mirror_job)});
  if (!result.crawl_id) return text("scheduler.result.done");
  // The export files: what the run wrote beside its change summary.
  std::uint64_t files = 0;
  for (const std::string& output : result.outputs) {
    // Compares the file name alone, so the folder does not matter: two exports beside changes.json
    // give 2.
    if (std::filesystem::path(output).filename() != "changes.json") ++files;
  }
  const TextArg args[] = {arg("id", *result.crawl_id), arg("n", ui::format_count(files))};
  // The count is passed twice: as a number to choose the plural form, and as formatted text for
  // the sentence.
  std::string said = translate_plural("scheduler.result.crawl_finished", files, args).str();
  // The run's imports that failed, each by its file and the system's reason.
  if (!result.import_problems.empty()) {
    std::string problems;
    for (const service::ScheduleImportProblem& problem : result.import_problems) {
      if (!problems.empty()) problems += ", ";
      problems += import_problem_text(problem);
    }
    said += " " + text("scheduler.result.problems", {arg("problems", problems)});
  }
  return said;
}

}  // namespace quarnel::app::screens
