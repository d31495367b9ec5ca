// A data import: a file of one row per URL stored in an open crawl under a
// source name. The first pass (parse_import_file) checks the file and finds
// its layout without writing; the second reads the rows again and streams
// their values into the crawl file in one transaction, which replaces the
// source of the same name whole or leaves it as it was.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/config/crawl_config.h"
#include "service/imports/import_scan.h"
#include "service/imports/import_file.h"
#include "service/imports/import_records.h"
#include "service/imports/table_reader.h"
#include "service/service.h"

namespace quarnel::service {

inline constexpr std::string_view kImportNeedsName =
    "the imported source needs a name, for example gsc: give it a name and import the file again";

// The second pass over a file the first pass accepted.
struct ImportRows {
  TableReader reader;
  const ImportScan* scan = nullptr;
  std::optional<std::string> origin;
  const core::CrawlConfig* config = nullptr;
  std::unordered_set<std::string> pending;  // URLs not stored yet; each is taken once
};

// Opens the file again with the first pass's delimiter and drops its header;
// takes the scan's URL set over.
ServiceResult<ImportRows> open_import_rows(const std::filesystem::path& path, ImportScan& scan,
                                           const core::CrawlConfig& config, const ImportRead& from = {});
// The rows keep the configuration by reference: it must outlive them.
ServiceResult<ImportRows> open_import_rows(const std::filesystem::path& path, ImportScan& scan,
                                           core::CrawlConfig&& config, const ImportRead& from = {}) = delete;

// The values of the next rows for `source` into `batch`, handed over once it
// holds kImportBatchValues values or the file ends; false when nothing was
// left. Only a URL's first accepted row is stored.
ServiceResult<bool> next_import_batch(ImportRows& rows, const std::string& source,
                                      std::vector<store::ImportValue>& batch);

// Where a caller may import from (import_file.h), and at most
// core::fs::kMaxReadFileBytes with `limit_size`.
struct ImportLimits {
  ImportScope scope;
  bool limit_size = false;
};

// The blocking body of Service::import_data: from the file check to the
// priority column, on the open crawl.
ServiceResult<ImportReport> run_data_import(OpenCrawl& crawl, const Clock& clock,
                                            const std::filesystem::path& path,
                                            const std::string& name,
                                            std::optional<std::size_t> url_column,
                                            std::optional<std::size_t> priority_column,
                                            const ImportLimits& limits = {});

}  // namespace quarnel::service
