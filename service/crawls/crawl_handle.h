// What the layers below reach of an open crawl through the service: the
// export layer's view of the crawl (its file, plug-in store, the settings'
// exclusion patterns, its configuration and its finding-count cache), and
// the query caches that live with the open crawl.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "export/crawl_overview.h"
#include "export/export_crawl.h"
#include "export/finding_counts.h"
#include "service/service.h"
#include "store/url_order.h"

namespace quarnel::service {

// The excluded URLs of one finding filter, for the grid's pages. The crawl
// file's write generation is part of the key: a rewrite of the finding's
// rows that keeps their number (a new run into the same file, a re-run
// analysis, a log import by another program with the file open) must not be
// answered from the list of the rows before it.
struct ExcludedUrlsEntry {
  std::string filter;
  std::int64_t stored_rows = 0;
  exporting::DataGeneration generation;
  std::vector<std::string> patterns;
  std::vector<std::string> urls;
};

// The overview as last computed, with what it was computed from: the
// file's write generation, the exclusion patterns and the plug-ins' error
// finding ids (they live beside the file, outside its generation).
struct OverviewEntry {
  exporting::DataGeneration generation;
  std::vector<std::string> patterns;
  std::vector<std::string> plugin_error_ids;
  exporting::CrawlOverview overview;
};

struct OpenCrawl::QueryCaches {
  std::mutex excluded_mutex;
  std::optional<ExcludedUrlsEntry> excluded;
  exporting::FindingCountCache adjusted_counts;
  std::mutex overview_mutex;
  std::optional<OverviewEntry> overview;
  // Held while an overview is computed: a second caller (the console's
  // summary beside the finishing task's health score) waits for the first
  // one's answer instead of computing it again.
  std::mutex overview_compute_mutex;
  // The desktop grid's pages of its current query.
  store::UrlOrder url_order;
};

class CrawlHandle final : public exporting::ExportCrawl {
 public:
  CrawlHandle(Service service, std::shared_ptr<OpenCrawl> crawl)
      : service_(std::move(service)), crawl_(std::move(crawl)) {}

  std::shared_ptr<store::CrawlFile> file() override { return crawl_->file; }
  store::StoreResult<void> flush_plugin_columns() override;
  store::StoreResult<std::vector<exporting::PluginFindingDef>> plugin_finding_definitions() override;
  std::vector<std::string> settings_exclude_patterns() override;
  core::Result<core::CrawlConfig, core::CoreError> crawl_config() override;
  exporting::FindingCountCache& finding_count_cache() override { return crawl_->caches->adjusted_counts; }

  OpenCrawl& crawl() const { return *crawl_; }

 private:
  Service service_;
  std::shared_ptr<OpenCrawl> crawl_;
};

// Blocking: the crawl's overview, computed as Service::crawl_overview does,
// which stores its health score: for the last step of a crawl's end.
ServiceResult<CrawlOverview> store_crawl_overview(const Service& service, std::shared_ptr<OpenCrawl> crawl);

}  // namespace quarnel::service
