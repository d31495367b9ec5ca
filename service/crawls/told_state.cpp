#include "service/crawls/told_state.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <array>

#include "export/start_problem.h"

namespace quarnel::service {

std::string reached_no_page_reason(const core::StartProblem& problem) {
  return "the crawl reached no page: " + exporting::start_problem_text(problem);
}

std::string rendered_no_page_reason(const core::RenderTally& tally) {
  return "the crawl rendered no page: " + tally.first_failure.value_or("");
}

namespace {

// `pages_known`: the facts hold the crawl's pages (a holder without its
// file knows none of them).
ToldState told_of(const ToldFacts& facts, bool pages_known) {
  ToldState told;
  told.resumable = facts.resumable;
  told.running_elsewhere = facts.running_elsewhere;
  told.pages = facts.pages;
  told.errors = facts.errors;
  told.created = facts.created;
  told.start_problem = facts.start_problem;
  // An analysis cut short leaves the crawl's pages as a stop leaves them:
  // the crawl was stopped, with its analysis still to run.
  told.outcome = facts.analysis_cut ? CrawlOutcome::stopped
                                    : crawl_outcome(facts.state, facts.stopped, facts.start_problem.has_value());
  told.analysis_done = facts.analysis_done && !facts.analysis_cut && told.outcome != CrawlOutcome::running &&
                       told.outcome != CrawlOutcome::analysing;
  if (told.outcome == CrawlOutcome::finished && facts.render && core::no_page_rendered(*facts.render)) {
    // Its JavaScript findings are missing, not absent: no crawl that went well.
    told.outcome = CrawlOutcome::failed;
    told.rendered_no_page = true;
    told.reason = rendered_no_page_reason(*facts.render);
  } else if (told.outcome == CrawlOutcome::failed) {
    if (facts.start_problem) {
      told.reason = reached_no_page_reason(*facts.start_problem);
    } else {
      told.reason = facts.error;
    }
  } else if (told.outcome == CrawlOutcome::finished && pages_known && facts.pages == 0) {
    // A run that stored nothing (its start URLs outside its own scope) did
    // not do what it was asked: no path tells it as a crawl that went well.
    told.outcome = CrawlOutcome::failed;
    told.reason = std::string(kStoredNoPageReason);
  }
  return told;
}

}  // namespace

ToldState told_state(const ToldFacts& facts) { return told_of(facts, true); }

std::optional<core::Timestamp> told_created(const std::optional<core::Timestamp>& stored,
                                            const std::filesystem::path& file) {
  if (stored) return stored;
  struct statx st{};
  if (::statx(AT_FDCWD, file.c_str(), 0, STATX_BTIME, &st) != 0 || !(st.stx_mask & STATX_BTIME)) {
    return std::nullopt;
  }
  return core::Timestamp{std::chrono::seconds(st.stx_btime.tv_sec) + std::chrono::nanoseconds(st.stx_btime.tv_nsec)};
}

ToldState told_without_file(crawler::CrawlState state, bool stopped) {
  ToldFacts facts;
  facts.state = state;
  facts.stopped = stopped;
  facts.analysis_done = state == crawler::CrawlState::finished && !stopped;
  return told_of(facts, false);
}

std::string_view told_state_key(CrawlOutcome outcome) {
  static constexpr std::array<std::string_view, 7> kKeys = {"idle",      "running",  "paused", "stopped",
                                                            "analysing", "finished", "failed"};
  return kKeys[static_cast<std::size_t>(outcome)];
}

std::string_view analysis_key(const ToldState& told) { return told.analysis_done ? "done" : "pending"; }

bool health_told(const ToldState& told, const exporting::CrawlOverview& overview) {
  return told.analysis_done && overview.html_pages > 0;
}

}  // namespace quarnel::service
