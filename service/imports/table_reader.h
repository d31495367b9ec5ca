// The tables of a data import: a file with one row per URL read row by row as
// lists of cell texts, whichever kind it is (delimited text or a workbook),
// and the tests that the import and its preview run on those rows: the field
// separator, URL and site-path cells, numbers, and the URL column.
//
// Delimited text is streamed through a small buffer and never held whole; a
// workbook is read into memory when it is opened, within the cell limit
// below and the unpacking limits of its archive reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "service/imports/import_file.h"
#include "service/service_error.h"

namespace quarnel::crawler {
class DelimitedReader;
}

namespace quarnel::service {

enum class Delimiter : std::uint8_t { comma = 0, semicolon = 1, tab = 2 };

using TableRow = std::vector<std::string>;

inline constexpr std::size_t kMaxImportRowBytes = 1u << 20;
inline constexpr std::uint64_t kMaxImportRows = 2000000;
inline constexpr std::uint64_t kMaxImportCells = 5000000;
inline constexpr std::size_t kUrlColumnSampleRows = 100;

char delimiter_char(Delimiter delimiter);

// The extension after the last dot of the file name (a leading dot alone
// starts no extension) names a workbook: xls, xlsx, xlsm, xlsb or ods, in
// any letter case.
bool is_workbook_path(const std::filesystem::path& path);

class TableReader {
 public:
  TableReader(TableReader&&) noexcept;
  TableReader& operator=(TableReader&&) noexcept;
  ~TableReader();

 private:
  friend ServiceResult<TableReader> open_table_reader(const std::filesystem::path& path,
                                                      Delimiter delimiter,
                                                      const ImportRead& source);
  friend ServiceResult<bool> next_table_row(TableReader& reader, TableRow& row);
  TableReader();

  std::filesystem::path path_;
  // A workbook: every row, handed out in order.
  std::vector<TableRow> rows_;
  std::size_t next_ = 0;
  // Delimited text.
  std::unique_ptr<ImportStream> in_;
  std::unique_ptr<crawler::DelimitedReader> text_;
  bool first_record_ = true;
};

// A workbook (all its worksheets, rows of every sheet after each other) or
// delimited text with the given separator. A file that cannot be opened is
// an I/O error; a workbook that cannot be read, or holds more cells than the
// import takes, is invalid input.
// `source`, when it names a file, is where the bytes come from (an opened
// file's descriptor path); `path` still names the file and its kind. With
// the source's cap, no byte past it is read, however the file grows: a text
// file that passes it fails its next row with import_grew_message, and so
// does a workbook that is larger once read.
ServiceResult<TableReader> open_table_reader(const std::filesystem::path& path,
                                             Delimiter delimiter,
                                             const ImportRead& source = {});

// The next row into `row`; false at the end of the file. A text row that is
// not UTF-8 is invalid input naming the row; the first cell of the first
// record loses its leading byte-order marks.
ServiceResult<bool> next_table_row(TableReader& reader, TableRow& row);

// Over the first line that is not blank after trimming (lines end at a line
// feed): tab when tabs outnumber both others, else semicolon when
// semicolons outnumber commas, else comma. Separators inside double quotes
// do not count; no such line gives comma.
Delimiter detect_delimiter(std::string_view first_lines);

// The delimiter of a text file, read line by line up to its first non-blank
// line; a line read that is not UTF-8 is the I/O error "stream did not
// contain valid UTF-8".
ServiceResult<Delimiter> delimiter_of_file(const std::filesystem::path& path);

// Trimmed, http:// or https:// in any letter case, and a URL with a host.
bool is_absolute_url(std::string_view cell);
// Trimmed, a single "/" or a text starting with "/" but not with "//".
bool is_site_path(std::string_view cell);

// A finite decimal number (sign, digits, fraction, exponent) after trimming
// and dropping one trailing "%" ("12%" is 12). In decimal-comma mode full
// stops are dropped and commas read as the decimal point ("1.234,5").
std::optional<double> parse_import_number(std::string_view cell, bool decimal_comma);

struct ColumnMatch {
  std::size_t column = 0;
  double share = 0;
};

// Of the columns 0 .. columns-1, the one whose share of the first `rows`
// rows passing `test` is highest and at least 0.8, the rightmost on a tie; a
// row without the cell does not pass.
std::optional<ColumnMatch> best_matching_column(const std::vector<TableRow>& sample,
                                                std::size_t rows, std::size_t columns,
                                                bool (*test)(std::string_view));

struct UrlColumnChoice {
  std::size_t column = 0;
  bool site_paths = false;
};

// The URL column of the first rows of a file (a first row without an
// absolute URL is a header and left out; at most 100 data rows are looked
// at): absolute URLs first, else site paths, which need the crawl's origin.
// Failures are invalid input (the parse kind) with the message that names
// the fix.
ServiceResult<UrlColumnChoice> detect_url_column(const std::vector<TableRow>& sample,
                                                 const std::optional<std::string>& origin);

}  // namespace quarnel::service
