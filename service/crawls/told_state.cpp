#include "service/crawls/told_state.h"

#include <array>

#include "export/start_problem.h"

namespace quarnel::service {

std::string reached_no_page_reason(const core::StartProblem& problem) {
  return "the crawl reached no page: " + exporting::start_problem_text(problem);
}

std::string rendered_no_page_reason(const core::RenderTally& tally) {
  return "the crawl rendered no page: " + tally.first_failure.value_or("");
}

ToldState told_state(const ToldFacts& facts) {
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
  }
  return told;
}

ToldState told_without_file(crawler::CrawlState state, bool stopped) {
  ToldFacts facts;
  facts.state = state;
  facts.stopped = stopped;
  facts.analysis_done = state == crawler::CrawlState::finished && !stopped;
  return told_state(facts);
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
