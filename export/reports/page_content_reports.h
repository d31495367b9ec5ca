// The page-content reports: mixed content, snippet lengths, orphan pages and
// browser console messages stream their rows from the crawl while the file
// is written; structured data tallies the types and parse errors first.
#pragma once

#include "core/config/thresholds.h"
#include "export/reports/report_table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// The streaming reports keep `reader` in their table: it must outlive it.
ReportTable mixed_content_report(store::CrawlReader& reader);
ReportTable snippet_lengths_report(store::CrawlReader& reader, const core::Thresholds& limits);
ReportTable orphan_pages_report(store::CrawlReader& reader);
ReportTable browser_console_report(store::CrawlReader& reader);

// "Summary", "Types", "Errors".
ReportResult structured_data_report(store::CrawlReader& reader);

}  // namespace quarnel::exporting
