/*
 * Turns stored JSON text into jobs, stopping at the first malformed one, and relabels jobs still
 * marked running, in the typed status and the stored record alike.
 */
#include "service/mirror_jobs.h"

namespace quarnel::service {

namespace json = core::json;

core::Result<std::vector<MirrorJob>, std::string> read_mirror_jobs(std::string_view text) {
  auto parsed = json::parse(text);
  if (!parsed) return core::fail(parsed.error().to_string());
  if (!parsed->is_array()) return core::fail(json::invalid_type("a value", "a sequence"));
  std::vector<MirrorJob> jobs;
  for (const json::Value& item : parsed->as_array()) {
    if (!item.is_object()) return core::fail(json::invalid_type("a value", "struct MirrorJob"));
    MirrorJob job;
    job.record = item.as_object();
    // This pointer, like `id` below, looks into `job.record`, so the record must stay unmoved
    // until both are read.
    const json::Value* status = job.record.find("status");
    if (status == nullptr) return core::fail(json::missing_field("status"));
    if (!status->is_string()) return core::fail(json::invalid_type("a value", "a string"));
    auto named = json::enum_from_name<MirrorJobStatus>(status->as_string());
    if (!named) return core::fail(std::move(named).error());
    job.status = *named;
    // Unlike a bad status, a missing or non-string id is no error: `job.id` stays empty.
    if (const json::Value* id = job.record.find("id"); id != nullptr && id->is_string()) {
      job.id = id->as_string();
    }
    jobs.push_back(std::move(job));
  }
  return jobs;
}

void mark_running_jobs_interrupted(std::vector<MirrorJob>& jobs) {
  for (MirrorJob& job : jobs) {
    if (job.status != MirrorJobStatus::running) continue;
    job.status = MirrorJobStatus::interrupted;
    // The record carries its own status text, which would otherwise still say "running" beside the
    // changed enum.
    job.record.insert_or_assign("status", json::Value(std::string(json::enum_name(job.status))));
  }
}

}  // namespace quarnel::service
