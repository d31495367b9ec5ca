// The redirect and canonical reports: five views of the chains (the map of
// every redirect, long chains and loops, mixed redirect-then-canonical paths,
// redirects ending in errors, canonical chains) and the check of canonical
// links that point at URLs which cannot be indexed.
#pragma once

#include "core/export_options/export_ids.h"
#include "export/reports/report_table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// One of the report ids redirect_map to canonicals_to_non_indexable; one
// table named after the report's label, or the first failed read.
ReportResult chain_report(store::CrawlReader& reader, core::ReportId id);

}  // namespace quarnel::exporting
