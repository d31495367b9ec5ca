// What a person is told of a crawl's state, in every program: the state as
// shown (`shown_state`), told apart where that state alone hides what
// happened. A paused crawl that no job runs for was stopped, or left off
// when its program ended: nothing is waiting to go on by itself. A run that
// ended without reaching any page of its site failed, however normally the
// engine ended it. The status bar, the History list, `crawls list` and the
// console's crawl summary all name a crawl through this rule.
#pragma once

#include <cstdint>
#include <string_view>

#include "crawler/crawl_state.h"

namespace quarnel::service {

enum class CrawlOutcome : std::uint8_t {
  idle,
  running,
  paused,
  stopped,
  analysing,
  finished,
  failed
};

// `stopped`: no job runs for a paused crawl; `reached_no_page`: the crawl
// knows why its start URL gave no page (a start problem).
CrawlOutcome crawl_outcome(crawler::CrawlState shown, bool stopped, bool reached_no_page);
// "Idle", "Running", "Paused", "Stopped", "Analysing", "Finished", "Failed".
std::string_view crawl_outcome_name(CrawlOutcome outcome);

}  // namespace quarnel::service
