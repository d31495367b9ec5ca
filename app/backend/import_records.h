// Data imports as the import dialog and the imported-data tab see them: the
// head of a file before its import, the sources with their columns, and a
// page of imported rows.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "service/imports/table_reader.h"
#include "store/imported_data.h"

namespace quarnel::app {

struct ImportPreview {
  std::optional<std::uint64_t> url_column;
  std::vector<store::ImportColumn> columns;      // of the widest record
  std::vector<std::vector<std::string>> rows;    // at most 5, one cell per column
  bool has_header = false;
  std::optional<service::Delimiter> delimiter;   // none for a workbook
  friend bool operator==(const ImportPreview&, const ImportPreview&) = default;
};

struct ImportedSourceRow {
  std::string name;
  std::string file;
  std::vector<store::ImportColumn> columns;  // in file order
  std::uint64_t rows_read = 0;
  std::uint64_t rows_matched = 0;
  std::uint64_t rows_not_in_crawl = 0;
  std::uint64_t rows_skipped = 0;
  friend bool operator==(const ImportedSourceRow&, const ImportedSourceRow&) = default;
};

struct ImportedRowsPage {
  std::vector<store::ImportedRow> rows;
  std::vector<store::ImportColumn> columns;  // of the chosen source; empty for all sources
  std::uint64_t total = 0;
  friend bool operator==(const ImportedRowsPage&, const ImportedRowsPage&) = default;
};

}  // namespace quarnel::app
