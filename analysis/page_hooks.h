// The engine's page hooks with the real rules: every crawled page is checked
// with check_response_rules and its findings go to the writer with the page;
// when a crawl completes, the site analyses run over the stored crawl.
#pragma once

#include <vector>

#include "crawler/seams.h"
#include "store/finding.h"

namespace quarnel::analysis {

class RulesPageHooks : public crawler::PageHookSeam {
 public:
  std::vector<store::Finding> on_page(const core::PageRecord& record,
                                      const core::CrawlConfig& config) override;
  // The page's summary for the site analyses (analysis/page_completion.h).
  std::vector<std::uint8_t> complete_page(core::PageRecord& record, const core::CrawlConfig& config) override;
  core::Result<void, core::CoreError> on_crawl_complete(
      store::CrawlReader& reader, crawler::CrawlStore& store, const core::CrawlConfig& config,
      const crawler::AnalysisProgressFn& progress) override;
};

// Where a completed crawl's site analyses run (the post-crawl analysis
// driver); called once per completed crawl on the blocking pool.
core::Result<void, core::CoreError> run_site_analyses(store::CrawlReader& reader,
                                                      crawler::CrawlStore& store,
                                                      const core::CrawlConfig& config,
                                                      const crawler::AnalysisProgressFn& progress);

}  // namespace quarnel::analysis
