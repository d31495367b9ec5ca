/*
 * Checks the verdict on job records built in memory, with no download run. job() turns a status,
 * optional counts and a stop reason into a record; the table passes each one through
 * mirror_verdict and compares the outcome, ok() and told_reason(). The lines after the table cover
 * the engine's own error text and samples of the key and state mappings.
 */
#include "service/mirror/mirror_outcome.h"

#include <gtest/gtest.h>

namespace quarnel::service {
namespace {

using S = MirrorJobStatus;
using O = MirrorOutcome;

// Rows fill this by position, so the order of the fields matters: Counts{7, 2, 3} is 7 saved, 2
// unchanged and 3 failed, hence "3 of 12 downloads failed".
struct Counts {
  std::uint64_t saved = 0, unchanged = 0, failed = 0;
  // Start URLs the run never got to.
  std::vector<std::string> start_skipped = {};
};

// Counts of nullopt leave the record without a report, and stop is then ignored. Counts{} gives a
// report with zeros instead, a different input that the table also covers.
MirrorJob job(S status, std::optional<Counts> counts, mirror::StopReason stop = mirror::StopReason::completed) {
  MirrorJob j;
  j.id = "0123456789ab";
  j.status = status;
  if (counts) {
    mirror::MirrorReport r;
    r.stop_reason = stop;
    r.files_saved = counts->saved;
    r.files_unchanged = counts->unchanged;
    r.files_failed = counts->failed;
    for (std::uint64_t i = 0; i < counts->failed; ++i) {
      r.failures.push_back({"http://h.test/" + std::to_string(i), "HTTP 404 Not Found"});
    }
    // Start skips go in their own list and do not raise files_failed, so a run with nothing but
    // skips has reached 0 downloads.
    for (const std::string& url : counts->start_skipped) r.start_skipped.push_back({url, "disallowed by robots.txt"});
    j.report = r;
  }
  return j;
}

// One verdict per job record: the outcome, whether the run did what it was
// asked, and what went wrong. A run at its quota with nothing failed did;
// one none of whose downloads came did not, whether its queue ran out or
// its quota stopped it; one some of whose downloads came did, and says
// which failed.
TEST(MirrorVerdict, OneOutcomePerJobRecord) {
  const auto quota = mirror::StopReason::quota_reached;
  // The reason column holds what told_reason() returns, not the bare reason field, so rows with
  // failed downloads carry the "; first: " part. The row with one start URL skipped and another
  // failed expects the failure's URL, /0, and not the skipped /a: once a download was reached, the
  // skip no longer decides.
  const struct {
    const char* name;
    MirrorJob job;
    O outcome;
    bool ok;
    std::optional<std::string> reason;
  } cases[] = {
      {"running", job(S::running, std::nullopt), O::running, false, std::nullopt},
      {"completed", job(S::completed, Counts{12, 3, 0}), O::completed, true, std::nullopt},
      {"completed, nothing queued", job(S::completed, Counts{}), O::completed, true, std::nullopt},
      {"its start URL not to be fetched", job(S::completed, Counts{0, 0, 0, {"http://h.test/"}}), O::nothing_reached,
       false, "nothing could be reached: http://h.test/: disallowed by robots.txt"},
      {"a start URL skipped, another saved", job(S::completed, Counts{3, 0, 0, {"http://h.test/"}}), O::completed,
       true, std::nullopt},
      {"a start URL skipped, another failed", job(S::completed, Counts{0, 0, 1, {"http://h.test/a"}}),
       O::every_download_failed, false, "its download failed; first: http://h.test/0: HTTP 404 Not Found"},
      {"completed without a report", job(S::completed, std::nullopt), O::completed, true, std::nullopt},
      {"at its quota", job(S::cancelled, Counts{5, 0, 0}, quota), O::quota_reached, true, std::nullopt},
      {"some failed", job(S::completed, Counts{7, 2, 3}), O::some_downloads_failed, true,
       "3 of 12 downloads failed; first: http://h.test/0: HTTP 404 Not Found"},
      {"some failed at its quota", job(S::cancelled, Counts{1, 0, 1}, quota), O::some_downloads_failed, true,
       "1 of 2 downloads failed; first: http://h.test/0: HTTP 404 Not Found"},
      {"its one download failed", job(S::completed, Counts{0, 0, 1}), O::every_download_failed, false,
       "its download failed; first: http://h.test/0: HTTP 404 Not Found"},
      {"every download failed", job(S::completed, Counts{0, 0, 4}), O::every_download_failed, false,
       "every download failed (4); first: http://h.test/0: HTTP 404 Not Found"},
      {"every download failed at its quota", job(S::cancelled, Counts{0, 0, 2}, quota), O::every_download_failed,
       false, "every download failed (2); first: http://h.test/0: HTTP 404 Not Found"},
      {"cancelled", job(S::cancelled, Counts{0, 0, 2}, mirror::StopReason::cancelled), O::cancelled, false,
       std::nullopt},
      {"interrupted", job(S::interrupted, std::nullopt), O::interrupted, false, "the program running it ended"},
      {"failed", job(S::failed, std::nullopt), O::failed, false, "mirror failed"},
  };
  for (const auto& c : cases) {
    // Names the row in a failure message, since every row runs through the same expectations.
    SCOPED_TRACE(c.name);
    const MirrorVerdict verdict = mirror_verdict(c.job);
    EXPECT_EQ(verdict.outcome, c.outcome);
    EXPECT_EQ(verdict.ok(), c.ok);
    EXPECT_EQ(verdict.told_reason(), c.reason);
  }
  // The table's failed row has no error and gets the fallback "mirror failed"; here the error is
  // set and must come through unchanged.
  MirrorJob failed = job(S::failed, std::nullopt);
  failed.error = "cannot create the output folder";
  EXPECT_EQ(mirror_verdict(failed).told_reason(), "cannot create the output folder");
  EXPECT_EQ(mirror_outcome_key(O::every_download_failed), "every_download_failed");
  EXPECT_EQ(mirror_outcome_key(O::quota_reached), "quota_reached");
  EXPECT_EQ(mirror_outcome_key(O::nothing_reached), "nothing_reached");
  // The told state can differ from the recorded one: a job recorded completed that reached nothing
  // is told as failed, and one recorded cancelled at its quota as completed.
  EXPECT_EQ(mirror_told_status(O::nothing_reached), S::failed);
  EXPECT_EQ(mirror_told_status(O::quota_reached), S::completed);
  EXPECT_EQ(mirror_told_status(O::every_download_failed), S::failed);
}

}  // namespace
}  // namespace quarnel::service
