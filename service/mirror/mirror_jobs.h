// The mirror jobs the service keeps: one record per job started, in memory
// and in the data directory's mirrors.json, so jobs can be listed, followed,
// cancelled and removed, also after a restart and from every program that
// shares the data directory. The file is read record by record: a job that
// does not read (a newer version's) stays in the file as it was, and keys a
// record does not know go back with it. The records hold no secret:
// the options they carry have no HTTP password, no user information in the
// proxy address and no credential header values; the running engine keeps
// them.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/json/json.h"
#include "core/json/record_list.h"
#include "core/records/timestamp.h"
#include "core/result.h"
#include "mirror/events.h"
#include "mirror/options.h"

namespace quarnel::service {

enum class MirrorJobStatus : std::uint8_t { running, completed, cancelled, failed, interrupted };

struct MirrorProgress {
  std::uint64_t files = 0;
  std::uint64_t bytes = 0;
  std::uint64_t queued = 0;
  friend bool operator==(const MirrorProgress&, const MirrorProgress&) = default;
};

struct MirrorJob {
  std::string id;
  mirror::MirrorOptions options = mirror::MirrorOptions::defaults();
  MirrorJobStatus status = MirrorJobStatus::running;
  core::Timestamp started_at{};
  std::optional<core::Timestamp> finished_at;
  MirrorProgress progress;
  std::optional<mirror::MirrorReport> report;
  std::optional<std::string> error;
  // The error's cause code (mirror/failure_cause.h) and the system's error
  // number, for a front end to word; none for a cause only `error` says, and
  // in records kept before.
  std::optional<std::string> error_cause = std::nullopt;
  std::optional<std::int64_t> error_system_error = std::nullopt;
  core::json::Object unknown_keys{};
  friend bool operator==(const MirrorJob&, const MirrorJob&) = default;
};

// mirrors.json as read: the jobs, and those that did not read, as written.
using MirrorJobList = core::json::RecordList<MirrorJob>;

// The options as the registry keeps them: no HTTP password, no user
// information in the proxy, and every other secret masked as a listing
// masks it (header values, URL passwords in the start URLs and referer).
mirror::MirrorOptions registry_options(const mirror::MirrorOptions& options);

// mirrors.json: a JSON array of job objects, read one job at a time; fails
// only for a text that is no JSON array. The reasons of the jobs that do
// not read name what is wrong (a missing key, a status outside the five
// names, ...).
core::Result<MirrorJobList, std::string> read_mirror_job_list(std::string_view text);
// The same, refusing the whole text for its first job that does not read.
core::Result<std::vector<MirrorJob>, std::string> read_mirror_jobs(std::string_view text);
// What of mirrors.json did not read but is kept in it, one sentence each,
// naming the file: each job that did not read, and each value kept in its
// field's place.
std::vector<std::string> mirror_job_list_warnings(const std::filesystem::path& file, const MirrorJobList& list);
// Pretty, two blanks per level, the unread jobs after the others; fails for
// a path that is not UTF-8 text.
core::Result<std::string, std::string> mirror_job_list_json(const MirrorJobList& list);
core::Result<std::string, std::string> mirror_jobs_json(const std::vector<MirrorJob>& jobs);

// Finished jobs the registry keeps; older ones leave it as newer ones end,
// so mirrors.json stays small however many runs a schedule makes.
inline constexpr std::size_t kKeptFinishedMirrorJobs = 100;

// Removes the jobs that are not running beyond the `keep` that ended last
// (finished_at, else started_at; for equal times the later in the list);
// the order of the others stays.
void prune_finished_mirror_jobs(std::vector<MirrorJob>& jobs, std::size_t keep);

// What opening does with the jobs of a process that is gone: every running
// job for which `still_runs` says no becomes interrupted.
void mark_running_jobs_interrupted(std::vector<MirrorJob>& jobs,
                                   const std::function<bool(const MirrorJob&)>& still_runs = {});

// The record at the end of a run: the engine's report or its error, with
// the error's cause.
void finish_mirror_job(MirrorJob& job, core::Timestamp finished_at,
                       const core::Result<mirror::MirrorReport, core::CoreError>& outcome);

}  // namespace quarnel::service

namespace quarnel::core::json {
template <>
struct JsonEnum<service::MirrorJobStatus> {
  static constexpr std::array<std::string_view, 5> names = {"running", "completed", "cancelled",
                                                            "failed", "interrupted"};
};
template <>
struct JsonRecord<service::MirrorProgress> {
  static RecordDesc<service::MirrorProgress> describe();
};
template <>
struct JsonRecord<service::MirrorJob> {
  static constexpr auto unknown_members = &service::MirrorJob::unknown_keys;
  static RecordDesc<service::MirrorJob> describe();
};
}  // namespace quarnel::core::json
