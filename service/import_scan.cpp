/*
 * Scans a delimited text file or a workbook and reports its layout, its row counts and the URLs it
 * accepted. Either kind of file becomes a stream of rows behind one interface, so the scan is the
 * same for both. The first rows are held back as a sample, because the header, the width and the
 * URL column must be known before a row can be judged; they then go through the same step as the
 * rest. Each accepted URL is looked up in the crawl and remembered, which marks later rows with it
 * as duplicates. Column kinds and the priority column are settled after the last row.
 */
#include "service/import_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>

#include "core/encoding/utf8.h"
#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url/url.h"
#include "core/url_utils/url_utils.h"
#include "crawler/delimited_text.h"
#include "crawler/workbook.h"
#include "store/url_grid.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

using Row = std::vector<std::string>;

// Share of the judged rows in which a column must hold a URL or path. With 100 rows judged, 80
// hits are enough and 79 are not.
constexpr double kUrlShare = 0.8;
// Share of a column's non-empty cells that must be numbers: of 20 cells, 19 are enough and 18 are
// not. The error texts spell out 80% and 95%, so they have to change together with these two
// constants.
constexpr double kNumericShare = 0.95;

std::string trimmed(std::string_view s) { return std::string(core::text::trim_white_space(s)); }

// Folds ASCII letters only and copies at most the first 8 bytes, so a long cell costs no more than
// a short one. A text shorter than the prefix compares unequal.
bool starts_with_http(std::string_view t) {
  auto lower = [](std::string_view s, std::size_t n) {
    std::string out(s.substr(0, n));
    for (char& c : out) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return out;
  };
  return lower(t, 7) == "http://" || lower(t, 8) == "https://";
}

// The prefix test turns away other schemes, such as ftp, before the parser runs. The result also
// tells a header from data: a first row with one such cell is data.
bool is_absolute_url_cell(std::string_view cell) {
  const std::string t = trimmed(cell);
  if (!starts_with_http(t)) return false;
  auto url = core::Url::parse(t);
  return url && url->has_host();
}

// A lone / is the site root and counts. A second slash is refused because //host/x names a host by
// URL rules, not a path on this site.
bool is_site_path_cell(std::string_view cell) {
  const std::string t = trimmed(cell);
  return !t.empty() && t[0] == '/' && (t.size() == 1 || t[1] != '/');
}

// Also true for a row without cells, since all_of holds on an empty range.
bool all_empty(const Row& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& c) { return trimmed(c).empty(); });
}

ServiceError parse_error(std::string message) { return ServiceError::from_core(core::CoreError::parse(std::move(message))); }

std::string too_many_columns(std::size_t count) {
  return "the file has " + std::to_string(count) + " columns: at most " + std::to_string(kMaxImportColumns) +
         " columns per imported source, drop the columns you do not need and import it again";
}

// Rows one at a time from either kind of file.
class RowSource {
 public:
  // Rows are owned through unique_ptr<RowSource>, so the destructor has to be virtual for the
  // derived stream or row list to be released.
  virtual ~RowSource() = default;
  // False at the end.
  virtual ServiceResult<bool> next(Row& row) = 0;
};

class DelimitedRows final : public RowSource {
 public:
  DelimitedRows(const fs::path& path, char separator, std::ifstream stream)
      : path_(path), in_(std::move(stream)), reader_(in_, separator, kMaxImportRowBytes) {}
  ServiceResult<bool> next(Row& row) override {
    std::vector<std::string> fields;
    auto more = reader_.next(fields);
    if (!more) return core::fail(ServiceError::invalid_input(path_.string() + ": " + more.error() + ": the import reads rows of at most 1 MiB"));
    if (!*more) return false;
    if (reader_.record_number() > kMaxImportRows + kImportSampleRows) {
      return core::fail(ServiceError::invalid_input(path_.string() + " has more than " + std::to_string(kMaxImportRows) +
                                                    " rows: split it and import the parts"));
    }
    row.clear();
    // Only the first non-blank line was checked for UTF-8 when the separator was found. Later rows
    // may hold stray bytes, which are replaced here and do not end the scan.
    for (const std::string& f : fields) {
      std::string cell;
      core::append_utf8_with_replacement(f, cell);
      row.push_back(std::move(cell));
    }
    return true;
  }

 private:
  fs::path path_;
  // Declared before reader_ because members are built in declaration order: the reader is handed
  // this member, so the stream must already have been moved into it.
  std::ifstream in_;
  crawler::DelimitedReader reader_;
};

class SpreadsheetRows final : public RowSource {
 public:
  explicit SpreadsheetRows(std::vector<Row> rows) : rows_(std::move(rows)) {}
  ServiceResult<bool> next(Row& row) override {
    if (next_ >= rows_.size()) return false;
    // The row is moved out, so the list can be walked only once.
    row = std::move(rows_[next_++]);
    return true;
  }

 private:
  std::vector<Row> rows_;
  std::size_t next_ = 0;
};

// Collects the cells in memory before the first row is handed out. Rows of a further sheet are
// appended to the same list, so they continue the sheet before. xlsm has no line of its own and is
// read as xlsx.
ServiceResult<std::unique_ptr<RowSource>> open_spreadsheet(const fs::path& path, const std::string& extension) {
  crawler::WorkbookFormat format = crawler::WorkbookFormat::xlsx;
  if (extension == "xls") format = crawler::WorkbookFormat::xls;
  if (extension == "ods") format = crawler::WorkbookFormat::ods;
  if (extension == "xlsb") format = crawler::WorkbookFormat::xlsb;
  std::vector<Row> rows;
  std::size_t sheet = SIZE_MAX;
  std::uint64_t row_index = 0;
  std::uint64_t cells = 0;
  bool too_many = false;
  auto read = crawler::read_workbook_values(path.string(), format, [&](const crawler::WorkbookCell& cell) {
    // The column is checked before the row is resized for it, so one far-off cell cannot force a
    // huge row. The flag is what turns the early stop into an error after the read.
    if (++cells > kMaxImportCells || cell.column >= 1024) {
      too_many = true;
      return false;
    }
    // The sheet is compared too, because two sheets can use the same row number. The grouping
    // relies on the cells of a row arriving together. rows.empty() covers the first cell, whatever
    // its numbers are.
    if (cell.sheet != sheet || cell.row != row_index || rows.empty()) {
      sheet = cell.sheet;
      row_index = cell.row;
      rows.emplace_back();
    }
    Row& row = rows.back();
    // Cells that were not delivered become empty strings, which keeps column numbers aligned
    // between rows: a row whose first cell is in column 3 gets size 4, with 0 to 2 empty.
    if (row.size() <= cell.column) row.resize(cell.column + 1);
    row[cell.column] = std::string(cell.text);
    return true;
  });
  if (!read) return core::fail(parse_error(read.error()));
  if (too_many) {
    return core::fail(ServiceError::invalid_input(path.string() + " holds more than " + std::to_string(kMaxImportCells) +
                                                  " cells or a cell beyond the 1024th column: export the columns you "
                                                  "need as a smaller file"));
  }
  return std::unique_ptr<RowSource>(std::make_unique<SpreadsheetRows>(std::move(rows)));
}

// The first non-blank line, read through a small buffer and cut at the row
// limit; a line that is not UTF-8 is an I/O error as a text stream reports it.
ServiceResult<Separator> separator_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category())));
  char buffer[8192];
  in.rdbuf()->pubsetbuf(buffer, sizeof buffer);
  std::string line;
  for (;;) {
    line.clear();
    bool cut = false;
    for (int c; (c = in.get()) != std::char_traits<char>::eof();) {
      if (c == '\n') break;
      if (line.size() >= kMaxImportRowBytes) {
        cut = true;
        break;
      }
      line += static_cast<char>(c);
    }
    // get() also puts the stream in a failed state when the last line has no newline, so that line
    // is still judged below before the end counts. Nothing but blank lines gives the comma.
    const bool at_end = !in && !cut;
    std::string_view checked = line;
    // A cut may split the last character; only whole ones are judged.
    while (cut && !checked.empty() && !core::is_valid_utf8(checked) && line.size() - checked.size() < 4) {
      checked.remove_suffix(1);
    }
    if (!core::is_valid_utf8(checked)) return core::fail(ServiceError::io("stream did not contain valid UTF-8"));
    if (!trimmed(line).empty()) return detect_separator(line);
    if (at_end) return Separator::comma;
  }
}

char separator_char(Separator s) { return s == Separator::tab ? '\t' : s == Separator::semicolon ? ';' : ','; }

// A blank or missing header cell gets a name by position, counted from 1, so index 1 becomes
// "Column 2". Column numbers in the error texts count from 0.
std::string column_name(const std::optional<Row>& header, std::size_t i) {
  if (header && i < header->size()) {
    std::string name = trimmed((*header)[i]);
    if (!name.empty()) return name;
  }
  return "Column " + std::to_string(i + 1);
}

struct Detection {
  std::size_t column;
  bool site_paths;
};

// Full URLs are tried over the whole width first and site paths only if no column passes, so a
// column of full URLs at 80% wins over a column of paths at 100%.
ServiceResult<Detection> detect_url_column(const std::vector<Row>& sample, const std::optional<std::string>& base,
                                           const core::CrawlConfig& config) {
  std::size_t first = 0;
  // The rule matches has_header in parse_import_file: a first row without an absolute URL is kept
  // out of the count. A file with nothing but a header then has no row left to judge.
  if (!sample.empty() && std::none_of(sample[0].begin(), sample[0].end(), is_absolute_url_cell)) first = 1;
  if (first >= sample.size()) return core::fail(parse_error("the file has no data rows: add one row per URL"));
  // With a header and 150 more rows in the sample, rows 1 to 100 are judged and the divisor is
  // 100.
  const std::size_t last = std::min(sample.size(), first + 100);
  std::size_t width = 0;
  for (std::size_t r = first; r < last; ++r) width = std::max(width, sample[r].size());
  const double rows = double(last - first);
  // An equal share replaces the earlier choice, so ties go to the rightmost column: shares of 0.9,
  // 1.0 and 1.0 choose column 2.
  auto best = [&](bool (*test)(std::string_view)) -> std::optional<std::size_t> {
    std::optional<std::size_t> chosen;
    double chosen_share = 0;
    for (std::size_t c = 0; c < width; ++c) {
      std::size_t hits = 0;
      // The length test must come before the cell is read, as rows may be shorter than the widest
      // one. A missing cell is a miss, but its row still counts in the divisor.
      for (std::size_t r = first; r < last; ++r) hits += c < sample[r].size() && test(sample[r][c]);
      const double share = hits / rows;
      if (share >= kUrlShare && share >= chosen_share) {
        chosen = c;
        chosen_share = share;
      }
    }
    return chosen;
  };
  if (auto c = best(is_absolute_url_cell)) return Detection{*c, false};
  if (auto c = best(is_site_path_cell)) {
    // Paths need an http(s) origin to become URLs. The caller sets base only from the first start
    // URL, so front() below has an element whenever base has a value.
    if (!base) {
      return core::fail(parse_error("column " + std::to_string(*c) +
                                    " holds site paths but the crawl start URL is unknown: import a file of full "
                                    "URLs or choose the URL column"));
    }
    if (!starts_with_http(*base)) {
      return core::fail(parse_error("invalid crawl start URL '" + config.start_urls.front() +
                                    "': expected an absolute http(s) URL"));
    }
    return Detection{*c, true};
  }
  return core::fail(parse_error(
      "no URL column found: no column has at least 80% of its cells as absolute http(s) URLs or site paths "
      "starting with '/'; choose the URL column yourself or export the file with a column of full URLs"));
}

}  // namespace

// Counts separators outside double quotes. A doubled quote inside a quoted field flips the state
// twice and changes nothing. In "a,b";c the comma is quoted, which leaves one semicolon against no
// comma. Tab must beat both others; a line with no separator, or as many semicolons as commas and
// no more tabs than that, gives the comma.
Separator detect_separator(std::string_view line) {
  std::size_t commas = 0, semicolons = 0, tabs = 0;
  bool quoted = false;
  for (char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (!quoted) {
      commas += c == ',';
      semicolons += c == ';';
      tabs += c == '\t';
    }
  }
  if (tabs > semicolons && tabs > commas) return Separator::tab;
  if (semicolons > commas) return Separator::semicolon;
  return Separator::comma;
}

// The whole cell must be a number once one trailing % is dropped. "12 %" is not, because the space
// before the sign stays, and a lone % leaves nothing.
bool is_numeric_cell(std::string_view cell, Separator separator) {
  std::string t = trimmed(cell);
  if (!t.empty() && t.back() == '%') t.pop_back();
  // In a semicolon file the comma is the decimal sign and the point groups thousands. Points must
  // go first, or the one made from the comma would be erased too: 1.234,5 becomes 1234,5 and then
  // 1234.5.
  if (separator == Separator::semicolon) {
    std::erase(t, '.');
    std::replace(t.begin(), t.end(), ',', '.');
  }
  if (t.empty()) return false;
  // Decimal notation only: no hexadecimal, infinities or not-a-number texts.
  if (t.find_first_not_of("0123456789+-.eE") != std::string::npos) return false;
  char* end = nullptr;
  // strtod stops at the first character it cannot use, so 1-2 passes the character test but ends
  // early and is refused. 1e999 is read to its end but overflows to infinity, which isfinite
  // refuses.
  const double value = std::strtod(t.c_str(), &end);
  return end == t.c_str() + t.size() && std::isfinite(value);
}

// An empty result means that the cell gives no usable URL. A failed normalization is treated like
// an absent one, so a bad cell costs its row and not the whole import.
std::optional<std::string> import_cell_url(std::string_view cell, const std::optional<std::string>& base,
                                           const core::CrawlConfig& config) {
  const std::string t = trimmed(cell);
  if (t.empty()) return std::nullopt;
  std::optional<std::string_view> against;
  // A full URL stands on its own and leaves against empty; a path needs the origin.
  if (starts_with_http(t)) {
  } else if (t[0] == '/') {
    if (!base) return std::nullopt;
    against = *base;
  } else {
    return std::nullopt;
  }
  auto resolved = core::url_utils::normalize_url(against, t, config);
  if (!resolved || !*resolved) return std::nullopt;
  return std::move(**resolved);
}

// Both column arguments count from 0. A row without a usable URL is only counted, while a read
// error, a failed page lookup or a row that is too wide ends the scan without a result.
ServiceResult<ImportScan> parse_import_file(store::CrawlAccess& crawl, const fs::path& path,
                                            const core::CrawlConfig& config, const std::string& source,
                                            std::optional<std::size_t> url_column,
                                            std::optional<std::size_t> priority_column) {
  std::string extension = path.extension().string();
  // extension() keeps the dot, so it is cut off: Report.XLSX ends up as xlsx. Any extension not
  // listed below, or none, means delimited text.
  if (!extension.empty()) extension.erase(0, 1);
  for (char& c : extension) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  const bool spreadsheet =
      extension == "xls" || extension == "ods" || extension == "xlsx" || extension == "xlsm" || extension == "xlsb";

  ImportScan scan;
  std::unique_ptr<RowSource> rows;
  if (spreadsheet) {
    auto opened = open_spreadsheet(path, extension);
    if (!opened) return core::fail(std::move(opened).error());
    rows = std::move(*opened);
  } else {
    auto separator = separator_of(path);
    if (!separator) return core::fail(std::move(separator).error());
    scan.separator = *separator;
    // separator_of has consumed part of its own stream, so a new one is opened for the reader to
    // start at the first byte.
    std::ifstream in(path, std::ios::binary);
    if (!in) return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category())));
    rows = std::make_unique<DelimitedRows>(path, separator_char(scan.separator), std::move(in));
  }

  std::vector<Row> sample;
  for (Row row; sample.size() < kImportSampleRows;) {
    auto more = rows->next(row);
    if (!more) return core::fail(std::move(more).error());
    if (!*more) break;
    sample.push_back(std::move(row));
  }
  if (sample.empty()) {
    return core::fail(ServiceError::invalid_input(
        path.string() + " has no rows: export the file with one row per URL and import it again"));
  }
  scan.has_header = std::none_of(sample[0].begin(), sample[0].end(), is_absolute_url_cell);
  for (const Row& r : sample) scan.column_count = std::max(scan.column_count, r.size());
  if (scan.column_count == 0) {
    return core::fail(ServiceError::invalid_input(
        path.string() + " has no columns: export the file with one column of URLs and import it again"));
  }
  if (scan.column_count > kMaxImportColumns) return core::fail(ServiceError::invalid_input(too_many_columns(scan.column_count)));

  std::optional<std::string> base;
  if (!config.start_urls.empty()) base = core::url_utils::url_origin(config.start_urls.front());

  if (url_column) {
    if (*url_column >= scan.column_count) {
      return core::fail(ServiceError::invalid_input(
          "the URL column " + std::to_string(*url_column) + " does not exist: the file has " +
          std::to_string(scan.column_count) + " columns (0-based), choose one from 0 to " +
          std::to_string(scan.column_count - 1)));
    }
    scan.url_column = *url_column;
  } else {
    auto detected = detect_url_column(sample, base, config);
    if (!detected) return core::fail(std::move(detected).error());
    scan.url_column = detected->column;
  }

  // A copy, because the sample is cleared while process still refers to the header.
  const std::optional<Row> header = scan.has_header ? std::optional<Row>(sample[0]) : std::nullopt;
  struct Counter {
    std::uint64_t non_empty = 0, numeric = 0;
  };
  std::vector<Counter> counters(scan.column_count);
  for (std::size_t i = 0; i < scan.column_count; ++i) scan.columns.push_back({column_name(header, i), false});

  // Blank rows are not counted at all. Any other row that gets through adds to rows_read and ends
  // as skipped, as matched, or as neither, which means a usable URL that the crawl does not have.
  auto process = [&](const Row& row) -> ServiceResult<void> {
    if (all_empty(row)) return {};
    // A row after the sample may be wider than anything seen so far. The limit is tested before
    // columns are added, and counters must grow with them because it is indexed by cell position
    // below. Such columns lie beyond the header and are named by position.
    if (row.size() > scan.column_count) {
      if (row.size() > kMaxImportColumns) return core::fail(ServiceError::invalid_input(too_many_columns(row.size())));
      for (std::size_t i = scan.column_count; i < row.size(); ++i) scan.columns.push_back({column_name(header, i), false});
      scan.column_count = row.size();
      counters.resize(scan.column_count);
    }
    ++scan.rows_read;
    const std::string url_cell = scan.url_column < row.size() ? row[scan.url_column] : std::string();
    auto url = import_cell_url(url_cell, base, config);
    if (!url || scan.seen_urls.count(*url)) {
      ++scan.rows_skipped;
      return {};
    }
    auto page = store::page_row(crawl, *url);
    if (!page) return core::fail(ServiceError::from_core(page.error()));
    if (*page) ++scan.rows_matched;
    // Done after the lookup because the move empties the URL. Cells are counted only from here on,
    // so skipped rows have no say in whether a column is numeric, while rows missing from the
    // crawl do.
    scan.seen_urls.insert(std::move(*url));
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (trimmed(row[i]).empty()) continue;
      ++counters[i].non_empty;
      counters[i].numeric += is_numeric_cell(row[i], scan.separator);
    }
    return {};
  };
  // The held-back rows go first, in file order, so that the earliest row of a URL is the accepted
  // one.
  for (std::size_t i = scan.has_header ? 1 : 0; i < sample.size(); ++i) QUARNEL_TRY_SERVICE(process(sample[i]));
  sample.clear();
  for (Row row;;) {
    auto more = rows->next(row);
    if (!more) return core::fail(std::move(more).error());
    if (!*more) break;
    QUARNEL_TRY_SERVICE(process(row));
  }

  for (std::size_t i = 0; i < scan.column_count; ++i) {
    // Without the first test a column with no filled cell would pass as numeric, since 0 >= 0
    // holds.
    scan.columns[i].numeric =
        counters[i].non_empty > 0 && counters[i].numeric >= kNumericShare * double(counters[i].non_empty);
  }
  scan.url_column_name = scan.columns[scan.url_column].name;
  // Checked last because the width and the kinds of the columns can change up to the final row.
  if (priority_column) {
    if (*priority_column >= scan.column_count) {
      return core::fail(ServiceError::invalid_input("the priority column " + std::to_string(*priority_column) +
                                                    " does not exist: the file has " +
                                                    std::to_string(scan.column_count) + " columns (0-based)"));
    }
    const ImportColumnInfo& column = scan.columns[*priority_column];
    if (!column.numeric) {
      return core::fail(ServiceError::invalid_input(
          "the column '" + column.name +
          "' is not numeric: at least 95% of its non-empty cells must be a number (a trailing % is accepted); "
          "choose a numeric column as the priority column"));
    }
    scan.priority = core::ImportRef{source, column.name};
    scan.priority_column_name = column.name;
  }
  return scan;
}

}  // namespace quarnel::service
