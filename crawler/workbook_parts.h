// Pieces shared by the workbook readers.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "crawler/workbook.h"
#include "crawler/zip_archive.h"

namespace quarnel::crawler::workbook {

struct Cell {
  std::uint64_t row;
  std::uint64_t column;
  std::string text;   // a value cell's display text
  bool is_text = true;  // false for numbers, dates, booleans and errors
};

// Sorts cells by row, then column (a stable sort keeps file order for equal
// positions).
void sort_cells(std::vector<Cell>& cells);

// Receives the value cells of one worksheet at a time, in any order; false
// stops the reading.
using SheetCells = std::function<bool(std::vector<Cell>& cells)>;

// "ab:cd" -> "cd".
std::string_view local_name(std::string_view name);

struct Relationship {
  std::string type;
  std::string target;  // resolved to a member name of the archive
};

// The relationships of `part` (its "_rels/<name>.rels" member), by id.
core::Result<std::map<std::string, Relationship>, std::string> read_relationships(
    const ZipArchive& zip, const std::string& part);

// The workbook part named by the package's office-document relationship.
std::string workbook_part(const ZipArchive& zip, const std::string& fallback);

// "A1" style reference to zero-based (row, column); false when malformed.
bool parse_cell_reference(std::string_view ref, std::uint64_t& row, std::uint64_t& column);

core::Result<void, std::string> read_xlsx(const std::string& path, const SheetCells& sheet);
core::Result<void, std::string> read_xlsb(const std::string& path, const SheetCells& sheet);
core::Result<void, std::string> read_ods(const std::string& path, const SheetCells& sheet);
core::Result<void, std::string> read_xls(const std::string& path, const SheetCells& sheet);

// The child process read_xls reads a legacy workbook in: how long it may
// stay silent before it is stopped (SIGKILL) and the file refused, and, for
// tests, what it does before it reads and how it ended (its waitpid
// status, in the reading process).
struct XlsChildWatch {
  std::chrono::milliseconds silence = std::chrono::seconds(60);
  std::function<void()> before_reading;
  std::function<void(int status)> ended;
};
// The watch of the readings that follow; gives back the one before.
XlsChildWatch set_xls_child_watch(XlsChildWatch watch);

}  // namespace quarnel::crawler::workbook
