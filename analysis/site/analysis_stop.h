// How an after-crawl step that was asked to stop ends: with this error, at
// its next look at the stop (between steps, and every so many pages or links
// within a long one), so that a stop takes moments whatever the crawl's size.
#pragma once

#include <string>
#include <string_view>

#include "core/core_error.h"

namespace quarnel::analysis {

inline constexpr std::string_view kAnalysisStopped = "the post-crawl analysis was stopped";

inline core::CoreError analysis_stopped() { return core::CoreError::other(std::string(kAnalysisStopped)); }

}  // namespace quarnel::analysis
