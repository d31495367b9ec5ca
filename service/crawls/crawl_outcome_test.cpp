#include "service/crawls/crawl_outcome.h"

#include <gtest/gtest.h>

namespace quarnel::service {
namespace {

using crawler::CrawlState;

// A paused crawl nothing runs for reads as stopped, a run that reached no
// page as failed; every other state reads as its own name, whatever the
// two flags say.
TEST(CrawlOutcome, TheStateIsToldApartWhereItHidesWhatHappened) {
  const struct {
    CrawlState state;
    bool stopped;
    bool reached_no_page;
    std::string_view name;
  } cases[] = {
      {CrawlState::idle, false, false, "Idle"},
      {CrawlState::running, false, false, "Running"},
      {CrawlState::running, true, true, "Running"},
      {CrawlState::paused, false, false, "Paused"},
      {CrawlState::paused, true, false, "Stopped"},
      {CrawlState::paused, true, true, "Stopped"},
      {CrawlState::analysing, true, true, "Analysing"},
      {CrawlState::finished, false, false, "Finished"},
      {CrawlState::finished, true, false, "Finished"},
      {CrawlState::finished, false, true, "Failed"},
      {CrawlState::failed, false, false, "Failed"},
      {CrawlState::failed, false, true, "Failed"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crawl_outcome_name(crawl_outcome(c.state, c.stopped, c.reached_no_page)), c.name)
        << static_cast<int>(c.state) << " " << c.stopped << " " << c.reached_no_page;
  }
}

}  // namespace
}  // namespace quarnel::service
