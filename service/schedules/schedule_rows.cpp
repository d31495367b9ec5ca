/*
 * Builds a display row from the schedule the caller passes and asks the service for the rest: the
 * stored copy, from which the next run is computed, and whether the schedule is running.
 */
#include "service/schedules/schedule_rows.h"

#include "service/service.h"

namespace quarnel::service {

namespace {

std::string target_of(const Schedule& s) {
  if (const auto* mirror = std::get_if<MirrorAction>(&s.action)) {
    return mirror->options.urls.empty() ? std::string() : mirror->options.urls.front();
  }
  // std::get throws for an action of another kind, so a new kind needs its own branch above this
  // line.
  const auto& crawl = std::get<CrawlAction>(s.action);
  if (crawl.config && !crawl.config->start_urls.empty()) return crawl.config->start_urls.front();
  if (crawl.profile) return "profile: " + *crawl.profile;
  return {};
}

ScheduleExportLabel label_of(const core::ExportSpec& spec) {
  ScheduleExportLabel label;
  label.format = std::string(core::json::enum_name(spec.format));
  // The cases follow the order of the alternatives in the spec's kind: reordering those could give
  // wrong labels without a compile error. Index 5 and up count as cards.
  switch (spec.kind.index()) {
    case 0: label.what = export_what::Tab{std::get<0>(spec.kind).tab}; break;
    case 1: label.what = export_what::Bulk{}; break;
    case 2: label.what = export_what::Report{}; break;
    case 3: label.what = export_what::Sitemap{}; break;
    case 4: label.what = export_what::Preset{std::get<4>(spec.kind).name}; break;
    default: label.what = export_what::Cards{}; break;
  }
  return label;
}

}  // namespace

ScheduleRow schedule_row_with(const Service& service, const Schedule& schedule,
                              const std::function<std::optional<core::Timestamp>(const Schedule&)>& next) {
  ScheduleRow row;
  std::optional<core::Timestamp> at;
  if (auto stored = service.get_schedule(schedule.id)) at = next(*stored);
  if (at) {
    // Disabled shows only where a time was computed; a disabled schedule without one shows Done or
    // Soon.
    row.next = schedule.enabled ? NextRun(next_at::At{format_local_minutes(*at)}) : NextRun(next_at::Disabled{});
  } else {
    row.next = schedule.last_run ? NextRun(next_at::Done{}) : NextRun(next_at::Soon{});
  }
  row.id = schedule.id;
  row.name = schedule.name;
  row.target = target_of(schedule);
  // The same order as in target_of: the profile is set only where the target reads "profile: ...",
  // so a config with start URLs leaves it empty.
  if (const auto* crawl = std::get_if<CrawlAction>(&schedule.action);
      crawl && crawl->profile && !(crawl->config && !crawl->config->start_urls.empty())) {
    row.profile = crawl->profile;
  }
  row.is_download = std::holds_alternative<MirrorAction>(schedule.action);
  row.spec = schedule.spec;
  if (schedule.last_run) row.last_run = format_local_minutes(*schedule.last_run);
  row.last_result = schedule.last_result;
  for (const auto& spec : schedule.exports) {
    ScheduleExportLabel label = label_of(spec);
    // Only neighbours are compared: report, report, tab, report gives three labels. Exports that
    // differ only in a setting the label leaves out merge as well.
    if (row.exports.empty() || !(row.exports.back() == label)) row.exports.push_back(std::move(label));
  }
  row.running = service.is_schedule_running(schedule.id);
  row.enabled = schedule.enabled;
  row.baseline_crawl = schedule.baseline_crawl;
  row.alert_webhook = schedule.alert_webhook;
  if (auto refused = refuse_stored_schedule(schedule); !refused) row.does_not_run = refused.error().message;
  return row;
}

ScheduleRow schedule_row(const Service& service, const Schedule& schedule) {
  return schedule_row_with(service, schedule, [](const Schedule& s) { return next_run(s); });
}

}  // namespace quarnel::service
