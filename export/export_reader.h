// The export reader of an open crawl: the crawl file's own reader, except
// that it answers the definitions of the crawl's plug-in findings and leaves
// out the findings of URLs the crawl's exclusion matcher excludes. Opening it
// writes the plug-in store's pending column values first.
#pragma once

#include <memory>

#include "core/core_error.h"
#include "core/result.h"
#include "export/export_crawl.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// Errors: the plug-in store's, and the pattern compiler's.
core::Result<std::unique_ptr<store::CrawlReader>, core::CoreError> open_export_reader(ExportCrawl& crawl);

}  // namespace quarnel::exporting
