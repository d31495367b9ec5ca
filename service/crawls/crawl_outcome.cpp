/*
 * Maps a crawl's state and two flags to one outcome, and that outcome to its display name; the
 * stopped flag matters only for a paused crawl, reached_no_page only for a finished one.
 */
#include "service/crawls/crawl_outcome.h"

#include <array>

namespace quarnel::service {

CrawlOutcome crawl_outcome(crawler::CrawlState shown, bool stopped, bool reached_no_page) {
  using crawler::CrawlState;
  switch (shown) {
    case CrawlState::running: return CrawlOutcome::running;
    case CrawlState::paused: return stopped ? CrawlOutcome::stopped : CrawlOutcome::paused;
    case CrawlState::analysing: return CrawlOutcome::analysing;
    case CrawlState::finished:
      return reached_no_page ? CrawlOutcome::failed : CrawlOutcome::finished;
    case CrawlState::failed: return CrawlOutcome::failed;
    default: return CrawlOutcome::idle;
  }
}

std::string_view crawl_outcome_name(CrawlOutcome outcome) {
  static constexpr std::array<std::string_view, 7> kNames = {
      "Idle", "Running", "Paused", "Stopped", "Analysing", "Finished", "Failed"};
  // The enum's value is the index, so names and enumerators must keep the same order.
  return kNames[static_cast<std::size_t>(outcome)];
}

}  // namespace quarnel::service
