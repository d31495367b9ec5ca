// The parts of a page that the crawl file keeps beside its record (the
// response body, the rendered HTML and the screenshot), put back into the
// record for the page-file exports that write them.
#pragma once

#include "core/export_options/export_ids.h"
#include "core/records/page_record.h"
#include "store/crawl_file.h"

namespace quarnel::exporting {

// Only what the file set reads: HTML for saved_html, rendered_html and
// markdown_copy, the screenshot for screenshots.
store::StoreResult<void> load_page_file_content(store::CrawlFile& file, core::BulkExportId kind,
                                                core::PageRecord& record);

}  // namespace quarnel::exporting
