// The table writer: one table to one file in one of the five export formats.
// CSV (RFC 4180 quoting, LF record ends, optional BOM, formula guard on data
// fields), JSON (an array of compact objects with unique keys, one per line),
// NDJSON (one object per line), XML (one element per row, one per column)
// and XLSX (worksheets of a constant-memory workbook). Rows stream from the
// table's source to the file; the file appears under its name only once it
// is complete.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/core_error.h"
#include "core/result.h"
#include "export/export_helpers.h"
#include "export/table.h"

namespace quarnel::exporting {

// Creates the parent folder, writes the table and gives (rows, parts).
// Errors: Io for folders and files, Other "xlsx: ..." for the workbook, and
// the row source's own error unchanged.
core::Result<WriteCounts, core::CoreError> write_table(const std::filesystem::path& path,
                                                       Format format, Table& table,
                                                       const WriteOptions& options = {});

// The same for rows already in memory, with the default options.
core::Result<WriteCounts, core::CoreError> write_table_with_defaults(
    const std::filesystem::path& path, Format format, std::vector<std::string> header,
    std::vector<Row> rows);

// One CSV record (with its line feed) appended to `out`; `guard` applies the
// formula guard (data fields only).
void append_csv_record(std::string& out, const std::vector<std::string_view>& fields,
                       char delimiter, bool guard);

}  // namespace quarnel::exporting
