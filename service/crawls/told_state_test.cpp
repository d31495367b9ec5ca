#include "service/crawls/told_state.h"

#include <gtest/gtest.h>

namespace quarnel::service {
namespace {

using crawler::CrawlState;

core::StartProblem refused() {
  core::StartProblem problem;
  problem.kind = core::StartProblemKind::refused;
  problem.host = "127.0.0.1";
  problem.port = 9;
  return problem;
}

// Each state a crawl can be in, read from what its status and file say: the
// outcome, whether its analysis figures are known, why it failed and whether
// it is a run to build on.
TEST(ToldState, TheOutcomeTheAnalysisAndTheReasonAreDecidedOnce) {
  const auto facts = [](CrawlState state, bool analysed) {
    ToldFacts f;
    f.state = state;
    f.analysis_done = analysed;
    f.pages = 5;
    return f;
  };
  ToldFacts stopped = facts(CrawlState::paused, false);
  stopped.stopped = true;
  stopped.resumable = true;
  // The marker says pending while a run or an analysis goes on: a marker
  // that says otherwise does not make a running crawl's figures known.
  ToldFacts running = facts(CrawlState::running, true);
  ToldFacts analysing = facts(CrawlState::analysing, true);
  ToldFacts cut = facts(CrawlState::failed, true);
  cut.analysis_cut = true;
  ToldFacts no_page = facts(CrawlState::finished, true);
  no_page.pages = 1;
  no_page.start_problem = refused();
  ToldFacts unrendered = facts(CrawlState::finished, true);
  unrendered.render = core::RenderTally{0, 1, "network: net::ERR_CONNECTION_REFUSED"};
  ToldFacts rendered = facts(CrawlState::finished, true);
  rendered.render = core::RenderTally{1, 4, "network: x"};
  ToldFacts failed = facts(CrawlState::failed, false);
  failed.error = "disk full";
  ToldFacts empty = facts(CrawlState::finished, true);
  empty.pages = 0;
  const struct {
    const char* name;
    ToldFacts facts;
    std::string_view key;
    bool analysis_done;
    std::optional<std::string> reason;
    bool ok;
  } cases[] = {
      {"running", running, "running", false, std::nullopt, false},
      {"paused", facts(CrawlState::paused, false), "paused", false, std::nullopt, false},
      {"stopped", stopped, "stopped", false, std::nullopt, false},
      {"analysing", analysing, "analysing", false, std::nullopt, false},
      {"stopped during the analysis", cut, "stopped", false, std::nullopt, false},
      {"a start that reached no page", no_page, "failed", true,
       "the crawl reached no page: Connection refused by 127.0.0.1:9", false},
      {"a rendered crawl with no page rendered", unrendered, "failed", true,
       "the crawl rendered no page: network: net::ERR_CONNECTION_REFUSED", false},
      {"a rendered crawl with a page rendered", rendered, "finished", true, std::nullopt, true},
      {"failed", failed, "failed", false, "disk full", false},
      {"finished", facts(CrawlState::finished, true), "finished", true, std::nullopt, true},
      // One verdict on every path: a run that stored nothing failed.
      {"finished with no page", empty, "failed", true, "the crawl stored no page", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const ToldState told = told_state(c.facts);
    EXPECT_EQ(told_state_key(told.outcome), c.key);
    EXPECT_EQ(told.analysis_done, c.analysis_done);
    EXPECT_EQ(analysis_key(told), c.analysis_done ? "done" : "pending");
    EXPECT_EQ(told.reason, c.reason);
    EXPECT_EQ(told.ok(), c.ok);
    EXPECT_EQ(told.pages, c.facts.pages);
  }
  EXPECT_TRUE(told_state(stopped).resumable);
  // A holder without the crawl's file knows no pages: not a crawl of none.
  EXPECT_EQ(told_without_file(CrawlState::finished, false).outcome, CrawlOutcome::finished);
  EXPECT_TRUE(told_state(unrendered).rendered_no_page);
}

}  // namespace
}  // namespace quarnel::service
