// The text cells of a spreadsheet workbook: Office Open XML (XLSX, XLSM), the
// binary workbook (XLSB), the legacy binary format (XLS) and OpenDocument (ODS).
// Worksheets come in workbook order, cells row by row and left to right; only
// cells holding text are visited (numbers, dates, booleans, errors and empty
// cells are not). Rows and columns that ODS marks as repeated are visited once:
// a repeat only repeats the same texts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarnel::crawler {

enum class WorkbookFormat { xlsx, xlsb, xls, ods };

using TextCellVisitor = std::function<void(std::string_view text)>;

// A text cell with its place: the worksheet's index in visiting order and the
// zero-based row and column.
struct PlacedTextCell {
  std::size_t sheet = 0;
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::string_view text;
};
using PlacedCellVisitor = std::function<void(const PlacedTextCell& cell)>;

// Errors carry the reader's message and name the file.
core::Result<void, std::string> read_workbook_text_cells(const std::string& path,
                                                         WorkbookFormat format,
                                                         const TextCellVisitor& visit);
// The same cells with their places, for readers that need the rows.
core::Result<void, std::string> read_workbook_cells(const std::string& path, WorkbookFormat format,
                                                    const PlacedCellVisitor& visit);

// Every cell that holds a value, with its place, in the same order: a text
// cell gives its text, any other value cell (number, date, boolean, error)
// its display text.
struct WorkbookCell {
  std::size_t sheet = 0;
  std::uint64_t row = 0;
  std::uint64_t column = 0;
  std::string_view text;
  bool is_text = true;
};
// Returns false to stop the reading early.
using WorkbookCellVisitor = std::function<bool(const WorkbookCell& cell)>;

core::Result<void, std::string> read_workbook_values(const std::string& path, WorkbookFormat format,
                                                     const WorkbookCellVisitor& visit);

// A reader's error for a workbook read through `read_path` (an opened file's
// descriptor path) naming the file as the user knows it, `name`.
std::string workbook_error_named(std::string message, std::string_view read_path, std::string_view name);

}  // namespace quarnel::crawler
