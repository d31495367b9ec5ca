// A point for the tests of a stop during a crawl's analysis: called on the
// analysis's thread as its steps begin, with the analysis's stop, so that a
// test holds the crawl in its analysing state for as long as it needs. None
// (the default) does nothing.
#pragma once

#include <functional>
#include <stop_token>

namespace quarnel::crawler {

void set_analysis_hold_for_testing(std::function<void(std::stop_token)> hold);

}  // namespace quarnel::crawler
