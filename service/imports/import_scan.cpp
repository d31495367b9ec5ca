/*
 * Reads a table file once and works out how its rows are to be imported, without writing anything.
 * A sample of the first rows settles the header, the starting width and the URL column; one row
 * handler then takes the sampled rows and the streamed rest alike, filling the counts, seen URLs
 * and per-column tallies. Numeric columns are known only after the last row, so the priority
 * column is checked at the end.
 */
#include "service/imports/import_scan.h"

#include <algorithm>

#include "core/text/ascii.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "store/url_grid.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

// Share of a column's non-empty cells that must parse as numbers: 19 of 20 pass, 18 of 20 do not.
// Messages here and in import_queries.cpp spell out 95%, so they must change with it.
constexpr double kNumericShare = 0.95;

std::string trimmed(std::string_view s) { return std::string(core::text::trim_white_space(s)); }

bool starts_with_http(std::string_view t) {
  return core::text::ascii_lower(t.substr(0, 7)) == "http://" || core::text::ascii_lower(t.substr(0, 8)) == "https://";
}

bool all_empty(const TableRow& row) {
  return std::all_of(row.begin(), row.end(), [](const std::string& c) { return trimmed(c).empty(); });
}

std::string too_many_columns(std::size_t count) {
  return "the file has " + std::to_string(count) + " columns: at most " + std::to_string(kMaxImportColumns) +
         " columns per imported source, drop the columns you do not need and import it again";
}

// Falls back to a 1-based name when the header cell is blank or the header is too short: index 3
// gives "Column 4".
std::string column_name(const std::optional<TableRow>& header, std::size_t i) {
  if (header && i < header->size()) {
    std::string name = trimmed((*header)[i]);
    if (!name.empty()) return name;
  }
  return "Column " + std::to_string(i + 1);
}

}  // namespace

std::optional<std::string> import_cell_url(std::string_view cell, const std::optional<std::string>& base,
                                           const core::CrawlConfig& config) {
  const std::string t = trimmed(cell);
  if (t.empty()) return std::nullopt;
  std::optional<std::string_view> against;
  // A full URL is resolved without a base, a cell starting with "/" needs one, and other text,
  // such as "Total", is no URL.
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

ServiceResult<ImportScan> parse_import_file(store::CrawlAccess& crawl, const fs::path& path,
                                            const core::CrawlConfig& config, const std::string& source,
                                            std::optional<std::size_t> url_column,
                                            std::optional<std::size_t> priority_column,
                                            const ImportRead& from) {
  ImportScan scan;
  if (!is_workbook_path(path)) {
    // Workbooks skip this and keep the default comma, so their cells are not read with the number
    // format of semicolon files.
    auto delimiter = delimiter_of_file(from.read_from.empty() ? path : from.read_from);
    if (!delimiter) return core::fail(std::move(delimiter).error());
    scan.separator = *delimiter;
  }
  auto rows = open_table_reader(path, scan.separator, from);
  if (!rows) return core::fail(std::move(rows).error());

  std::vector<TableRow> sample;
  for (TableRow row; sample.size() < kImportSampleRows;) {
    auto more = next_table_row(*rows, row);
    if (!more) return core::fail(std::move(more).error());
    if (!*more) break;
    sample.push_back(std::move(row));
  }
  if (sample.empty()) {
    return core::fail(ServiceError::invalid_input(import_no_rows_message(path)));
  }
  // An absolute URL anywhere in the first row makes it data; "URL,Sessions,Channel" is a header.
  scan.has_header =
      std::none_of(sample[0].begin(), sample[0].end(), [](const std::string& c) { return is_absolute_url(c); });
  for (const TableRow& r : sample) scan.column_count = std::max(scan.column_count, r.size());
  // This check must stay ahead of the URL column message below, where column_count - 1 would wrap
  // around at zero.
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
    auto detected = detect_url_column(sample, base);
    if (!detected) return core::fail(std::move(detected).error());
    scan.url_column = detected->column;
  }

  // This is a copy because `sample` is cleared before the streamed rows, which may still need
  // column names.
  const std::optional<TableRow> header = scan.has_header ? std::optional<TableRow>(sample[0]) : std::nullopt;
  struct Counter {
    std::uint64_t non_empty = 0, numeric = 0;
  };
  std::vector<Counter> counters(scan.column_count);
  for (std::size_t i = 0; i < scan.column_count; ++i) scan.columns.push_back({column_name(header, i), false});

  // Blank rows leave before any count. Each other row that is accepted adds to rows_read and then
  // to either rows_skipped or seen_urls: 10 read with 2 skipped leave 8 URLs.
  auto process = [&](const TableRow& row) -> ServiceResult<void> {
    if (all_empty(row)) return {};
    // A later row may be wider than the sample. `columns`, `counters` and column_count must grow
    // together, because the tallies below index by cell position: a 5-cell row in a 3-column scan
    // adds "Column 4" and "Column 5".
    if (row.size() > scan.column_count) {
      if (row.size() > kMaxImportColumns) return core::fail(ServiceError::invalid_input(too_many_columns(row.size())));
      for (std::size_t i = scan.column_count; i < row.size(); ++i) scan.columns.push_back({column_name(header, i), false});
      scan.column_count = row.size();
      counters.resize(scan.column_count);
    }
    ++scan.rows_read;
    const std::string url_cell = scan.url_column < row.size() ? row[scan.url_column] : std::string();
    auto url = import_cell_url(url_cell, base, config);
    // The first row of a URL wins; later rows with the same normalised URL are skipped and do not
    // weigh in the numeric tallies.
    if (!url || scan.seen_urls.count(*url)) {
      ++scan.rows_skipped;
      return {};
    }
    // The lookup only feeds rows_matched: a URL without a page is still recorded and its cells are
    // still tallied. It must precede the insert, which moves the URL away.
    auto page = store::page_row(crawl, *url);
    if (!page) return core::fail(ServiceError::from_core(page.error()));
    if (*page) ++scan.rows_matched;
    scan.seen_urls.insert(std::move(*url));
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (trimmed(row[i]).empty()) continue;
      ++counters[i].non_empty;
      counters[i].numeric += parse_import_number(row[i], scan.separator == Delimiter::semicolon).has_value();
    }
    return {};
  };
  for (std::size_t i = scan.has_header ? 1 : 0; i < sample.size(); ++i) QUARNEL_TRY_SERVICE(process(sample[i]));
  sample.clear();
  for (TableRow row;;) {
    auto more = next_table_row(*rows, row);
    if (!more) return core::fail(std::move(more).error());
    if (!*more) break;
    QUARNEL_TRY_SERVICE(process(row));
  }

  // The non_empty test keeps a wholly empty column from passing as numeric, since 0 >= 0 would
  // hold.
  for (std::size_t i = 0; i < scan.column_count; ++i) {
    scan.columns[i].numeric =
        counters[i].non_empty > 0 && counters[i].numeric >= kNumericShare * double(counters[i].non_empty);
  }
  scan.url_column_name = scan.columns[scan.url_column].name;
  // Checked last because the width may have grown past the sample and the numeric flags have only
  // just been set. The URL column, by contrast, had to lie within the sample's width.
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
