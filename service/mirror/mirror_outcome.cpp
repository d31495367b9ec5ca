/*
 * Reduces a mirror job's record to one verdict, and turns the verdict's outcome into a JSON key or
 * a job state. mirror_verdict takes the counts and first failures from the report, then picks the
 * outcome by status; the counts decide only for a completed run or one stopped at its quota.
 * told_reason later joins the reason to the first failure.
 */
#include "service/mirror/mirror_outcome.h"

namespace quarnel::service {

std::optional<std::string> MirrorVerdict::told_reason() const {
  if (!reason) return std::nullopt;
  // Only the outcomes with failed downloads get the suffix. The reason of a run that reached
  // nothing already names its URL, and an engine error stands by itself.
  if (!downloads_failed() || !first_failure) return reason;
  return *reason + "; first: " + first_failure->url + ": " + first_failure->error;
}

MirrorVerdict mirror_verdict(const MirrorJob& job) {
  MirrorVerdict v;
  // Without a report the counts stay 0 and both records empty, so a completed job falls through to
  // the plain completed outcome below.
  if (job.report) {
    const mirror::MirrorReport& r = *job.report;
    v.failed = r.files_failed;
    v.reached = r.files_saved + r.files_unchanged + r.files_failed;
    if (!r.failures.empty()) v.first_failure = r.failures.front();
    if (!r.start_skipped.empty()) v.first_start_skip = r.start_skipped.front();
  }
  switch (job.status) {
    case MirrorJobStatus::running: v.outcome = MirrorOutcome::running; break;
    case MirrorJobStatus::failed:
      v.outcome = MirrorOutcome::failed;
      v.reason = job.error.value_or("mirror failed");
      break;
    case MirrorJobStatus::interrupted:
      v.outcome = MirrorOutcome::interrupted;
      v.reason = "the program running it ended";
      break;
    case MirrorJobStatus::completed:
    case MirrorJobStatus::cancelled: {
      // A run stopped at its quota is recorded cancelled: the report tells.
      const bool quota = job.report && job.report->stop_reason == mirror::StopReason::quota_reached;
      // Tested before the counts: a cancelled run with 2 failed downloads is still just cancelled,
      // with no reason.
      if (job.status == MirrorJobStatus::cancelled && !quota) {
        v.outcome = MirrorOutcome::cancelled;
      } else if (v.reached == 0 && v.first_start_skip) {
        v.outcome = MirrorOutcome::nothing_reached;
        v.reason = "nothing could be reached: " + v.first_start_skip->url + ": " + v.first_start_skip->error;
      } else if (v.failed > 0 && v.failed >= v.reached) {
        // reached includes failed, so the two are equal exactly when nothing was saved or kept: 0
        // + 0 + 4 gives 4 of 4.
        v.outcome = MirrorOutcome::every_download_failed;
        v.reason = v.failed == 1 ? std::string("its download failed")
                                 : "every download failed (" + std::to_string(v.failed) + ")";
      } else if (v.failed > 0) {
        v.outcome = MirrorOutcome::some_downloads_failed;
        v.reason = std::to_string(v.failed) + " of " + std::to_string(v.reached) + " downloads failed";
      } else {
        v.outcome = quota ? MirrorOutcome::quota_reached : MirrorOutcome::completed;
      }
      break;
    }
  }
  return v;
}

std::string_view mirror_outcome_key(MirrorOutcome outcome) {
  switch (outcome) {
    case MirrorOutcome::running: return "running";
    case MirrorOutcome::completed: return "completed";
    case MirrorOutcome::quota_reached: return "quota_reached";
    case MirrorOutcome::some_downloads_failed: return "some_downloads_failed";
    case MirrorOutcome::every_download_failed: return "every_download_failed";
    case MirrorOutcome::nothing_reached: return "nothing_reached";
    case MirrorOutcome::cancelled: return "cancelled";
    case MirrorOutcome::failed: return "failed";
    case MirrorOutcome::interrupted: return "interrupted";
  }
  // Reached only by a value outside the enumerators; with no default case, compilers can warn when
  // a new one is not handled.
  return "failed";
}

MirrorJobStatus mirror_told_status(MirrorOutcome outcome) {
  switch (outcome) {
    case MirrorOutcome::running: return MirrorJobStatus::running;
    case MirrorOutcome::completed:
    case MirrorOutcome::quota_reached:
    case MirrorOutcome::some_downloads_failed: return MirrorJobStatus::completed;
    case MirrorOutcome::every_download_failed:
    case MirrorOutcome::nothing_reached:
    case MirrorOutcome::failed: return MirrorJobStatus::failed;
    case MirrorOutcome::cancelled: return MirrorJobStatus::cancelled;
    case MirrorOutcome::interrupted: return MirrorJobStatus::interrupted;
  }
  return MirrorJobStatus::failed;
}

}  // namespace quarnel::service
