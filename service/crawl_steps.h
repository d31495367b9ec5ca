// The engine's page and crawl-completion steps for a crawl the service runs:
// per page the response rules (and, with a plug-in host that runs scripts,
// the plug-ins' page hooks); at the end the post-crawl analyses, the
// plug-ins' completion hooks and the flush of the plug-in columns.
#pragma once

#include <functional>
#include <memory>

#include "crawler/seams.h"
#include "service/plugin_host.h"

namespace quarnel::service {

// The site analyses run when a crawl's frontier is done. Until the analyses
// driver is linked in this is a step that does nothing.
using PostCrawlAnalyses = std::function<core::Result<void, core::CoreError>(
    store::CrawlReader&, crawler::CrawlStore&, const core::CrawlConfig&, const crawler::AnalysisProgressFn&)>;
PostCrawlAnalyses default_post_crawl_analyses();

class CrawlSteps final : public crawler::PageHookSeam {
 public:
  CrawlSteps(std::shared_ptr<PluginData> plugin_data, PostCrawlAnalyses analyses)
      : plugin_data_(std::move(plugin_data)), analyses_(std::move(analyses)) {}

  std::vector<store::Finding> on_page(const core::PageRecord& record, const core::CrawlConfig& config) override;
  core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader& reader, crawler::CrawlStore& store,
                                                        const core::CrawlConfig& config,
                                                        const crawler::AnalysisProgressFn& progress) override;

 private:
  std::shared_ptr<PluginData> plugin_data_;
  PostCrawlAnalyses analyses_;
};

}  // namespace quarnel::service
