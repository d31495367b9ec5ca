// An export request (ExportSpec) carried out for one crawl: its tabs, bulk exports
// and reports built first (page-file sets written at once, each into a
// sub-folder), then written one file per table, or as the sheets of one
// workbook named after the request.
#pragma once

#include <filesystem>
#include <vector>

#include "core/core_error.h"
#include "core/export_options/export_spec.h"
#include "core/result.h"
#include "store/crawl_file.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

// The part of a report label after its last ": " (the whole label without).
std::string report_sheet_name(std::string_view label);

// The paths written: the page-file sub-folders in item order, then the
// table files in order, or the one workbook. `pages`, when given, is the
// crawl file behind `reader` (faster tab tables, stored HTML and
// screenshots for the page files).
core::Result<std::vector<std::filesystem::path>, core::CoreError> run_export(store::CrawlReader& reader,
                                                                             const core::ExportPreset& spec,
                                                                             const std::filesystem::path& folder,
                                                                             store::CrawlFile* pages = nullptr);

}  // namespace quarnel::exporting
