/*
 * Turns an import file into rows of cell texts, and judges those rows: separator, numbers, URL
 * cells and the column that holds them. open_table_reader picks a route by the file name's
 * extension: a workbook is collected into rows_ at once, while delimited text gets a stream and a
 * parser that next_table_row pulls one record at a time. Afterwards a null text_ is what tells the
 * two routes apart. The separator must be chosen before opening; delimiter_of_file finds one
 * through a file handle of its own. The cell tests keep no state, and detect_url_column hands them
 * to best_matching_column as function pointers.
 */
#include "service/imports/table_reader.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include <sys/stat.h>

#include "core/encoding/utf8.h"
#include "core/fs/opened_file.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "crawler/delimited_text.h"
#include "crawler/workbook.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// Compared with >=, so 8 matching rows of 10 are enough and 7 are not.
constexpr double kUrlShare = 0.8;
// Columns count from 0, so 1023 is the last one accepted.
constexpr std::uint64_t kMaxWorkbookColumn = 1024;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view s) {
  return core::text::trim_white_space(s);
}

// substr clamps to the text's length, so a text shorter than the scheme just compares unequal.
bool starts_with_http(std::string_view t) {
  return core::text::ascii_lower(t.substr(0, 7)) == "http://" ||
         core::text::ascii_lower(t.substr(0, 8)) == "https://";
}

ServiceError parse_error(std::string message) {
  return ServiceError::from_core(core::CoreError::parse(std::move(message)));
}

// Gives the extension in lower case without its dot: "data.CSV.XLSX" gives "xlsx". Empty when
// there is no dot, when the only dot leads the name, or when nothing follows the last one.
std::string extension_of(const fs::path& path) {
  const std::string name = path.filename().string();
  const std::size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return {};
  return core::text::ascii_lower(std::string_view(name).substr(dot + 1));
}

// `path` is the opened file's descriptor path; errors name the file `name`.
ServiceResult<std::vector<TableRow>> read_workbook_rows(const fs::path& path, const std::string& extension,
                                                        const fs::path& name) {
  // The default also serves xlsm, which has no branch of its own below.
  crawler::WorkbookFormat format = crawler::WorkbookFormat::xlsx;
  if (extension == "xls") format = crawler::WorkbookFormat::xls;
  if (extension == "ods") format = crawler::WorkbookFormat::ods;
  if (extension == "xlsb") format = crawler::WorkbookFormat::xlsb;
  std::vector<TableRow> rows;
  // The reader delivers single cells, not rows, so the sheet and row of the latest cell are kept
  // here to notice where a new row starts.
  std::size_t sheet = SIZE_MAX;
  std::uint64_t row_index = 0;
  std::uint64_t cells = 0;
  bool too_many = false;
  auto read =
      crawler::read_workbook_values(path.string(), format, [&](const crawler::WorkbookCell& cell) {
        // The count runs over all sheets together. The column test has to come before the resize
        // below, since it bounds how many empty cells one far-off cell can add to a row.
        if (++cells > kMaxImportCells || cell.column >= kMaxWorkbookColumn) {
          too_many = true;
          return false;
        }
        // The sheet is compared as well as the row, or the last row of one sheet would merge with
        // an equally numbered row of the next. The rows.empty() test makes sure rows.back() exists
        // for the first cell, whatever its position. Row numbers that get no cell leave no empty
        // row behind.
        if (cell.sheet != sheet || cell.row != row_index || rows.empty()) {
          sheet = cell.sheet;
          row_index = cell.row;
          rows.emplace_back();
        }
        TableRow& row = rows.back();
        // Skipped columns become empty texts: a row whose first cell is in column 3 gets size 4,
        // with three empty cells before it. This keeps column positions aligned between rows.
        if (row.size() <= cell.column) row.resize(cell.column + 1);
        row[cell.column] = std::string(cell.text);
        return true;
      });
  if (!read) return core::fail(parse_error(crawler::workbook_error_named(read.error(), path.string(), name.string())));
  if (too_many) {
    return core::fail(ServiceError::invalid_input(name.string() + " holds more than " +
                                                  std::to_string(kMaxImportCells) +
                                                  " cells or a cell beyond the 1024th column: "
                                                  "export the columns you need as a smaller file"));
  }
  return rows;
}

}  // namespace

char delimiter_char(Delimiter d) {
  return d == Delimiter::tab ? '\t' : d == Delimiter::semicolon ? ';' : ',';
}

bool is_workbook_path(const fs::path& path) {
  const std::string ext = extension_of(path);
  return ext == "xls" || ext == "xlsx" || ext == "xlsm" || ext == "xlsb" || ext == "ods";
}

// The special members are defaulted here and not in the header because DelimitedReader is only
// forward-declared there, and unique_ptr needs the complete type to delete it. On destruction
// text_ goes before in_, the reverse of their declaration, so the parser never outlives the stream
// it was given.
TableReader::TableReader() = default;
TableReader::TableReader(TableReader&&) noexcept = default;
TableReader& TableReader::operator=(TableReader&&) noexcept = default;
TableReader::~TableReader() = default;

ServiceResult<TableReader> open_table_reader(const fs::path& path, Delimiter delimiter,
                                             const ImportRead& source) {
  TableReader reader;
  reader.path_ = path;
  if (is_workbook_path(path)) {
    // A workbook is read whole, so its size is checked first, on the file
    // opened here; the workbook readers then read that one file by its
    // descriptor, whatever is swapped in at its path.
    const fs::path& from = source.read_from.empty() ? path : source.read_from;
    auto opened = core::fs::open_for_reading(from);
    if (!opened) return core::fail(ServiceError::from_io(opened.error()));
    // Asks the open descriptor and not the path, so the checks before and after reading measure
    // the very file being read. Without a cap it is false.
    const auto past_cap = [&] {
      struct stat now {};
      return source.max_bytes && ::fstat(opened->fd.get(), &now) == 0 &&
             static_cast<std::uint64_t>(now.st_size) > *source.max_bytes;
    };
    if (past_cap()) return core::fail(ServiceError::invalid_input(import_grew_message()));
    auto rows = read_workbook_rows(opened->read_path(), extension_of(path), from);
    if (!rows) return core::fail(std::move(rows).error());
    // One that grew past the cap while read is refused, whatever the
    // readers took of it.
    if (past_cap()) return core::fail(ServiceError::invalid_input(import_grew_message()));
    // text_ stays null on this route, and next_table_row relies on that to serve rows_ instead of
    // parsing.
    reader.rows_ = std::move(*rows);
    return reader;
  }
  auto opened = ImportStream::open(path, source);
  if (!opened) return core::fail(std::move(opened).error());
  // The stream is moved to the heap before the parser is built on it. Moving the TableReader then
  // moves only the pointer, and the stream stays at the address the parser was given.
  reader.in_ = std::make_unique<ImportStream>(std::move(*opened));
  reader.text_ = std::make_unique<crawler::DelimitedReader>(reader.in_->stream(), delimiter_char(delimiter),
                                                            kMaxImportRowBytes);
  return reader;
}

ServiceResult<bool> next_table_row(TableReader& reader, TableRow& row) {
  // Workbook rows are moved out, so each can be handed out once and next_ only goes forward.
  if (!reader.text_) {
    if (reader.next_ >= reader.rows_.size()) return false;
    row = std::move(reader.rows_[reader.next_++]);
    return true;
  }
  // Parsed into a local first, so the caller's `row` is left as it was when the call fails or
  // reaches the end.
  std::vector<std::string> fields;
  auto more = reader.text_->next(fields);
  // What lay past the cap is not read; a row the cap cut is no row.
  if (reader.in_->passed_cap()) return core::fail(ServiceError::invalid_input(import_grew_message()));
  if (!more) {
    return core::fail(ServiceError::invalid_input(reader.path_.string() + ": " + more.error() +
                                                  ": the import reads rows of at most 1 MiB"));
  }
  if (!*more) return false;
  // The extra one leaves room for a header row: record 2000001 still passes and 2000002 fails.
  if (reader.text_->record_number() > kMaxImportRows + 1) {
    return core::fail(ServiceError::invalid_input(reader.path_.string() + " has more than " +
                                                  std::to_string(kMaxImportRows) +
                                                  " rows: split it and import the parts"));
  }
  // Replacing the bytes would store altered texts and URLs that match no
  // page; a file in another encoding is refused instead.
  for (const std::string& f : fields) {
    if (!core::is_valid_utf8(f)) {
      return core::fail(ServiceError::invalid_input(
          reader.path_.string() + ": row " + std::to_string(reader.text_->record_number()) +
          " is not valid UTF-8: save the file as UTF-8 text and import it again"));
    }
  }
  row = std::move(fields);
  // The flag is cleared even when the record has no cells, so a later record keeps its marks.
  if (reader.first_record_) {
    reader.first_record_ = false;
    if (!row.empty()) {
      std::string& first = row.front();
      std::size_t marks = 0;
      // Repeated marks are counted first and erased together: two of them make 6 bytes. Left in
      // place, they would become part of the first header name or URL.
      while (std::string_view(first).substr(marks).starts_with(kByteOrderMark))
        marks += kByteOrderMark.size();
      first.erase(0, marks);
    }
  }
  return true;
}

Delimiter detect_delimiter(std::string_view text) {
  std::string_view line;
  for (;;) {
    const std::size_t end = text.find('\n');
    // Without a line feed `end` is npos, and substr then takes all that is left as the last line.
    line = text.substr(0, end);
    if (!trimmed(line).empty()) break;
    if (end == std::string_view::npos) return Delimiter::comma;
    text.remove_prefix(end + 1);
  }
  std::size_t commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (char c : line) {
    // A doubled quote inside a quoted field flips the state twice and so changes nothing: in
    // "x,y";z only the semicolon is counted.
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      commas += c == ',';
      semicolons += c == ';';
      tabs += c == '\t';
    }
  }
  // Strict comparisons decide the ties: one tab against one semicolon falls through to semicolon,
  // and one semicolon against one comma to comma.
  if (tabs > semicolons && tabs > commas) return Delimiter::tab;
  if (semicolons > commas) return Delimiter::semicolon;
  return Delimiter::comma;
}

ServiceResult<Delimiter> delimiter_of_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in)
    return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category())));
  char buffer[8192];
  in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
  std::string line;
  for (;;) {
    line.clear();
    bool cut = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
      if (c == '\n') break;
      // Bounds the memory used for a file without line feeds. The part read so far is then judged
      // as if it were the line.
      if (line.size() >= kMaxImportRowBytes) {
        cut = true;
        break;
      }
      line += static_cast<char>(c);
    }
    // A failed get() at the end of the file leaves the stream false. The last line may lack a line
    // feed, so it is still judged below before the loop gives up.
    const bool at_end = !in && !cut;
    std::string_view checked = line;
    // A cut may split the last character; only whole ones are judged.
    while (cut && !checked.empty() && !core::is_valid_utf8(checked) &&
           line.size() - checked.size() < 4) {
      checked.remove_suffix(1);
    }
    // Runs on blank and non-blank lines alike, before the separator is looked for; lines after the
    // chosen one are not read.
    if (!core::is_valid_utf8(checked))
      return core::fail(ServiceError::io("stream did not contain valid UTF-8"));
    if (!trimmed(line).empty()) return detect_delimiter(line);
    if (at_end) return Delimiter::comma;
  }
}

bool is_absolute_url(std::string_view cell) {
  const std::string_view t = trimmed(cell);
  if (!starts_with_http(t)) return false;
  auto url = core::Url::parse(t);
  return url && url->has_host();
}

bool is_site_path(std::string_view cell) {
  const std::string_view t = trimmed(cell);
  return !t.empty() && t[0] == '/' && (t.size() == 1 || t[1] != '/');
}

std::optional<double> parse_import_number(std::string_view cell, bool decimal_comma) {
  std::string t(trimmed(cell));
  if (!t.empty() && t.back() == '%') {
    t.pop_back();
    // Trimmed again because white space may stand before the sign: "12 %" leaves "12 ", which the
    // character check below would refuse.
    t = std::string(core::text::trim_white_space(t));
  }
  if (decimal_comma) {
    // The order matters: the full stops go first, then commas turn into points. "1.234,5" becomes
    // "1234,5" and then "1234.5"; the other way round, the decimal point would be erased too.
    std::erase(t, '.');
    std::replace(t.begin(), t.end(), ',', '.');
  }
  // Decimal notation only: no hexadecimal, infinities or not-a-number texts,
  // and no white space inside.
  if (t.empty() || t.find_first_not_of("0123456789+-.eE") != std::string::npos) return std::nullopt;
  std::string_view digits = t;
  // from_chars takes a leading minus but no plus, so the plus is removed here. A second sign is
  // refused, or "+-1" would be read as -1.
  if (digits.front() == '+') {
    digits.remove_prefix(1);
    if (digits.empty() || digits.front() == '+' || digits.front() == '-') return std::nullopt;
  }
  double value = 0;
  const char* end = digits.data() + digits.size();
  auto [stop, error] = std::from_chars(digits.data(), end, value, std::chars_format::general);
  // from_chars stops at the first character it cannot use, so `stop` must have reached the end:
  // "1e" parses as 1 with the "e" left over. "1e999" fails with a range error.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<ColumnMatch> best_matching_column(const std::vector<TableRow>& sample,
                                                std::size_t rows, std::size_t columns,
                                                bool (*test)(std::string_view)) {
  // The share is taken over the rows really present, and the early return keeps the division below
  // away from zero.
  rows = std::min(rows, sample.size());
  if (rows == 0) return std::nullopt;
  std::optional<ColumnMatch> best;
  for (std::size_t c = 0; c < columns; ++c) {
    std::size_t hits = 0;
    for (std::size_t r = 0; r < rows; ++r) hits += c < sample[r].size() && test(sample[r][c]);
    const double share = double(hits) / double(rows);
    // The >= against the best so far lets a later column replace an equal one, which is how the
    // rightmost wins.
    if (share >= kUrlShare && (!best || share >= best->share)) best = ColumnMatch{c, share};
  }
  return best;
}

ServiceResult<UrlColumnChoice> detect_url_column(const std::vector<TableRow>& sample,
                                                 const std::optional<std::string>& origin) {
  constexpr std::string_view kNoRows = "the file has no data rows: add one row per URL";
  if (sample.empty()) return core::fail(parse_error(std::string(kNoRows)));
  // Only absolute URLs make the first row data, so a first row of site paths is taken for a header
  // and skipped.
  const bool header = std::none_of(sample[0].begin(), sample[0].end(),
                                   [](const std::string& c) { return is_absolute_url(c); });
  const std::size_t first = header ? 1 : 0;
  if (first >= sample.size()) return core::fail(parse_error(std::string(kNoRows)));
  // With a header and 150 rows in the sample, this copies rows 1 to 100; std::min keeps the end
  // inside a shorter sample.
  const std::vector<TableRow> data(
      sample.begin() + static_cast<std::ptrdiff_t>(first),
      sample.begin() +
          static_cast<std::ptrdiff_t>(std::min(sample.size(), first + kUrlColumnSampleRows)));
  // Rows may differ in length, so the widest one sets how many columns are tried.
  std::size_t width = 0;
  for (const TableRow& r : data) width = std::max(width, r.size());
  // Tried before site paths, so a column of full URLs wins even if a path column has a higher
  // share.
  if (auto found = best_matching_column(data, data.size(), width, is_absolute_url)) {
    return UrlColumnChoice{found->column, false};
  }
  if (auto found = best_matching_column(data, data.size(), width, is_site_path)) {
    // The start URL is examined only once a path column is found; a file of full URLs passes
    // without one or with a malformed one.
    if (!origin) {
      return core::fail(
          parse_error("column " + std::to_string(found->column) +
                      " holds site paths but the crawl start URL is unknown: import a file of full "
                      "URLs or choose the URL column"));
    }
    if (!is_absolute_url(*origin)) {
      return core::fail(parse_error("invalid crawl start URL '" + *origin +
                                    "': expected an absolute http(s) URL"));
    }
    return UrlColumnChoice{found->column, true};
  }
  return core::fail(
      parse_error("no URL column found: no column has at least 80% of its cells as absolute "
                  "http(s) URLs or site paths "
                  "starting with '/'; choose the URL column yourself or export the file with a "
                  "column of full URLs"));
}

}  // namespace quarnel::service
