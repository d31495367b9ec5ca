// XLSX workbooks built with libxlsxwriter in its constant-memory mode: each
// row goes to the library's temporary file as it is written, so a sheet of a
// million rows costs no more memory than one of a hundred. A table becomes
// one or more worksheets: a bold white header on #1F3A5F, the top row
// frozen, widths from the header and the first 500 rows, an autofilter over
// the rows written, and a further sheet (header repeated) whenever one holds
// the book's row limit. Several tables may share a book.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "core/core_error.h"
#include "core/result.h"
#include "export/output_file.h"
#include "export/table.h"

struct lxw_workbook;
struct lxw_format;

namespace quarnel::exporting {

inline constexpr std::size_t kMaxSheetNameChars = 31;
inline constexpr std::size_t kMaxCellChars = 32767;
inline constexpr std::uint32_t kMaxSheetRows = 1048576;
inline constexpr std::uint32_t kMaxSheetColumns = 16384;
inline constexpr std::size_t kWidthSampleRows = 500;

// The worksheet-name rule: * / : ? [ ] \ and control characters become "_";
// white space, then apostrophes, then white space trimmed; at most 31
// characters without trailing apostrophes; "Sheet" when empty, "History_"
// for "history" in any letter case.
std::string sanitize_sheet_name(std::string_view name);

class XlsxBook {
 public:
  // A book that `save_workbook` writes to `path` (parent folders created
  // now). `max_rows_per_sheet` counts the header row and is kept within
  // 2 ..= 1,048,576.
  static core::Result<std::unique_ptr<XlsxBook>, core::CoreError> create(
      const std::filesystem::path& path, std::uint32_t max_rows_per_sheet = kMaxSheetRows);
  ~XlsxBook();
  XlsxBook(const XlsxBook&) = delete;
  XlsxBook& operator=(const XlsxBook&) = delete;

  std::uint32_t row_limit() const { return row_limit_; }
  std::uint64_t sheet_count() const { return sheets_; }

 private:
  XlsxBook(OutputFile target, lxw_workbook* workbook, std::uint32_t row_limit)
      : target_(std::move(target)), workbook_(workbook), row_limit_(row_limit) {}
  friend class XlsxSheets;
  friend core::Result<WriteCounts, core::CoreError> append_table_sheets(XlsxBook&, std::string_view,
                                                                        Table&);
  friend core::Result<void, core::CoreError> save_workbook(XlsxBook&);

  OutputFile target_;
  lxw_workbook* workbook_;
  lxw_format* header_format_ = nullptr;
  std::uint32_t row_limit_;
  std::set<std::string> used_names_;  // lower-cased: Excel compares names without case
  std::uint64_t sheets_ = 0;
};

// Adds `table` as worksheets named after `sheet_name`; gives the data rows
// written and the sheets added. Errors: the row source's, or Other
// "xlsx: " and the library's message.
core::Result<WriteCounts, core::CoreError> append_table_sheets(XlsxBook& book,
                                                               std::string_view sheet_name,
                                                               Table& table);

// Adds an empty worksheet to a book without any and writes the file.
core::Result<void, core::CoreError> save_workbook(XlsxBook& book);

}  // namespace quarnel::exporting
