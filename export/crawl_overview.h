// The crawl overview: how many internal HTML pages the crawl has, how many
// carry an error finding (in all and per tab, plug-in findings forming the
// tab "plugins"), and the health score with its level. This is the one
// health score of the system: every front end's overview and the crawl
// runs' figures come from here, and computing it keeps the crawl file's
// stored health record (and the reason a crawl reached no page) equal to it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/core_error.h"
#include "core/records/crawl_facts.h"
#include "core/result.h"
#include "export/exclusion_matcher.h"
#include "export/export_crawl.h"
#include "store/crawl_access.h"

namespace quarnel::exporting {

enum class HealthLevel : std::uint8_t { good, fair, poor };

// "good", "fair", "poor".
std::string_view health_level_text(HealthLevel level);
// good from 80, fair from 50, poor below.
HealthLevel health_level(std::uint8_t score);

struct CrawlOverview {
  // (tab key, internal HTML pages with an error finding of that tab), tabs
  // with a count above 0, in catalogue order, "plugins" last.
  std::vector<std::pair<std::string, std::uint64_t>> pages_with_errors_by_tab;
  std::uint64_t html_pages = 0;         // rows of the filter internal.html
  std::uint64_t pages_with_errors = 0;  // never above html_pages
  std::uint8_t score = 100;
  HealthLevel level = HealthLevel::good;
  // Without an internal HTML page that answered: why the start URL gave none.
  std::optional<core::StartProblem> start_problem;
  friend bool operator==(const CrawlOverview&, const CrawlOverview&) = default;
};

// The error finding ids of one tab, in catalogue order.
struct ErrorTab {
  std::string key;
  std::vector<std::string> ids;
};

// The catalogue's tabs that hold error findings, in order of first
// appearance, each with its error finding ids in catalogue order.
std::vector<ErrorTab> catalogue_error_tabs();

// Distinct internal HTML pages carrying at least one of `ids` whose URL the
// matcher does not exclude: a count from the store without patterns, the
// pages' URLs matched in memory with them.
store::StoreResult<std::uint64_t> count_urls_with_findings(store::CrawlAccess& crawl,
                                                           const std::vector<std::string>& ids,
                                                           const ExclusionMatcher& matcher);

// The blocking body of the service's crawl overview: the catalogue's error
// tabs, then the plug-ins' error findings as "plugins". Errors: the plug-in
// store's, the pattern compiler's, and the crawl file's.
core::Result<CrawlOverview, core::CoreError> compute_crawl_overview(ExportCrawl& crawl);

// The same over given error tabs.
core::Result<CrawlOverview, core::CoreError> compute_crawl_overview(
    ExportCrawl& crawl, const std::vector<ErrorTab>& catalogue_tabs);

}  // namespace quarnel::exporting
