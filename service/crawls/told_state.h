// What every program tells of one crawl: its outcome, whether it can go on,
// whether its analysis has run, its pages and error pages, when it was made
// and why it failed. The console (text, --json, exit code), `crawls list`,
// every MCP answer, the scheduler's runs and baselines, the window and the
// reports read a crawl's state through this record alone; the service builds
// it from the crawl's job snapshot and its file (open crawl) or the file's
// summary (crawl not open), so that no path decides it again.
//
// A figure that the analysis at a crawl's end makes (site-wide findings, the
// finding totals, the health score, orphan pages, link figures) is no value
// while `analysis_done` is false: every path shows it pending, never as 0 or
// as the partial count of the per-page findings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/crawl_facts.h"
#include "core/records/page_render.h"
#include "core/records/timestamp.h"
#include "crawler/crawl_state.h"
#include "export/crawl_overview.h"
#include "service/crawls/crawl_outcome.h"

namespace quarnel::service {

// What a crawl's status and file say, before the rule reads them.
struct ToldFacts {
  // The state as the job snapshot shows it (a stored run under way reads
  // paused, a run stopped with URLs left finished and resumable).
  crawler::CrawlState state = crawler::CrawlState::idle;
  // Paused with no job running for it.
  bool stopped = false;
  // An analysis that was stopped, or cut off by the program's end, before
  // it was done: the crawl's pages are stored, its analysis is not.
  bool analysis_cut = false;
  // Resume goes on with it (resume_crawl): URLs are left, or a run or an
  // analysis of it was cut off, or it failed; never while it runs, here or
  // in another process.
  bool resumable = false;
  bool running_elsewhere = false;
  // By the file's analysis marker (store/link_figures.h, analysis_done_of).
  bool analysis_done = false;
  std::uint64_t pages = 0;
  std::uint64_t errors = 0;
  std::optional<core::Timestamp> created;
  std::optional<core::StartProblem> start_problem;
  std::optional<core::RenderTally> render;
  // The crawl's last error (a failed start, an error of its run).
  std::optional<std::string> error;
};

struct ToldState {
  CrawlOutcome outcome = CrawlOutcome::idle;
  bool resumable = false;
  bool running_elsewhere = false;
  bool analysis_done = false;
  std::uint64_t pages = 0;
  std::uint64_t errors = 0;
  std::optional<core::Timestamp> created;
  // Why the crawl failed: its start reached no page, the browser rendered
  // none of its pages, it stored no page at all, or its run's error. None
  // for a crawl that did not fail.
  std::optional<std::string> reason;
  std::optional<core::StartProblem> start_problem;
  // A crawl that renders its pages in which the browser loaded none.
  bool rendered_no_page = false;

  bool analysis_pending() const { return !analysis_done; }
  // A run that did what it was asked: finished with pages, and with a page
  // rendered where the crawl renders them. A scheduled run is ok only then,
  // and only such a crawl becomes the baseline of the next.
  bool ok() const { return outcome == CrawlOutcome::finished && pages > 0 && !rendered_no_page; }
  friend bool operator==(const ToldState&, const ToldState&) = default;
};

ToldState told_state(const ToldFacts& facts);

// When a crawl was made, open or not: the time its file stores (a copy of
// the file keeps it), else, for a file written before that time was kept,
// the file's birth time as the file system reports it; none when neither
// can be read.
std::optional<core::Timestamp> told_created(const std::optional<core::Timestamp>& stored,
                                            const std::filesystem::path& file);
// For a holder that knows only the shown state and whether it was stopped
// (a crawl being started, a demonstration crawl): its analysis ran when it
// finished unstopped.
ToldState told_without_file(crawler::CrawlState state, bool stopped);

// The reason of a run that finished without storing a page.
inline constexpr std::string_view kStoredNoPageReason = "the crawl stored no page";

// "the crawl reached no page: {reason}", "the crawl rendered no page: {first failure}".
std::string reached_no_page_reason(const core::StartProblem& problem);
std::string rendered_no_page_reason(const core::RenderTally& tally);

// "idle", "running", "paused", "stopped", "analysing", "finished", "failed":
// the state of every JSON answer.
std::string_view told_state_key(CrawlOutcome outcome);
// "done" or "pending".
std::string_view analysis_key(const ToldState& told);

// Whether the health score of `overview` is told: the analysis has made it,
// over at least one HTML page the crawl fetched. Without one there is
// nothing to score (a start that reached no page): its 100 is no verdict.
bool health_told(const ToldState& told, const exporting::CrawlOverview& overview);

}  // namespace quarnel::service
