/*
 * Turns tables into the worksheets of one XLSX file. A book is created on the temporary path of an
 * OutputFile, takes any number of tables, and is then saved, which closes the workbook before the
 * target is committed. Each table passes through an XlsxSheets object that holds back the first
 * rows to measure column widths, then starts a sheet and writes rows straight through, moving to a
 * further sheet at the row limit. The used names and the sheet count live in the book, so tables
 * sharing it cannot clash.
 */
#include "export/xlsx_book.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/encoding/utf8.h"
#include "core/text/unicode.h"
#include "export/cell_text.h"
#include "export/export_helpers.h"

namespace quarnel::exporting {

namespace {

core::CoreError xlsx_error(lxw_error error) {
  return core::CoreError::other(std::string("xlsx: ") + lxw_strerror(error));
}

// The apostrophe is missing here on purpose of the rule: it is allowed inside a name and only
// trimmed from the ends.
bool is_forbidden_sheet_char(char32_t c) {
  return c == '*' || c == '/' || c == ':' || c == '?' || c == '[' || c == ']' || c == '\\' ||
         c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

std::string_view trim_apostrophes(std::string_view s) {
  while (!s.empty() && s.front() == '\'') s.remove_prefix(1);
  while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
  return s;
}

// The first `chars` characters of UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  // Steps by whole code points, so the cut never splits a multi-byte sequence. The result is a
  // view into the caller's text.
  for (std::size_t n = 0; n < chars && pos < text.size(); ++n) core::next_code_point(text, &pos);
  return text.substr(0, pos);
}

bool is_hex_digit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// "_xHHHH_" at `pos`: what a workbook reader decodes as one character.
bool is_escape_at(std::string_view text, std::size_t pos) {
  // The length test comes first and keeps every index up to pos + 6 within the text.
  if (pos + 7 > text.size() || text[pos] != '_' || (text[pos + 1] != 'x' && text[pos + 1] != 'X') ||
      text[pos + 6] != '_') {
    return false;
  }
  for (std::size_t i = pos + 2; i < pos + 6; ++i) {
    if (!is_hex_digit(text[i])) return false;
  }
  return true;
}

// Plain printable ASCII without "_x" needs no cleaning: the common case
// costs one scan.
bool is_clean_cell_text(std::string_view text) {
  // This counts bytes, which is exact for text that passes, since any byte from 0x80 up is turned
  // down below.
  if (text.size() > kMaxCellChars) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c >= 0x80) return false;
    // A coarse test: "_xyz" is turned down too, but cell_string then gives it back unchanged.
    if (c == '_' && i + 1 < text.size() && (text[i + 1] == 'x' || text[i + 1] == 'X')) return false;
  }
  return true;
}

bool is_control_char(char32_t c) { return c < 0x20 && c != '\t' && c != '\n' && c != '\r'; }

// Text as a cell takes it: a control character XML cannot carry written as
// its "_xHHHH_" escape (readers decode it back), a literal "_xHHHH_" kept
// literal by escaping its "_" as "_x005F_", U+FFFE and U+FFFF (no
// characters at all) removed, and cut where the text as read back would
// pass 32,767 UTF-16 units or the stored text, escapes included, 32,767
// characters (the workbook library refuses longer strings).
std::string cell_string(std::string_view text) {
  // U+FFFE and U+FFFF go in a pass of their own, before escapes are looked for. Removing one can
  // join its neighbours: "_x00", U+FFFE, "41_" becomes "_x0041_", which the second pass must see
  // whole to keep it literal.
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t c = core::next_code_point(text, &pos);
    if (c != 0xFFFE && c != 0xFFFF) core::append_utf8(c, clean);
  }
  std::string out;
  out.reserve(clean.size());
  // `units` measures the text as read back, `stored` the text as written; either can reach the
  // limit first.
  std::size_t units = 0;
  std::size_t stored = 0;
  std::size_t pos = 0;
  while (pos < clean.size()) {
    const bool escape = is_escape_at(clean, pos);
    std::size_t next = pos;
    const char32_t c = core::next_code_point(clean, &next);
    const bool control = is_control_char(c);
    units += c > 0xFFFF ? 2 : 1;
    // An escape stores 7 characters for one that is read back, so text made only of control
    // characters is cut after 4,681 of them (4,681 × 7 = 32,767). A character above U+FFFF is the
    // opposite case: 2 units, 1 stored.
    stored += escape ? 7 : control ? 7 : 1;
    // Tested before anything is appended, so no escape is ever written in part.
    if (units > kMaxCellChars || stored > kMaxCellChars) break;
    if (control) {
      // Control characters are below 0x20, so two hex digits after "00" are enough. NUL becomes
      // "_x0000_", which matters because the result is handed on as a C string.
      constexpr std::string_view kHex = "0123456789ABCDEF";
      out += "_x00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
      out += '_';
    } else {
      // The "_" appended next closes this escape: "_x0041_" is stored as "_x005F_x0041_".
      if (escape) out += "_x005F";
      out.append(clean, pos, next - pos);
    }
    pos = next;
  }
  return out;
}

double estimated_width(const Cell& cell) {
  switch (cell.kind()) {
    case Cell::Kind::empty: return 0;
    case Cell::Kind::boolean: return 5;
    case Cell::Kind::integer: return static_cast<double>(std::to_string(cell.integer()).size());
    case Cell::Kind::floating: return 8;
    case Cell::Kind::text: return static_cast<double>(std::min<std::size_t>(char_count(cell.text()), 80));
  }
  return 0;
}

}  // namespace

std::string sanitize_sheet_name(std::string_view name) {
  std::string replaced;
  std::size_t pos = 0;
  while (pos < name.size()) {
    const char32_t c = core::next_code_point(name, &pos);
    if (is_forbidden_sheet_char(c)) {
      replaced += '_';
    } else {
      core::append_utf8(c, replaced);
    }
  }
  std::string_view s = core::text::trim_white_space(replaced);
  // The second white-space trim catches blanks that stood inside the apostrophes: "' a '" becomes
  // "a".
  s = core::text::trim_white_space(trim_apostrophes(s));
  // The cut can leave an inner apostrophe at the end, so trailing ones are removed once more after
  // it.
  s = first_chars(s, kMaxSheetNameChars);
  while (!s.empty() && s.back() == '\'') s.remove_suffix(1);
  if (s.empty()) return "Sheet";
  // Tested last, because trimming can be what leaves "history".
  if (core::text::to_lower(s) == "history") return "History_";
  return std::string(s);
}

core::Result<std::unique_ptr<XlsxBook>, core::CoreError> XlsxBook::create(
    const std::filesystem::path& path, std::uint32_t max_rows_per_sheet) {
  if (auto made = create_parent_folders(path); !made) return core::fail(std::move(made).error());
  auto target = OutputFile::create(path, true);
  if (!target) return core::fail(std::move(target).error());
  lxw_workbook_options options{};
  // In this mode rows must be written in increasing order, since earlier ones have already left
  // memory. write_cells keeps to that.
  options.constant_memory = LXW_TRUE;
  options.tmpdir = nullptr;  // the library's unnamed temporary files
  options.use_zip64 = LXW_TRUE;
  lxw_workbook* workbook = workbook_new_opt(target->temp_path().c_str(), &options);
  if (workbook == nullptr) return core::fail(core::CoreError::other("xlsx: cannot create workbook"));
  // At least 2 leaves room for the header and one data row, and keeps `row_limit_ - 1` from
  // wrapping around.
  const std::uint32_t limit = std::clamp<std::uint32_t>(max_rows_per_sheet, 2, kMaxSheetRows);
  // From here on the book owns the workbook, and its destructor frees it if it is never saved.
  std::unique_ptr<XlsxBook> book(new XlsxBook(std::move(*target), workbook, limit));
  lxw_format* header = workbook_add_format(workbook);
  format_set_bold(header);
  format_set_font_color(header, LXW_COLOR_WHITE);
  format_set_pattern(header, LXW_PATTERN_SOLID);
  format_set_bg_color(header, 0x1F3A5F);
  book->header_format_ = header;
  return book;
}

XlsxBook::~XlsxBook() {
  // An unsaved book is dropped without writing; OutputFile removes the
  // reserved temporary name.
  if (workbook_ != nullptr) lxw_workbook_free(workbook_);
}

// The sheets of one table in a book.
class XlsxSheets {
 public:
  // Keeps references to the book and the header, so both must outlive this object.
  XlsxSheets(XlsxBook& book, std::string_view name, const std::vector<std::string>& header)
      : book_(book), base_(sanitize_sheet_name(name)), header_(header) {
    widths_.reserve(header.size());
    for (const std::string& label : header) widths_.push_back(static_cast<double>(char_count(label)) + 3);
  }

  WriteStatus add(Row row) {
    if (!started_) {
      // Cells beyond the header have no width entry and are not measured.
      for (std::size_t i = 0; i < row.size() && i < widths_.size(); ++i) {
        widths_[i] = std::max(widths_[i], estimated_width(row[i]) + 2);
      }
      buffered_.push_back(std::move(row));
      // The 500th row starts the sheet and writes out the buffer; later rows skip it.
      if (buffered_.size() >= kWidthSampleRows) return flush();
      return {};
    }
    return write_cells(row);
  }

  // Starts the sheet when none is, then writes out the buffered rows.
  WriteStatus flush() {
    // Tables that end before the sample is full, or have no rows at all, get their sheet and
    // header here. After an earlier flush the buffer is empty and the call does nothing.
    if (!started_) {
      if (auto s = start(); !s) return s;
    }
    for (Row& row : buffered_) {
      if (auto s = write_cells(row); !s) return s;
    }
    buffered_.clear();
    buffered_.shrink_to_fit();
    return {};
  }

  WriteStatus finish() {
    // Runs for each sheet as it fills and once at the end. A sheet with only a header gets no
    // filter, and the test for an empty header keeps `size() - 1` from wrapping.
    if (sheet_ != nullptr && next_row_ > 1 && !header_.empty()) {
      const lxw_col_t last_col = static_cast<lxw_col_t>(std::min<std::size_t>(header_.size(), kMaxSheetColumns) - 1);
      if (lxw_error e = worksheet_autofilter(sheet_, 0, 0, next_row_ - 1, last_col); e != LXW_NO_ERROR) {
        return core::fail(xlsx_error(e));
      }
    }
    return {};
  }

  std::uint64_t rows() const { return rows_; }
  std::uint64_t sheets() const { return sheets_; }

 private:
  std::string candidate(std::uint64_t n) const {
    if (n == 1) return base_;
    const std::string suffix = " (" + std::to_string(n) + ")";
    // The base gives way to the suffix: 31 characters with " (2)" keep their first 27, so the name
    // stays at 31.
    return std::string(first_chars(base_, kMaxSheetNameChars - suffix.size())) + suffix;
  }

  WriteStatus start() {
    std::string name;
    for (;;) {
      // The counter carries on between sheets. If another table already took "Pages", this one
      // gets "Pages (2)" and its next sheet "Pages (3)".
      name = candidate(++attempt_);
      if (!book_.used_names_.count(core::text::to_lower(name))) break;
    }
    lxw_worksheet* sheet = workbook_add_worksheet(book_.workbook_, name.c_str());
    if (sheet == nullptr) {
      // A null sheet carries no reason, so the name is validated again to get the error code.
      return core::fail(xlsx_error(workbook_validate_sheet_name(book_.workbook_, name.c_str())));
    }
    book_.used_names_.insert(core::text::to_lower(name));
    ++book_.sheets_;
    ++sheets_;
    sheet_ = sheet;
    started_ = true;
    // Row 0 is the header's; data starts at 1 on every sheet.
    next_row_ = 1;
    const std::size_t columns = std::min<std::size_t>(header_.size(), kMaxSheetColumns);
    for (std::size_t i = 0; i < columns; ++i) {
      const double width = std::clamp(widths_[i], 8.0, 60.0);
      const auto col = static_cast<lxw_col_t>(i);
      if (lxw_error e = worksheet_set_column(sheet, col, col, width, nullptr); e != LXW_NO_ERROR) {
        return core::fail(xlsx_error(e));
      }
    }
    if (columns > 0) worksheet_freeze_panes(sheet, 1, 0);
    for (std::size_t i = 0; i < columns; ++i) {
      const std::string label = cell_string(header_[i]);
      if (lxw_error e = worksheet_write_string(sheet, 0, static_cast<lxw_col_t>(i), label.c_str(),
                                               book_.header_format_);
          e != LXW_NO_ERROR) {
        return core::fail(xlsx_error(e));
      }
    }
    return {};
  }

  WriteStatus write_cells(const Row& row) {
    // With a limit of 3, rows 0 to 2 are filled and next_row_ is 3, so the row goes to a new
    // sheet. start() resets next_row_, which is why `r` is read only afterwards.
    if (next_row_ > book_.row_limit_ - 1) {
      if (auto s = finish(); !s) return s;
      if (auto s = start(); !s) return s;
    }
    // Cells past the last sheet column are left out without an error.
    const std::size_t n = std::min<std::size_t>(row.size(), kMaxSheetColumns);
    const lxw_row_t r = next_row_;
    for (std::size_t i = 0; i < n; ++i) {
      const Cell& cell = row[i];
      const auto col = static_cast<lxw_col_t>(i);
      lxw_error e = LXW_NO_ERROR;
      switch (cell.kind()) {
        case Cell::Kind::empty: break;
        case Cell::Kind::boolean: e = worksheet_write_boolean(sheet_, r, col, cell.boolean(), nullptr); break;
        case Cell::Kind::integer:
          e = worksheet_write_number(sheet_, r, col, static_cast<double>(cell.integer()), nullptr);
          break;
        case Cell::Kind::floating:
          // A spreadsheet number cannot hold NaN or infinity: left blank.
          if (std::isfinite(cell.floating())) e = worksheet_write_number(sheet_, r, col, cell.floating(), nullptr);
          break;
        case Cell::Kind::text:
          if (is_clean_cell_text(cell.text())) {
            e = worksheet_write_string(sheet_, r, col, cell.text().c_str(), nullptr);
          } else {
            const std::string text = cell_string(cell.text());
            e = worksheet_write_string(sheet_, r, col, text.c_str(), nullptr);
          }
          break;
      }
      if (e != LXW_NO_ERROR) return core::fail(xlsx_error(e));
    }
    ++next_row_;
    ++rows_;
    return {};
  }

  XlsxBook& book_;
  const std::string base_;
  const std::vector<std::string>& header_;
  std::vector<double> widths_;
  std::vector<Row> buffered_;
  std::uint64_t attempt_ = 0;
  lxw_worksheet* sheet_ = nullptr;
  bool started_ = false;
  lxw_row_t next_row_ = 1;
  std::uint64_t rows_ = 0;
  std::uint64_t sheets_ = 0;
};

core::Result<WriteCounts, core::CoreError> append_table_sheets(XlsxBook& book,
                                                               std::string_view sheet_name,
                                                               Table& table) {
  XlsxSheets sheets(book, sheet_name, table.header);
  // A table without a row source still gets a sheet with its header.
  if (table.rows) {
    if (auto s = table.rows->for_each_row([&](Row row) { return sheets.add(std::move(row)); }); !s) {
      return core::fail(std::move(s).error());
    }
  }
  // flush must come before finish, which needs the sheet and the final row count for the filter
  // range.
  if (auto s = sheets.flush(); !s) return core::fail(std::move(s).error());
  if (auto s = sheets.finish(); !s) return core::fail(std::move(s).error());
  return WriteCounts{sheets.rows(), sheets.sheets()};
}

core::Result<void, core::CoreError> save_workbook(XlsxBook& book) {
  // A workbook needs at least one worksheet to be valid.
  if (book.sheets_ == 0 && workbook_add_worksheet(book.workbook_, nullptr) == nullptr) {
    return core::fail(core::CoreError::other("xlsx: cannot add a worksheet"));
  }
  const lxw_error e = workbook_close(book.workbook_);
  // workbook_close frees the workbook even when it fails, so the pointer is cleared before the
  // error return; otherwise the destructor would free it again.
  book.workbook_ = nullptr;
  if (e != LXW_NO_ERROR) return core::fail(xlsx_error(e));
  // Reached only after a successful close, so a workbook that failed to write is not committed.
  return book.target_.commit();
}

}  // namespace quarnel::exporting
