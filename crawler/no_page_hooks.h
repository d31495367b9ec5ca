// The page hooks of a crawl that runs no per-page rules and no post-crawl
// analysis: what the engine's speed is measured with, so that a figure
// counts crawling alone.
#pragma once

#include <vector>

#include "crawler/seams.h"
#include "store/finding.h"

namespace quarnel::crawler {

class NoPageHooks final : public PageHookSeam {
 public:
  std::vector<store::Finding> on_page(const core::PageRecord&, const core::CrawlConfig&) override {
    return {};
  }
  core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader&, CrawlStore&,
                                                        const core::CrawlConfig&,
                                                        const AnalysisProgressFn&, std::stop_token) override {
    return {};
  }
};

}  // namespace quarnel::crawler
