#include "app/screens/scheduler/new_schedule_request.h"

#include "app/screens/split_strings.h"

namespace quarnel::app::screens {
namespace {

bool web_scheme(std::string_view text) { return text.starts_with("http://") || text.starts_with("https://"); }

}  // namespace

core::Result<NewSchedule, std::string_view> new_schedule_request(const NewTaskInputs& inputs) {
  const std::string name = trim_text(inputs.name);
  const std::string url = trim_text(inputs.url);
  const std::string webhook = trim_text(inputs.webhook);
  const std::string time = trim_text(inputs.time);
  if (name.empty() || !web_scheme(url)) return core::fail(std::string_view("scheduler.new.invalid"));
  if (!webhook.empty() && !web_scheme(webhook)) return core::fail(std::string_view("scheduler.new.invalid_webhook"));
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

}  // namespace quarnel::app::screens
