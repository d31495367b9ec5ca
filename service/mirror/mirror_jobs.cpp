/*
 * Turns the list of mirror jobs into JSON text and back, and holds the rules for changing a job's
 * record. Reading yields the usable records along with the entries that could not be read, which
 * the warnings then describe. The functions that change records work in place on the list or job
 * they are given; they take no lock and touch no file, so the caller guards the data and saves it.
 * The record descriptions at the end fix the JSON keys and how times are written.
 */
#include "service/mirror/mirror_jobs.h"

#include <algorithm>

#include "core/fs/record_file.h"
#include "mirror/engine.h"
#include "mirror/options_redact.h"
#include "service/utc_instant.h"

namespace quarnel::service {

namespace json = core::json;

namespace {

// "user:pw@host:3128" and "http://user:pw@host" lose the part before "@".
std::string without_user_info(std::string proxy) {
  const std::size_t scheme = proxy.find("://");
  const std::size_t start = scheme == std::string::npos ? 0 : scheme + 3;
  const std::size_t end = std::min(proxy.find('/', start), proxy.size());
  // Searching backwards from before the first "/" ignores an "@" in the path and takes the last
  // one in the authority, so a password that itself holds an "@" goes whole. The test for 0 keeps
  // end - 1 from wrapping when the text is empty or starts with "/".
  const std::size_t at = proxy.rfind('@', end == 0 ? 0 : end - 1);
  if (at == std::string::npos || at < start) return proxy;
  proxy.erase(start, at + 1 - start);
  return proxy;
}

}  // namespace

mirror::MirrorOptions registry_options(const mirror::MirrorOptions& options) {
  // What a listing shows, and no password at all where the registry has a
  // rule of its own.
  mirror::MirrorOptions out = mirror::redact_mirror_options(options);
  out.http_password.reset();
  // Starts from the caller's proxy and replaces whatever the general redaction left there, so host
  // and port stay readable in the record.
  if (options.proxy) out.proxy = without_user_info(*options.proxy);
  return out;
}

// Fails only when the list as a whole cannot be read. A single bad entry lands in the list's
// unread part with its reason, and the other jobs are still returned.
core::Result<MirrorJobList, std::string> read_mirror_job_list(std::string_view text) {
  auto list = json::read_record_list<MirrorJob>(text);
  if (!list) return core::fail(list.error().to_string());
  return std::move(*list);
}

std::vector<std::string> mirror_job_list_warnings(const std::filesystem::path& file, const MirrorJobList& list) {
  std::vector<std::string> out;
  for (const json::UnreadRecord& unread : list.unread) {
    std::string name;
    // The entry may be any JSON value, so its id is quoted only when it is an object with a string
    // id; otherwise the warning names no job.
    if (unread.value.is_object()) {
      if (const auto* id = unread.value.as_object().find("id"); id && id->is_string()) {
        name = " '" + id->as_string() + "'";
      }
    }
    out.push_back(file.string() + ": the mirror job" + name + " is invalid (" + unread.reason +
                  "); it is kept in the file as it is");
  }
  for (const json::KeptField& kept : list.set_aside) {
    out.push_back(core::fs::kept_value_message(file, kept.path, kept.reason));
  }
  return out;
}

// The strict form: one unreadable entry fails the whole call with that entry's reason, where
// read_mirror_job_list would return the rest.
core::Result<std::vector<MirrorJob>, std::string> read_mirror_jobs(std::string_view text) {
  auto list = read_mirror_job_list(text);
  if (!list) return core::fail(std::move(list).error());
  if (!list->unread.empty()) return core::fail(list->unread.front().reason);
  return std::move(list->records);
}

core::Result<std::string, std::string> mirror_job_list_json(const MirrorJobList& list) {
  for (const MirrorJob& job : list.records) {
    // The probe text is thrown away. Writing the options here first turns options that have no
    // written form into an error before the list is written.
    std::string probe;
    json::Writer out(probe, json::Form::compact, json::FloatStyle::record);
    if (auto ok = mirror::serialize_mirror_options(out, job.options); !ok) return core::fail(ok.error());
  }
  return json::write_record_list(list, json::Form::pretty);
}

core::Result<std::string, std::string> mirror_jobs_json(const std::vector<MirrorJob>& jobs) {
  return mirror_job_list_json(MirrorJobList{jobs, {}});
}

// Running jobs are neither counted nor dropped, and the remaining jobs keep their order. With keep
// 2 and jobs A (ended 10), R (running), B (ended 30) and C (ended 20), A is dropped and R, B, C
// stay.
void prune_finished_mirror_jobs(std::vector<MirrorJob>& jobs, std::size_t keep) {
  std::vector<std::size_t> finished;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (jobs[i].status != MirrorJobStatus::running) finished.push_back(i);
  }
  if (finished.size() <= keep) return;
  // Latest ended first (an interrupted job has only its start), so a job
  // that has just ended stays however long ago it began; a stable sort
  // keeps the later of two equal times first.
  const auto ended = [&](std::size_t i) { return jobs[i].finished_at.value_or(jobs[i].started_at); };
  std::reverse(finished.begin(), finished.end());
  std::stable_sort(finished.begin(), finished.end(),
                   [&](std::size_t a, std::size_t b) { return ended(a) > ended(b); });
  std::vector<bool> drop(jobs.size(), false);
  for (std::size_t i = keep; i < finished.size(); ++i) drop[finished[i]] = true;
  // Closes the gaps in one pass: at is the next free place and never passes i. The check against i
  // avoids moving a job onto itself, and the final resize cuts off the moved-from tail.
  std::size_t at = 0;
  for (std::size_t i = 0; i < jobs.size(); ++i) {
    if (!drop[i]) {
      if (at != i) jobs[at] = std::move(jobs[i]);
      ++at;
    }
  }
  jobs.resize(at);
}

void mark_running_jobs_interrupted(std::vector<MirrorJob>& jobs,
                                   const std::function<bool(const MirrorJob&)>& still_runs) {
  for (MirrorJob& job : jobs) {
    if (job.status != MirrorJobStatus::running) continue;
    // An empty still_runs means that no job runs any more; calling it unchecked would throw. The
    // end time stays unset, which is why pruning falls back to the start time.
    if (still_runs && still_runs(job)) continue;
    job.status = MirrorJobStatus::interrupted;
  }
}

// Sets the end time and final status whatever the status was before. A failure stores the message,
// and a cause code only when one is known, and leaves the report alone.
void finish_mirror_job(MirrorJob& job, core::Timestamp finished_at,
                       const core::Result<mirror::MirrorReport, core::CoreError>& outcome) {
  job.finished_at = finished_at;
  if (!outcome) {
    job.status = MirrorJobStatus::failed;
    job.error = outcome.error().message;
    if (const mirror::FailureCause cause = mirror::run_failure_cause(outcome.error());
        cause != mirror::FailureCause::other) {
      job.error_cause = std::string(mirror::failure_cause_code(cause));
      job.error_system_error = core::portable_error_number(outcome.error().system_error);
    }
    return;
  }
  // A run stopped by its quota counts as cancelled, not completed.
  job.status = outcome->stop_reason == mirror::StopReason::completed ? MirrorJobStatus::completed
                                                                     : MirrorJobStatus::cancelled;
  // The count from progress events can differ from the report's, so the larger one wins and the
  // number shown never drops at the end: 7 recorded and 9 reported gives 9.
  job.progress.files = std::max(job.progress.files, outcome->files_saved);
  job.report = *outcome;
}

}  // namespace quarnel::service

namespace quarnel::core::json {

RecordDesc<service::MirrorProgress> JsonRecord<service::MirrorProgress>::describe() {
  using T = service::MirrorProgress;
  return RecordDesc<T>("MirrorProgress",
                       {field<&T::files>("files"), field<&T::bytes>("bytes"), field<&T::queued>("queued")});
}

// The quoted names are the keys in stored files, so a renamed one no longer matches records
// already written.
RecordDesc<service::MirrorJob> JsonRecord<service::MirrorJob>::describe() {
  using T = service::MirrorJob;
  return RecordDesc<T>("MirrorJob",
                       {
                           field<&T::id>("id"),
                           field<&T::options>("options"),
                           field<&T::status>("status"),
                           field<&T::started_at, service::UtcInstantCodec>("started_at"),
                           field<&T::finished_at, OptionalCodec<service::UtcInstantCodec>>("finished_at"),
                           field<&T::progress>("progress"),
                           field<&T::report>("report"),
                           field<&T::error>("error"),
                           // Only where there is a cause: records and answers without one read as before.
                           field<&T::error_cause>("error_cause").defaulted().omit_when([](const T& j) { return !j.error_cause; }),
                           field<&T::error_system_error>("error_system_error")
                               .defaulted()
                               .omit_when([](const T& j) { return !j.error_system_error; }),
                       });
}

}  // namespace quarnel::core::json
