// How the crawler reached one URL: a shortest chain of links from a start
// page of the crawl to it, found breadth-first over the stored inlinks.
#pragma once

#include <string>

#include "export/reports/report_table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

inline constexpr std::string_view kUrlNotInCrawl = "URL not in crawl: ";

// "Step", "URL", "Link Type", "Anchor Text", "Status Code", "Crawl Depth";
// no rows when no start page leads to the target. Errors: the Config error
// "URL not in crawl: {}" and the crawl's read errors.
core::Result<RowTable, core::CoreError> crawl_path_table(store::CrawlReader& reader, const std::string& target);

}  // namespace quarnel::exporting
