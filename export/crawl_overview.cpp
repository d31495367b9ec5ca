#include "export/crawl_overview.h"

#include <algorithm>

#include "analysis/finding_catalogue.h"
#include "core/records/crawl_facts.h"
#include "store/crawl_file_access.h"
#include "store/filter_vocabulary.h"
#include "store/query_support.h"
#include "store/url_grid.h"

namespace quarnel::exporting {

std::string_view health_level_text(HealthLevel level) {
  switch (level) {
    case HealthLevel::good: return "good";
    case HealthLevel::fair: return "fair";
    case HealthLevel::poor: return "poor";
  }
  return "poor";
}

HealthLevel health_level(std::uint8_t score) {
  if (score >= 80) return HealthLevel::good;
  if (score >= 50) return HealthLevel::fair;
  return HealthLevel::poor;
}

std::vector<ErrorTab> catalogue_error_tabs() {
  std::vector<ErrorTab> tabs;
  std::vector<core::Tab> order;
  for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
    auto at = std::find(order.begin(), order.end(), def.tab);
    if (at == order.end()) {
      order.push_back(def.tab);
      tabs.push_back({std::string(core::tab_key(def.tab)), {}});
      at = order.end() - 1;
    }
    if (def.is_finding && def.kind == analysis::FindingKind::error) {
      tabs[static_cast<std::size_t>(at - order.begin())].ids.emplace_back(def.id);
    }
  }
  std::erase_if(tabs, [](const ErrorTab& tab) { return tab.ids.empty(); });
  return tabs;
}

core::Result<CrawlOverview, core::CoreError> compute_crawl_overview(ExportCrawl& crawl) {
  static const std::vector<ErrorTab> tabs = catalogue_error_tabs();
  return compute_crawl_overview(crawl, tabs);
}

store::StoreResult<std::uint64_t> count_urls_with_findings(store::CrawlAccess& crawl,
                                                           const std::vector<std::string>& ids,
                                                           const ExclusionMatcher& matcher) {
  if (matcher.empty()) return store::count_pages_with_findings(crawl, ids);
  STORE_TRY(urls, store::pages_with_findings(crawl, ids));
  std::uint64_t count = 0;
  for (const std::string& url : urls) count += matcher.matches(url) ? 0 : 1;
  return count;
}

core::Result<CrawlOverview, core::CoreError> compute_crawl_overview(
    ExportCrawl& crawl, const std::vector<ErrorTab>& catalogue_tabs) {
  STORE_CHECK(crawl.flush_plugin_columns());
  STORE_TRY(matcher, crawl_exclusion_matcher(crawl));
  const std::shared_ptr<store::CrawlFile> file = crawl.file();
  store::CrawlFileAccess access(file);

  CrawlOverview overview;
  STORE_TRY(filters, store::filter_counts(access));
  for (const store::FilterCount& f : filters) {
    if (f.id == "internal.html") {
      overview.html_pages = f.count;
      break;
    }
  }

  std::vector<ErrorTab> tabs = catalogue_tabs;
  STORE_TRY(plugin_defs, crawl.plugin_finding_definitions());
  ErrorTab plugins{"plugins", {}};
  for (const PluginFindingDef& def : plugin_defs) {
    if (def.kind == 0) plugins.ids.push_back(def.id);
  }
  if (!plugins.ids.empty()) tabs.push_back(std::move(plugins));

  std::vector<std::string> all_ids;
  for (const ErrorTab& tab : tabs) all_ids.insert(all_ids.end(), tab.ids.begin(), tab.ids.end());
  STORE_TRY(with_errors, count_urls_with_findings(access, all_ids, matcher));
  overview.pages_with_errors = std::min(with_errors, overview.html_pages);
  for (const ErrorTab& tab : tabs) {
    STORE_TRY(n, count_urls_with_findings(access, tab.ids, matcher));
    if (n > 0) overview.pages_with_errors_by_tab.emplace_back(tab.key, n);
  }

  const core::HealthRecord record =
      core::make_health_record(overview.html_pages, overview.pages_with_errors);
  overview.score = record.score;
  overview.level = health_level(record.score);

  STORE_TRY(stored, file->health_score());
  if (!stored || *stored != record) STORE_CHECK(file->set_health_score(record));
  return overview;
}

}  // namespace quarnel::exporting
