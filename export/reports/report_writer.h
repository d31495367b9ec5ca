// The 27 reports of a crawl: `build_report` turns a report id into its named
// tables, `write_report` writes them into a folder, one file per table in
// the text formats or one workbook of sheets in XLSX, each named after the
// report's label.
#pragma once

#include <filesystem>
#include <string_view>
#include <vector>

#include "core/config/thresholds.h"
#include "core/export_options/export_ids.h"
#include "export/export_helpers.h"
#include "export/reports/report_table.h"
#include "export/table.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// The tables of the report in output order; nothing is written. Streaming
// tables keep `reader`, which must outlive them.
ReportResult build_report(store::CrawlReader& reader, const core::Report& report, const core::Thresholds& limits);

// folder / (file_slug(stem) + "." + extension).
std::filesystem::path report_file_path(const std::filesystem::path& folder, std::string_view stem, Format format);

// The paths written, in order. The folder is created only once the report
// is built; a failed table write keeps the files before it.
core::Result<std::vector<std::filesystem::path>, core::CoreError> write_report(
    store::CrawlReader& reader, const core::Report& report, Format format, const std::filesystem::path& folder,
    const WriteOptions& options = {});

}  // namespace quarnel::exporting
