// The twelve hreflang reports: every page's annotations held against the
// crawl (was the target crawled, what did it answer, is it noindex or
// canonicalised elsewhere, does it annotate back, is it linked) and against
// the page's other annotations. Each gives one table named "Hreflang".
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/export_options/export_ids.h"
#include "core/records/page_record.h"
#include "export/reports/report_table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// Whether the record's first canonical, resolved against its URL, names
// another URL (fragments aside). False without page data.
bool canonical_points_elsewhere(const core::PageRecord& record);

// Whether the record's page data carries noindex or none.
bool page_is_noindex(const core::PageRecord& record);

struct HreflangPage {
  std::vector<core::HreflangRef> hreflang;
  std::optional<std::string> lang;
  bool canonical_elsewhere = false;
};
using HreflangPages = std::map<std::string, HreflangPage>;

struct HreflangTarget {
  bool crawled = false;
  std::uint16_t status = 0;
  bool noindex = false;
  bool canonical_elsewhere = false;
  bool has_page_data = false;
};
using HreflangTargetCache = std::unordered_map<std::string, HreflangTarget>;

// Reads the store at most once per URL; a failed read counts as not crawled.
const HreflangTarget& lookup_hreflang_target(HreflangTargetCache& cache, store::CrawlReader& reader,
                                             const std::string& url);

// One of the twelve hreflang report ids; the "Hreflang" table or the read
// error of the walks.
ReportResult hreflang_report(store::CrawlReader& reader, core::ReportId id);

}  // namespace quarnel::exporting
