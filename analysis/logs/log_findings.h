// The findings of the "logs" category, recomputed from what the crawl file
// holds after a log import is stored or cleared: bot errors, hits despite
// robots.txt, hits on URLs the crawl does not know, and indexable pages no
// search bot requested over a window of at least seven days.
#pragma once

#include "store/crawl_reader.h"

namespace quarnel::analysis {

inline constexpr std::string_view kLogFindingPrefix = "logs.";
// Shortest log window, in seconds, over which a page never hit counts.
inline constexpr std::int64_t kNeverHitWindowSeconds = 604800;

// Replaces every "logs." finding in one transaction: a failure leaves the
// previous ones whole, and accepted findings stay accepted.
store::StoreResult<void> log_findings(store::CrawlReader& reader, store::CrawlWriter& writer);

}  // namespace quarnel::analysis
