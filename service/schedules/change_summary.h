// The change summary of a scheduled crawl as settings.json, changes.json and
// the regression alert carry it: seventeen keys in a fixed order, every key
// always written, absent values as null, each count as a [name, number] pair.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "analysis/site/crawl_comparison.h"
#include "core/json/json.h"

namespace quarnel::service {

using analysis::ChangeSummary;

struct Schedule;

// Indented by two spaces per level: the text of changes.json.
std::string change_summary_json(const ChangeSummary& summary);
// The same object as an insertion-ordered value.
core::json::Value change_summary_value(const ChangeSummary& summary);

// {"event": "regression", "schedule": {"id", "name"}, "start_url",
// "baseline_crawl_id", "crawl_id", "changes"} in that order.
core::json::Value build_regression_alert(const Schedule& schedule, std::string_view start_url,
                                         std::string_view baseline_crawl_id, std::string_view crawl_id,
                                         const ChangeSummary& summary);

// {"event": "failed", "schedule": {"id", "name"}, "start_url", "crawl_id"
// (null when the run started none), "mirror_job_id" (a download's schedule
// only; null when the run started none), "state", "reason"} in that order:
// a run whose crawl or download did not end well (a site that is down, a
// stop, a launch that failed, a process killed). `state` is the lower-case
// state it ended in ("failed", "stopped", "cancelled", "interrupted");
// `reason` the run's closing message. `mirror_job` is given for a download's
// schedule, holding its job's id when one was started.
core::json::Value build_failure_alert(const Schedule& schedule, std::string_view start_url,
                                      const std::optional<std::string>& crawl_id, std::string_view state,
                                      std::string_view reason,
                                      const std::optional<std::optional<std::string>>& mirror_job = std::nullopt);

}  // namespace quarnel::service

namespace quarnel::core::json {
template <> struct JsonRecord<analysis::FindingRef> { static RecordDesc<analysis::FindingRef> describe(); };
template <> struct JsonRecord<analysis::WorsenedFinding> {
  static RecordDesc<analysis::WorsenedFinding> describe();
};
template <> struct JsonRecord<analysis::ChangeSummary> { static RecordDesc<analysis::ChangeSummary> describe(); };
}  // namespace quarnel::core::json
