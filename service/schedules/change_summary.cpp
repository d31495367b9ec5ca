/*
 * Turns change summaries and schedule alerts into JSON. The record descriptions at the end name
 * the keys and their order, and the text and value functions for a summary both go through them.
 * The two alert builders put their objects together by hand, where the order of the insertions is
 * the order of the keys, and the regression alert takes in the summary as a nested value.
 */
#include "service/schedules/change_summary.h"

#include "service/schedules/schedule.h"

namespace quarnel::service {

namespace json = core::json;

// Since this and change_summary_value share one record description, a key added there reaches
// changes.json and the regression alert together.
std::string change_summary_json(const ChangeSummary& summary) {
  return json::write_json(summary, json::Form::pretty);
}

json::Value change_summary_value(const ChangeSummary& summary) { return json::to_value(summary); }

json::Value build_regression_alert(const Schedule& schedule, std::string_view start_url,
                                   std::string_view baseline_crawl_id, std::string_view crawl_id,
                                   const ChangeSummary& summary) {
  // The nested object is finished before it is moved into the body; a key added to it after the
  // move would be lost.
  json::Object who;
  who.insert_or_assign("id", json::Value(schedule.id));
  who.insert_or_assign("name", json::Value(schedule.name));
  json::Object body;
  body.insert_or_assign("event", json::Value(std::string("regression")));
  body.insert_or_assign("schedule", json::Value(std::move(who)));
  body.insert_or_assign("start_url", json::Value(std::string(start_url)));
  body.insert_or_assign("baseline_crawl_id", json::Value(std::string(baseline_crawl_id)));
  body.insert_or_assign("crawl_id", json::Value(std::string(crawl_id)));
  body.insert_or_assign("changes", change_summary_value(summary));
  return json::Value(std::move(body));
}

json::Value build_failure_alert(const Schedule& schedule, std::string_view start_url,
                                const std::optional<std::string>& crawl_id, std::string_view state,
                                std::string_view reason,
                                const std::optional<std::optional<std::string>>& mirror_job) {
  json::Object who;
  who.insert_or_assign("id", json::Value(schedule.id));
  who.insert_or_assign("name", json::Value(schedule.name));
  json::Object body;
  body.insert_or_assign("event", json::Value(std::string("failed")));
  body.insert_or_assign("schedule", json::Value(std::move(who)));
  body.insert_or_assign("start_url", json::Value(std::string(start_url)));
  // The key is written even without a crawl, so a receiver can tell a run that started none by the
  // null.
  body.insert_or_assign("crawl_id", crawl_id ? json::Value(*crawl_id) : json::Value());
  // The two levels of optional carry three cases. An empty outer one leaves the key out, an outer
  // one holding an empty inner one writes null, and a full one writes the id.
  if (mirror_job) body.insert_or_assign("mirror_job_id", *mirror_job ? json::Value(**mirror_job) : json::Value());
  body.insert_or_assign("state", json::Value(std::string(state)));
  body.insert_or_assign("reason", json::Value(std::string(reason)));
  return json::Value(std::move(body));
}

}  // namespace quarnel::service

namespace quarnel::core::json {

using analysis::ChangeSummary;
using analysis::FindingRef;
using analysis::WorsenedFinding;

// The quoted names are the stored keys. Renaming a member is harmless, but changing its text here
// would stop stored findings from reading.
RecordDesc<FindingRef> JsonRecord<FindingRef>::describe() {
  return {"FindingRef", {field<&FindingRef::issue_id>("issue_id"), field<&FindingRef::url>("url")}};
}
RecordDesc<WorsenedFinding> JsonRecord<WorsenedFinding>::describe() {
  return {"WorsenedFinding",
          {field<&WorsenedFinding::issue_id>("issue_id"), field<&WorsenedFinding::before>("before"),
           field<&WorsenedFinding::after>("after")}};
}
// The list order is the order in which the keys are written. new_broken and newly_broken are two
// separate fields, so they must not be merged or swapped. A field added later needs a default as
// the last one has, or summaries stored without it no longer read.
RecordDesc<ChangeSummary> JsonRecord<ChangeSummary>::describe() {
  return {"ChangeSummary",
          {field<&ChangeSummary::health_before>("health_before"),
           field<&ChangeSummary::health_after>("health_after"),
           field<&ChangeSummary::urls_with_errors_before>("urls_with_errors_before"),
           field<&ChangeSummary::urls_with_errors_after>("urls_with_errors_after"),
           field<&ChangeSummary::urls_with_notices_before>("urls_with_notices_before"),
           field<&ChangeSummary::urls_with_notices_after>("urls_with_notices_after"),
           field<&ChangeSummary::urls_with_improvements_before>("urls_with_improvements_before"),
           field<&ChangeSummary::urls_with_improvements_after>("urls_with_improvements_after"),
           field<&ChangeSummary::new_findings>("new_findings"),
           field<&ChangeSummary::worsened_findings>("worsened_findings"),
           field<&ChangeSummary::resolved_findings>("resolved_findings"),
           field<&ChangeSummary::counts>("counts"),
           field<&ChangeSummary::lost_indexable>("lost_indexable"),
           field<&ChangeSummary::new_broken>("new_broken"),
           field<&ChangeSummary::regression>("regression"),
           field<&ChangeSummary::reasons>("reasons"),
           field<&ChangeSummary::baseline>("baseline"),
           // Absent from the summaries stored before it was counted.
           field<&ChangeSummary::newly_broken>("newly_broken").defaulted()}};
}

}  // namespace quarnel::core::json
