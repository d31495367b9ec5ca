#include "app/screens/scheduler/new_schedule_request.h"

#include "app/screens/scheduler/schedule_texts.h"
#include "app/screens/split_strings.h"
#include "core/text/ascii.h"
#include "core/url_utils/url_utils.h"
#include "service/schedules/schedule.h"

namespace quarnel::app::screens {
namespace {

// A webhook's scheme, and whether a stored target is a start URL (a
// profile's is a name): the letter case does not count, as for a start URL.
bool web_scheme(std::string_view text) {
  const std::string head = core::text::ascii_lower(text.substr(0, 8));
  return head.starts_with("http://") || head.starts_with("https://");
}

}  // namespace

core::Result<NewSchedule, std::string_view> new_schedule_request(const NewTaskInputs& inputs) {
  const std::string name = trim_text(inputs.name);
  // The start URL by the rule every front end reads a typed one with.
  auto typed = core::url_utils::start_url_as_typed(inputs.url);
  const std::string webhook = trim_text(inputs.webhook);
  const std::string time = trim_text(inputs.time);
  if (name.empty() || !typed) return core::fail(std::string_view("scheduler.new.invalid"));
  const std::string url = std::move(*typed);
  if (!webhook.empty() && !web_scheme(webhook)) return core::fail(std::string_view("scheduler.new.invalid_webhook"));
  // The time the scheduler would refuse, told in the window's words first.
  const bool timed = inputs.cadence == 2 || inputs.cadence == 3;
  if (timed && !service::parse_schedule_time(time)) return core::fail(std::string_view("scheduler.new.invalid_time"));
  NewSchedule request;
  request.name = name;
  request.url = url;
  if (!webhook.empty()) request.alert_webhook = webhook;
  switch (inputs.cadence) {
    case 0: request.cadence = cadence::EveryHours{1}; break;
    case 1: request.cadence = cadence::EveryHours{6}; break;
    case 2: request.cadence = cadence::Daily{time}; break;
    case 3: request.cadence = cadence::Weekly{time, static_cast<std::uint8_t>(inputs.weekday)}; break;
    case 4: request.cadence = cadence::OnceIn{1}; break;
    default: request.cadence = cadence::OnceIn{24}; break;
  }
  request.export_choice = static_cast<ScheduleExportChoice>(std::min<std::size_t>(inputs.export_choice, 5));
  return request;
}

bool edits_start_url(const service::ScheduleRow& row) { return row.target.empty() || web_scheme(row.target); }

NewTaskInputs edit_inputs(const service::ScheduleRow& row) {
  NewTaskInputs in;
  in.name = row.name;
  // A target the form does not edit (a saved profile) is shown as the row
  // says it, in the window's language.
  in.url = edits_start_url(row) ? row.target : target_text(row);
  in.webhook = row.alert_webhook.value_or(std::string());
  in.cadence = kKeptChoice;
  if (const auto* every = std::get_if<service::EveryHoursSpec>(&row.spec)) {
    if (every->hours == 1) in.cadence = 0;
    if (every->hours == 6) in.cadence = 1;
  } else if (const auto* daily = std::get_if<service::DailySpec>(&row.spec)) {
    in.cadence = 2;
    in.time = daily->time;
  } else if (const auto* weekly = std::get_if<service::WeeklySpec>(&row.spec)) {
    in.cadence = 3;
    in.time = weekly->time;
    in.weekday = std::min<std::size_t>(weekly->weekday, 6);
  }
  // The exports the form's entries make: none, the internal tab as CSV, or
  // the internal tab and the findings in one format.
  using service::export_what::Tab;
  auto internal = [](const service::ScheduleExportLabel& e) {
    const auto* tab = std::get_if<Tab>(&e.what);
    return tab != nullptr && tab->tab == core::Tab::internal;
  };
  auto findings = [](const service::ScheduleExportLabel& e) {
    return std::holds_alternative<service::export_what::Bulk>(e.what) ||
           std::holds_alternative<service::export_what::Report>(e.what);
  };
  in.export_choice = kKeptChoice;
  const auto& exports = row.exports;
  if (exports.empty()) {
    in.export_choice = 0;
  } else if (exports.size() == 1 && exports[0].format == "csv" && internal(exports[0])) {
    in.export_choice = 1;
  } else if (exports.size() == 2 && exports[0].format == exports[1].format && internal(exports[0]) &&
             findings(exports[1])) {
    constexpr std::array<std::string_view, 4> kFormats = {"xlsx", "json", "ndjson", "xml"};
    for (std::size_t i = 0; i < kFormats.size(); ++i) {
      if (exports[0].format == kFormats[i]) in.export_choice = i + 2;
    }
  }
  return in;
}

core::Result<ScheduleEdit, std::string_view> schedule_edit_request(const NewTaskInputs& inputs,
                                                                   const service::ScheduleRow& opened) {
  const bool with_url = edits_start_url(opened);
  // The form's inputs and those it opened with, read by one rule: what
  // reads alike was not changed here.
  auto read = [&](const NewTaskInputs& in) {
    NewTaskInputs checked = in;
    // A start URL the form does not edit passes the new schedule's check.
    if (!with_url) checked.url = "https://";
    if (checked.cadence == kKeptChoice) checked.cadence = 0;
    if (checked.export_choice == kKeptChoice) checked.export_choice = 0;
    return new_schedule_request(checked);
  };
  auto request = read(inputs);
  if (!request) return core::fail(request.error());
  const NewTaskInputs was_inputs = edit_inputs(opened);
  const auto was = read(was_inputs);
  // A row the form could not have made (a name of spaces alone) compares
  // with nothing: everything is sent.
  auto changed = [&](auto field) { return !was || !(field(*request) == field(*was)); };
  ScheduleEdit edit;
  if (changed([](const NewSchedule& r) { return r.name; })) edit.name = request->name;
  if (with_url && changed([](const NewSchedule& r) { return r.url; })) edit.url = request->url;
  if (changed([](const NewSchedule& r) { return r.alert_webhook; })) edit.alert_webhook = request->alert_webhook;
  if (inputs.cadence != kKeptChoice &&
      (inputs.cadence != was_inputs.cadence || changed([](const NewSchedule& r) { return r.cadence; }))) {
    edit.cadence = request->cadence;
  }
  if (inputs.export_choice != kKeptChoice && inputs.export_choice != was_inputs.export_choice) {
    edit.export_choice = request->export_choice;
  }
  return edit;
}

}  // namespace quarnel::app::screens
