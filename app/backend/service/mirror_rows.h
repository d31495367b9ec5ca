// One row of the website-download list, built from a mirror job of the
// service and the latest activity text of that job.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "app/backend/mirror_records.h"
#include "service/mirror/mirror_jobs.h"
#include "service/mirror/mirror_outcome.h"

namespace quarnel::app {

// The text key of what a job shows when the program was closed while it ran
// and it has no error of its own.
inline constexpr std::string_view kInterruptedDownload = "download.job.interrupted";

// Figures a job's record does not hold. `stored`: what the engine's state
// file in the job's folder lists (files and their bytes, URLs still queued);
// mirrors.json keeps the zeros the start wrote for a job the program's end
// cut short. `carried`: what a resumed job had saved before, which its new
// run counts on from.
struct ExtraMirrorFigures {
  std::optional<service::MirrorProgress> stored;
  std::optional<service::MirrorProgress> carried;
};

// A job shows the state it is told in (its verdict's).
MirrorJobRow build_mirror_job_row(const service::MirrorJob& job, const std::string& activity,
                                  const ExtraMirrorFigures& extra = {});
// "2 of 9 downloads failed", in the window's language.
std::string downloads_failed_text(const service::MirrorVerdict& verdict);
// Why a job that ended told failed without an error of its own failed:
// none of its downloads came, or it reached nothing; none otherwise.
std::optional<std::string> mirror_verdict_text(const service::MirrorVerdict& verdict);

// The figures of the state file in `folder`; none without a readable one.
// Blocking: the file lists every file of the copy.
std::optional<service::MirrorProgress> stored_mirror_figures(const std::filesystem::path& folder);

// Why a file of a download failed, or why the whole job did, in the
// window's language from the cause code the mirror gave it (and the
// server's status or the system's reason it names); none for a cause with
// no code, or a code this version does not know, whose English message
// is then shown as stored.
std::optional<std::string> mirror_cause_text(const std::optional<std::string>& cause,
                                             std::optional<std::uint32_t> status,
                                             std::optional<std::int64_t> system_error);
// A failed file's reason: its cause in words, else the stored message.
std::string failed_file_reason(const mirror::FailureRecord& failure);
// A failed job's error: its cause in words, else the stored message; none
// for a job without an error.
std::optional<std::string> mirror_job_error_text(const service::MirrorJob& job);

// The activity line of a job whose download waits for another try: which
// address, the error, and the attempt against the limit.
std::string retry_activity_text(const mirror::event::Retrying& retry);

}  // namespace quarnel::app
