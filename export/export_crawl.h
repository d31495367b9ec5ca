// ExportCrawl: what the export operations reach of one open crawl and of the
// service that holds it open. The service's crawl handle implements it over
// its crawl file, its plug-in data store, its settings and its caches, and
// hands it to the blocking bodies of this layer; tests pass their own.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/core_error.h"
#include "core/result.h"
#include "export/exclusion_matcher.h"
#include "export/finding_counts.h"
#include "store/crawl_file.h"

namespace quarnel::exporting {

// A finding that a plug-in declared for the crawl (kind 0 error, 1 notice,
// 2 improvement; priority 0 low, 1 medium, 2 high).
struct PluginFindingDef {
  std::string id;
  std::string plugin_id;
  std::uint8_t kind = 1;
  std::uint8_t priority = 0;
  std::string description;
  std::string fix;
  friend bool operator==(const PluginFindingDef&, const PluginFindingDef&) = default;
};

class ExportCrawl {
 public:
  virtual ~ExportCrawl() = default;

  virtual std::shared_ptr<store::CrawlFile> file() = 0;
  // The crawl's plug-in data store: its buffered column values written in
  // one transaction, and its finding definitions ordered by id.
  virtual store::StoreResult<void> flush_plugin_columns() = 0;
  virtual store::StoreResult<std::vector<PluginFindingDef>> plugin_finding_definitions() = 0;
  // The settings' issue_exclude_patterns, copied under the settings' read lock.
  virtual std::vector<std::string> settings_exclude_patterns() = 0;
  // The configuration read from the crawl file, copied under the handle's
  // lock, or the error met when it was read.
  virtual core::Result<core::CrawlConfig, core::CoreError> crawl_config() = 0;
  // The open crawl's one-slot cache of finding counts after exclusions.
  virtual FindingCountCache& finding_count_cache() = 0;
};

// The crawl's exclusion matcher: the settings' patterns and the crawl
// configuration's (none when it was unreadable).
core::Result<ExclusionMatcher, core::CoreError> crawl_exclusion_matcher(ExportCrawl& crawl);

}  // namespace quarnel::exporting
