// The engine's page and crawl-completion steps for a crawl the service runs:
// the rules' own page hooks (the response rules per page, the site analyses
// at the end), then the flush of the crawl's plug-in columns. The plug-ins'
// page and completion hooks join here once the plug-in host runs scripts.
#pragma once

#include <memory>

#include "analysis/page_hooks.h"
#include "crawler/seams.h"
#include "service/plugin_host.h"

namespace quarnel::service {

class CrawlSteps final : public crawler::PageHookSeam {
 public:
  explicit CrawlSteps(std::shared_ptr<PluginData> plugin_data) : plugin_data_(std::move(plugin_data)) {}

  std::vector<store::Finding> on_page(const core::PageRecord& record, const core::CrawlConfig& config) override {
    return rules_.on_page(record, config);
  }
  std::vector<std::uint8_t> complete_page(core::PageRecord& record, const core::CrawlConfig& config) override {
    return rules_.complete_page(record, config);
  }
  core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader& reader, crawler::CrawlStore& store,
                                                        const core::CrawlConfig& config,
                                                        const crawler::AnalysisProgressFn& progress) override {
    if (auto analysed = rules_.on_crawl_complete(reader, store, config, progress); !analysed) return analysed;
    return plugin_data_->flush_columns();
  }

 private:
  analysis::RulesPageHooks rules_;
  std::shared_ptr<PluginData> plugin_data_;
};

}  // namespace quarnel::service
