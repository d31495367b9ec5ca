/*
 * Builds the import dialog's preview by running the head of the file through the import's own
 * reader, then judging the columns from the records kept in memory. The path check and, for a text
 * file, the delimiter detection come first, because the reader is opened with that delimiter. The
 * header decision then sets where the data starts, and both the numeric flags and the sample rows
 * count from there. A failure at any step returns its message at once and no partial preview.
 */
#include "app/backend/import_preview.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/text/unicode.h"
#include "core/url/url.h"
#include "service/imports/table_reader.h"

namespace quarnel::app {
namespace {

// With a header in the first record, 101 records leave 100 data rows to judge the columns by.
constexpr std::size_t kPreviewRecords = 101;
constexpr std::size_t kSampleRows = 5;

bool is_blank(std::string_view line) { return core::text::trim_white_space(line).empty(); }

// The delimiter of the first line that is not blank, read as the import
// reads it: a line stops at the import's row bound, so a file without a
// line break is not taken into memory whole before anything is shown.
Failable<service::Delimiter> detect_file_delimiter(const std::string& path) {
  // Opened only to test that the file can be read, so the message can give the path and the
  // system's reason; the stream closes again at the end of this if.
  if (std::ifstream in(path, std::ios::binary); !in) {
    return core::fail(path + " cannot be read (" + std::strerror(errno) + "): choose a CSV, TSV or XLSX file");
  }
  auto delimiter = service::delimiter_of_file(path);
  if (!delimiter) return core::fail(std::move(delimiter).error().message);
  return *delimiter;
}

}  // namespace

std::optional<std::string> url_origin(std::string_view address) {
  auto url = core::Url::parse(address);
  if (!url || !url->has_host()) return std::nullopt;
  std::string origin = std::string(url->scheme()) + "://" + std::string(url->hostname());
  // Without a port nothing is appended, so the origin never ends in a bare colon.
  if (!url->port().empty()) origin += ":" + std::string(url->port());
  return origin;
}

Failable<ImportPreview> read_import_preview(const std::string& path, const std::optional<std::string>& origin) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  // A directory, or a path whose status cannot be read, gets the same answer as a missing file.
  if (ec || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
    return core::fail(path + " does not exist: choose the file to import");
  }
  const bool workbook = service::is_workbook_path(path);
  std::optional<service::Delimiter> delimiter;
  if (!workbook) {
    auto detected = detect_file_delimiter(path);
    if (!detected) return core::fail(std::move(detected).error());
    delimiter = *detected;
  }

  // A workbook has no delimiter, so comma merely fills the argument; the preview's own delimiter
  // stays none.
  auto reader = service::open_table_reader(path, delimiter.value_or(service::Delimiter::comma));
  if (!reader) return core::fail(reader.error().message);
  std::vector<service::TableRow> records;
  service::TableRow row;
  while (records.size() < kPreviewRecords) {
    auto more = service::next_table_row(*reader, row);
    if (!more) return core::fail(more.error().message);
    if (!*more) break;
    // Copied, not moved, because the next pass hands the same row to the reader again.
    records.push_back(row);
  }
  if (records.empty()) {
    return core::fail(path + " has no rows: export the file with one row per URL and import it again");
  }

  bool has_header = true;
  for (const std::string& cell : records.front()) {
    if (service::is_absolute_url(cell)) has_header = false;
  }
  std::size_t width = 0;
  for (const auto& record : records) width = std::max(width, record.size());
  if (width == 0) {
    return core::fail(path + " has no columns: export the file with one column of URLs and import it again");
  }

  ImportPreview preview;
  preview.has_header = has_header;
  preview.delimiter = delimiter;
  const std::size_t first_data = has_header ? 1 : 0;
  // False for a workbook too, since an empty optional equals no delimiter.
  const bool decimal_comma = delimiter == service::Delimiter::semicolon;
  for (std::size_t i = 0; i < width; ++i) {
    store::ImportColumn column;
    std::string_view name;
    if (has_header && i < records.front().size()) name = core::text::trim_white_space(records.front()[i]);
    column.name = name.empty() ? "Column " + std::to_string(i + 1) : std::string(name);
    std::size_t filled = 0;
    std::size_t numbers = 0;
    for (std::size_t r = first_data; r < records.size(); ++r) {
      // Records may be shorter than the widest one; a cell past the end reads as blank and counts
      // neither way.
      const std::string_view cell = i < records[r].size() ? std::string_view(records[r][i]) : std::string_view();
      if (is_blank(cell)) continue;
      ++filled;
      if (service::parse_import_number(cell, decimal_comma)) ++numbers;
    }
    // Blanks do not count against a column. Of 20 filled cells 19 must be numbers; with fewer than
    // 20, a single text makes the column non-numeric. A column with no filled cell is not numeric.
    column.numeric = filled > 0 && static_cast<double>(numbers) >= 0.95 * static_cast<double>(filled);
    preview.columns.push_back(std::move(column));
  }
  if (auto chosen = service::detect_url_column(records, origin)) preview.url_column = chosen->column;
  for (std::size_t r = first_data; r < records.size() && preview.rows.size() < kSampleRows; ++r) {
    std::vector<std::string> cells = records[r];
    // Only pads, since width is the longest record's size.
    cells.resize(width);
    preview.rows.push_back(std::move(cells));
  }
  return preview;
}

}  // namespace quarnel::app
