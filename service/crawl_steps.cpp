/*
 * Checks each page against the response rules, and at the crawl's end runs the analyses it holds
 * and then flushes the plug-in columns.
 */
#include "service/crawl_steps.h"

#include "analysis/rules/check_response_rules.h"

namespace quarnel::service {

// Does nothing and succeeds, so a completion step given it goes straight on to the flush.
PostCrawlAnalyses default_post_crawl_analyses() {
  return [](store::CrawlReader&, crawler::CrawlStore&, const core::CrawlConfig&,
            const crawler::AnalysisProgressFn&) -> core::Result<void, core::CoreError> { return {}; };
}

std::vector<store::Finding> CrawlSteps::on_page(const core::PageRecord& record, const core::CrawlConfig& config) {
  return analysis::check_response_rules(record, config);
}

core::Result<void, core::CoreError> CrawlSteps::on_crawl_complete(store::CrawlReader& reader,
                                                                  crawler::CrawlStore& store,
                                                                  const core::CrawlConfig& config,
                                                                  const crawler::AnalysisProgressFn& progress) {
  // A failed analysis ends the step here: its error is returned and the columns are not flushed.
  if (auto analysed = analyses_(reader, store, config, progress); !analysed) return analysed;
  return plugin_data_->flush_columns();
}

}  // namespace quarnel::service
