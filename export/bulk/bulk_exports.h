// The 23 bulk data sets of a crawl: eighteen tables (links, anchors, images,
// redirect hops, response headers, cookies, findings, imported data, bot
// hits, the links of one URL) whose rows stream from the crawl while the
// file is written, and five sets of one file per page with their index.
#pragma once

#include <cstdint>
#include <filesystem>

#include "core/export_options/export_ids.h"
#include "export/table.h"
#include "store/crawl_file.h"
#include "store/crawl_reader.h"

namespace quarnel::exporting {

inline constexpr std::string_view kPageFilesIndex = "_index.csv";

// "{label} writes one file per URL: use export_page_files".
std::string bulk_page_files_message(core::BulkExportId id);
// "{label} is a table export".
std::string bulk_table_message(core::BulkExportId id);

// The table of a table id; it keeps `reader`, which must outlive it. A
// page-file id is refused (Config error).
core::Result<Table, core::CoreError> build_bulk_table(store::CrawlReader& reader, const core::BulkExport& kind);

struct PageFilesResult {
  std::filesystem::path folder;
  std::uint64_t written = 0;
  std::uint64_t skipped = 0;
  friend bool operator==(const PageFilesResult&, const PageFilesResult&) = default;
};

// One file per page with content for the set, named after its URL, and
// "_index.csv" (always CSV) listing them. A table id is refused. `file`,
// when given, is the crawl file behind `reader`: the bodies, rendered HTML
// and screenshots it keeps beside the records are read from it.
core::Result<PageFilesResult, core::CoreError> export_page_files(store::CrawlReader& reader,
                                                                 core::BulkExportId id,
                                                                 const std::filesystem::path& folder,
                                                                 store::CrawlFile* file = nullptr);

}  // namespace quarnel::exporting
