// Imported data of a crawl: named sources with their ordered columns and one
// value per source, URL and column; the priority column; the paged rows of
// the imported-data table with their counts; the priority values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/records/crawl_facts.h"
#include "store/crawl_access.h"

namespace quarnel::store {

using ImportRef = core::ImportRef;

struct ImportSource {
  std::string name;
  std::string file;
  DateTime imported_at{};
  std::uint64_t rows_read = 0, rows_matched = 0, rows_skipped = 0;
  friend bool operator==(const ImportSource&, const ImportSource&) = default;
};

struct ImportColumn {
  std::string name;
  bool numeric = false;
  friend bool operator==(const ImportColumn&, const ImportColumn&) = default;
};

struct ImportValue {
  std::string source;
  std::string url;
  std::uint16_t position = 0;
  std::string text;
  std::optional<double> number;
  friend bool operator==(const ImportValue&, const ImportValue&) = default;
};

struct ImportedValue {
  std::string source;
  std::string column;
  std::string text;
  std::optional<double> number;
  friend bool operator==(const ImportedValue&, const ImportedValue&) = default;
};

struct ImportedCell {
  std::string text;
  std::optional<double> number;
  friend bool operator==(const ImportedCell&, const ImportedCell&) = default;
};

struct ImportedRow {
  std::string source;
  std::string url;
  bool matched = false;
  std::vector<ImportedCell> values;
  friend bool operator==(const ImportedRow&, const ImportedRow&) = default;
};

struct ImportedRowsPage {
  std::vector<ImportedRow> rows;
  std::uint64_t total = 0;
};

struct ImportCounts {
  std::uint64_t sources = 0, rows = 0, matched = 0, not_in_crawl = 0;
  friend bool operator==(const ImportCounts&, const ImportCounts&) = default;
};

enum class ImportedRowFilter { all, matched, not_in_crawl };

inline constexpr std::uint64_t MAX_IMPORTED_ROWS = 100000;

// Yields the next batch of values, an error, or none when exhausted.
using ImportBatchSource = std::function<std::optional<StoreResult<std::vector<ImportValue>>>()>;

StoreResult<void> write_import_values(CrawlAccess& crawl, const ImportSource& source,
                                      const std::vector<ImportColumn>& columns,
                                      const ImportBatchSource& batches);
StoreResult<void> insert_import_values(CrawlAccess& crawl, const ImportSource& source,
                                       const std::vector<ImportColumn>& columns,
                                       const std::vector<ImportValue>& values);
// Inside the caller's transaction: drops the source's rows and writes the
// source and its columns anew.
StoreResult<void> replace_import_source(sqlite3* db, const ImportSource& source,
                                        const std::vector<ImportColumn>& columns);
StoreResult<void> delete_import_source(CrawlAccess& crawl, const std::string& name);
StoreResult<void> set_import_priority(CrawlAccess& crawl, const std::optional<ImportRef>& ref);
StoreResult<std::optional<ImportRef>> import_priority(CrawlAccess& crawl);
StoreResult<std::vector<ImportSource>> import_sources(CrawlAccess& crawl);
StoreResult<std::vector<ImportColumn>> import_columns(CrawlAccess& crawl,
                                                      const std::string& source);
StoreResult<std::vector<ImportedValue>> imported_values(CrawlAccess& crawl, const std::string& url);
StoreResult<void> all_import_values(CrawlAccess& crawl,
                                    const std::function<bool(const ImportValue&)>& visitor);
// One row per (source, URL). `sort` is url, source, status or matched, or
// the name of an imported column; each row sorts by its own source's column
// of that name.
StoreResult<ImportedRowsPage> imported_rows(CrawlAccess& crawl,
                                            const std::optional<std::string>& source,
                                            ImportedRowFilter filter,
                                            const std::optional<std::string>& sort, bool descending,
                                            std::uint64_t offset, std::uint64_t limit);
StoreResult<ImportCounts> import_counts(CrawlAccess& crawl);
// (position, numeric) of the first column of that name, by source name then
// position.
StoreResult<std::optional<std::pair<std::int64_t, bool>>> find_import_column(
    sqlite3* db, const std::string& name);
StoreResult<std::map<std::string, double>> priority_values(CrawlAccess& crawl);

}  // namespace quarnel::store
