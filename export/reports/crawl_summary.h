// The crawl summary: one walk over every page record tallies counts by
// status, content type, indexability and depth, and the report lays them
// out as six tables beside the findings per id and the health score.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/records/page_record.h"
#include "export/reports/report_table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

struct CrawlSummaryTally {
  std::uint64_t urls_discovered = 0;
  std::map<std::uint16_t, std::uint64_t> status_code_counts;
  std::map<std::string, std::uint64_t> status_class_counts;
  std::uint64_t disallowed_by_robots = 0;
  std::uint64_t external_urls = 0;
  std::uint64_t internal_urls = 0;
  std::uint32_t deepest_level = 0;
  std::map<std::uint32_t, std::uint64_t> crawl_depth_counts;
  std::uint64_t without_depth = 0;  // internal URLs no link from the start reaches
  std::map<std::string, std::uint64_t> resource_type_counts;
  std::map<std::string, std::uint64_t> mime_type_counts;
  std::uint64_t html_pages = 0;
  std::uint64_t html_pages_with_errors = 0;
  std::uint64_t indexable_pages = 0;
  std::uint64_t non_indexable_pages = 0;
  std::map<std::pair<std::string, std::string>, std::uint64_t> indexability_counts;  // (label, reason)
  std::uint64_t listed_in_sitemap = 0;
  std::uint64_t internal_size = 0;
  std::uint64_t response_time_sum = 0;
  std::uint64_t response_time_count = 0;
};

using UrlSet = std::unordered_set<std::string>;

// The content type before its first ";", trimmed and ASCII lower-cased;
// empty without one.
std::string mime_type_of(const core::PageRecord& record);

// Adds one record; always true, so the walk never stops on its account.
bool tally_crawl_summary(CrawlSummaryTally& tally, const UrlSet& error_urls,
                         const core::PageRecord& record);

// "Summary", "HTTP status", "Content Types", "Indexability", "Crawl depth",
// "Findings", or the first read error.
ReportResult crawl_summary_report(store::CrawlReader& reader);

}  // namespace quarnel::exporting
