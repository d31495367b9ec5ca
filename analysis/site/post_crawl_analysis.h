// The post-crawl analysis: the page summaries the per-page step stored are
// read (pages stored without one are summarised from their records), the
// links are followed by URL id, the site analyses run over the summaries in
// a fixed order, the site values that changed go into the pages rows (and
// records whose own values changed are written whole), and the findings
// the analysis owns are replaced, together with the link-opportunity rows.
//
// Nothing is written before the write-back, so a run that fails early
// leaves the file as it was; the owned findings are cleared and written
// again in one transaction, so a failure there leaves the previous ones
// whole, and findings the user accepted stay accepted. Only the summaries,
// the link statistics and the findings in a compact form are held for the
// whole site; page records are streamed, on several threads where the
// reader hands them over encoded.
#pragma once

#include <array>
#include <stop_token>
#include <string_view>

#include "analysis/site/link_graph.h"
#include "core/config/crawl_config.h"
#include "store/crawl_reader.h"

namespace quarnel::analysis {

// The finding ids the post-crawl analysis owns, cleared before its
// findings are written again.
extern const std::array<std::string_view, 58> POST_CRAWL_FINDING_IDS;

// Progress labels in the order they are reported: "pages", "links",
// "duplicates", "structure", "opportunities", "pages-write", "issues",
// "done", with percentages from 0 to 100. The first error of the reader or
// the writer ends the run and is returned unchanged. A stop asked for
// through `stop` ends it with analysis_stopped() at the next step, or within
// a walk over the pages or the links; the findings are then left as they
// were (they are replaced only at the end, in one transaction).
store::StoreResult<void> run_post_crawl_analysis(store::CrawlReader& reader,
                                                 store::CrawlWriter& writer,
                                                 const core::CrawlConfig& config,
                                                 const AnalysisProgressFn& progress,
                                                 std::stop_token stop = {});

}  // namespace quarnel::analysis
