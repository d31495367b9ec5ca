// The blocking body of the service's tab export: one tab of an open crawl,
// or one filter of it, written to one file through the crawl's export reader.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/core_error.h"
#include "core/export_options/export_ids.h"
#include "core/result.h"
#include "export/export_crawl.h"
#include "export/export_helpers.h"
#include "store/damaged_records.h"

namespace quarnel::exporting {

// What a file-writing export reports: the paths written and the data rows;
// and the stored values it met damaged and left out (each also named by a
// warning), which the service fills in.
struct ExportResult {
  std::vector<std::filesystem::path> files;
  std::uint64_t rows = 0;
  std::vector<store::DamagedRecord> left_out = {};
  // A report of figures the crawl's analysis makes (the health score, the
  // finding totals, orphan pages) written before it has run: they are
  // pending in the file, not 0 or none.
  bool analysis_pending = false;
  friend bool operator==(const ExportResult&, const ExportResult&) = default;
};

// Writes exactly to `path` (its missing folders created); `files` holds that
// path alone. `csv_bom` is on only for scheduled exports that ask for it.
// Errors: the export reader's, Io for the folders and the file, the tab
// table's, the writer's.
core::Result<ExportResult, core::CoreError> run_tab_export(ExportCrawl& crawl, const std::filesystem::path& path,
                                                           const std::optional<std::string>& filter,
                                                           core::Tab tab, Format format, bool csv_bom = false);

}  // namespace quarnel::exporting
