// The engine's page hooks with the real rules: every crawled page is checked
// with check_response_rules and its findings go to the writer with the page;
// when a crawl completes, the site analyses run over the stored crawl.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/page_summary.h"
#include "crawler/seams.h"
#include "store/finding.h"

namespace quarnel::analysis {

class RulesPageHooks : public crawler::PageHookSeam {
 public:
  std::vector<store::Finding> on_page(const core::PageRecord& record,
                                      const core::CrawlConfig& config) override;
  // The page's summary for the site analyses (analysis/page_completion.h).
  std::vector<std::uint8_t> complete_page(core::PageRecord& record, const core::CrawlConfig& config) override;
  void prepare(const core::CrawlConfig& config) override { (void)start_url_keys_of(config); }
  core::Result<void, core::CoreError> on_crawl_complete(
      store::CrawlReader& reader, crawler::CrawlStore& store, const core::CrawlConfig& config,
      const crawler::AnalysisProgressFn& progress, std::stop_token stop) override;

 private:
  // The start URLs' keys of the run's configuration, built on its first
  // page: one run has one configuration, which does not change under it.
  std::shared_ptr<const StartUrlKeys> start_url_keys_of(const core::CrawlConfig& config);

  std::mutex start_urls_mutex_;
  const std::vector<std::string>* keyed_list_ = nullptr;
  std::shared_ptr<const StartUrlKeys> start_urls_;
};

// Where a completed crawl's site analyses run (the post-crawl analysis
// driver); called once per completed crawl on the blocking pool.
core::Result<void, core::CoreError> run_site_analyses(store::CrawlReader& reader,
                                                      crawler::CrawlStore& store,
                                                      const core::CrawlConfig& config,
                                                      const crawler::AnalysisProgressFn& progress,
                                                      std::stop_token stop = {});

}  // namespace quarnel::analysis
