// ServiceAnalyzer: the engine's page hooks for every crawl the service runs.
// Per page, the built-in per-page rules and then the enabled plug-ins'
// on_page hooks; after the last page, the built-in site analyses and then
// their on_crawl_complete hooks. Plug-in findings go into the crawl file,
// their definitions and column values into the crawl's plug-in data store.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "analysis/page_hooks.h"
#include "crawler/seams.h"
#include "service/plugins/plugin_host.h"

namespace quarnel::service {

class ServiceAnalyzer final : public crawler::PageHookSeam {
 public:
  ServiceAnalyzer(std::shared_ptr<PluginHost> host, std::shared_ptr<PluginData> data)
      : host_(std::move(host)), data_(std::move(data)) {}

  std::vector<store::Finding> on_page(const core::PageRecord& record, const core::CrawlConfig& config) override {
    return check_page(record, config);
  }
  std::vector<std::uint8_t> complete_page(core::PageRecord& record, const core::CrawlConfig& config) override {
    return rules_.complete_page(record, config);
  }
  void prepare(const core::CrawlConfig& config) override { rules_.prepare(config); }
  void before_pages_stored() override;
  core::Result<void, core::CoreError> on_crawl_complete(store::CrawlReader& reader, crawler::CrawlStore& store,
                                                        const core::CrawlConfig& config,
                                                        const crawler::AnalysisProgressFn& progress,
                                                        std::stop_token stop) override {
    return after_crawl(reader, store, config, progress, std::move(stop));
  }
  void before_finished() override {
    if (before_finished_) before_finished_();
  }
  // What the service does last at a crawl's end (its health score stored).
  void set_before_finished(std::function<void()> step) { before_finished_ = std::move(step); }

  // The built-in findings first, then each plug-in's in plug-in order.
  std::vector<store::Finding> check_page(const core::PageRecord& record, const core::CrawlConfig& config);
  // A stop asked for while the plug-ins' crawl-end hooks run ends them and
  // writes none of their findings.
  core::Result<void, core::CoreError> after_crawl(store::CrawlReader& reader, crawler::CrawlStore& store,
                                                  const core::CrawlConfig& config,
                                                  const crawler::AnalysisProgressFn& progress,
                                                  std::stop_token stop = {});

 private:
  analysis::RulesPageHooks rules_;
  std::shared_ptr<PluginHost> host_;
  std::shared_ptr<PluginData> data_;
  std::function<void()> before_finished_;
};

}  // namespace quarnel::service
