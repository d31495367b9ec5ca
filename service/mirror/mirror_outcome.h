// What every program tells of how a mirror job ended: the console (its
// exit code, its closing line, --json), the MCP answers, a scheduled run's
// record and the window read it here, from the job's record alone, so that
// none decides again whether a download did what it was asked. A run whose
// every download failed did not, however its queue ended: a dead host, or a
// site whose robots.txt cannot be read, ends so. Nor did a run that reached
// nothing: its start URLs skipped (robots.txt disallows them, they redirect
// off the site), nothing saved, kept or failed. A run some of whose
// downloads failed (links to missing pages) did, as a crawl with broken
// links does; it still says so, and the console exits 8 for it as wget does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "service/mirror/mirror_jobs.h"

namespace quarnel::service {

enum class MirrorOutcome : std::uint8_t {
  running,
  completed,              // its queue ran out, no download failed
  quota_reached,          // stopped at its download quota, as asked, no download failed
  some_downloads_failed,  // completed or at its quota; some downloads failed, others came
  every_download_failed,  // completed or at its quota; none of its downloads came
  nothing_reached,        // completed; nothing saved, kept or failed: its start URLs were not to be fetched
  cancelled,
  failed,       // the engine could not run it
  interrupted,  // the program running it ended
};

struct MirrorVerdict {
  MirrorOutcome outcome = MirrorOutcome::running;
  // Downloads that failed, and those that ended with a file (saved, or a
  // local copy kept) or failed: the downloads the run reached.
  std::uint64_t failed = 0;
  std::uint64_t reached = 0;
  // The first failure, for the reason.
  std::optional<mirror::FailureRecord> first_failure;
  // The first start URL skipped, for the reason of a run that reached nothing.
  std::optional<mirror::FailureRecord> first_start_skip;
  // What went wrong: the engine's error, "2 of 9 downloads failed", "every
  // download failed (9)", "the program running it ended"; none for a run
  // without failures, or one that was cancelled (its outcome says it).
  std::optional<std::string> reason;

  // The reason with the first failure after it, for a line that stands
  // alone (a scheduled run's message, an MCP answer): "every download
  // failed (9); first: http://h/: disallowed: robots.txt of http://h
  // answered 503".
  std::optional<std::string> told_reason() const;
  // Did what it was asked: to the end of its queue or to its quota, with at
  // least one of the downloads it reached come, or none failed. A
  // scheduled run is ok only then.
  bool ok() const {
    return outcome == MirrorOutcome::completed || outcome == MirrorOutcome::quota_reached ||
           outcome == MirrorOutcome::some_downloads_failed;
  }
  bool downloads_failed() const {
    return outcome == MirrorOutcome::some_downloads_failed || outcome == MirrorOutcome::every_download_failed;
  }
};

MirrorVerdict mirror_verdict(const MirrorJob& job);

// "running", "completed", "quota_reached", "some_downloads_failed",
// "every_download_failed", "nothing_reached", "cancelled", "failed", "interrupted": the
// outcome in every JSON answer.
std::string_view mirror_outcome_key(MirrorOutcome outcome);

// The state a job is told in, by its outcome rather than by how its queue
// ended: a job none of whose downloads came, or that reached nothing, is failed, and one stopped at
// its quota, as asked, completed. Every answer that gives a job's state (an
// MCP answer, a scheduled run's record and alert) reads it here.
MirrorJobStatus mirror_told_status(MirrorOutcome outcome);

}  // namespace quarnel::service
