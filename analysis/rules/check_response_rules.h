// The single entry of the per-page rules: one fetched (and parsed, and when
// asked rendered) page and the crawl's configuration in, the page's findings
// out, each id at most once, in raise order. Never fails: unusual input only
// means fewer findings. Runs concurrently for different pages; it shares
// only read-only tables and the compiled pattern cache.
#pragma once

#include <vector>

#include "analysis/finding.h"
#include "core/config/crawl_config.h"
#include "core/records/page_record.h"

namespace quarnel::analysis {

std::vector<Finding> check_response_rules(const core::PageRecord& page,
                                          const core::CrawlConfig& config);

}  // namespace quarnel::analysis
