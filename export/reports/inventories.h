// The response-header inventory (every header name with its share of pages
// and its most frequent values) and the cookie inventory (every cookie by
// name and domain with the attributes it was set with).
#pragma once

#include "export/reports/report_table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

inline constexpr std::size_t kHeaderValuesShown = 50;

// "Headers" then "Values".
ReportResult response_header_inventory(store::CrawlReader& reader);
// "Cookie inventory".
ReportResult cookie_inventory(store::CrawlReader& reader);

}  // namespace quarnel::exporting
