// The text cells of a spreadsheet workbook: Office Open XML (XLSX, XLSM), the
// binary workbook (XLSB), the legacy binary format (XLS) and OpenDocument (ODS).
// Worksheets come in workbook order, cells row by row and left to right; only
// cells holding text are visited (numbers, dates, booleans, errors and empty
// cells are not). Rows and columns that ODS marks as repeated are visited once:
// a repeat only repeats the same texts.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarnel::crawler {

enum class WorkbookFormat { xlsx, xlsb, xls, ods };

using TextCellVisitor = std::function<void(std::string_view text)>;

// Errors carry the reader's message and name the file.
core::Result<void, std::string> read_workbook_text_cells(const std::string& path,
                                                         WorkbookFormat format,
                                                         const TextCellVisitor& visit);

}  // namespace quarnel::crawler
