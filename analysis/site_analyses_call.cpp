// The call point of the post-crawl analysis driver: the site analyses are
// connected here. Until then a completed crawl keeps its per-page findings
// only.
#include "analysis/page_hooks.h"

namespace quarnel::analysis {

core::Result<void, core::CoreError> run_site_analyses(store::CrawlReader&, crawler::CrawlStore&,
                                                      const core::CrawlConfig&,
                                                      const crawler::AnalysisProgressFn&) {
  return {};
}

}  // namespace quarnel::analysis
