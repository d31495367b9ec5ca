// The call point of the post-crawl analysis driver: a completed crawl's
// site analyses run over its crawl file here.
#include "analysis/page_hooks.h"
#include "analysis/site/post_crawl_analysis.h"
#include "crawler/crawl_store.h"

namespace quarnel::analysis {

core::Result<void, core::CoreError> run_site_analyses(store::CrawlReader& reader,
                                                      crawler::CrawlStore& store,
                                                      const core::CrawlConfig& config,
                                                      const crawler::AnalysisProgressFn& progress,
                                                      std::stop_token stop) {
  store::CrawlWriter* writer = store.as_writer();
  if (writer == nullptr) return {};  // a store the analyses cannot write to
  return run_post_crawl_analysis(reader, *writer, config, progress, std::move(stop));
}

}  // namespace quarnel::analysis
