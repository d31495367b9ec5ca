// The first reading of a data-import file, before anything is written: its
// separator, whether the first row is a header, its columns and their names,
// which column holds the URLs, which columns are numeric, and how many rows
// match crawled URLs. The import reads the rows a second time through the
// same readers and works from this scan.
//
// What the scan takes in is capped (see service/imports/table_reader.h): a
// delimited file is streamed row by row with a limit on one row's length and
// on the number of rows, and a spreadsheet (read whole) is limited in cells,
// besides the unpacking limit of its archive members.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/crawl_facts.h"
#include "service/imports/table_reader.h"
#include "service/service_error.h"
#include "store/crawl_access.h"

namespace quarnel::service {

using Separator = Delimiter;

inline constexpr std::size_t kMaxImportColumns = 30;
inline constexpr std::size_t kImportSampleRows = 101;

struct ImportColumnInfo {
  std::string name;
  bool numeric = false;
  friend bool operator==(const ImportColumnInfo&, const ImportColumnInfo&) = default;
};

struct ImportScan {
  std::vector<ImportColumnInfo> columns;
  std::size_t url_column = 0;
  std::string url_column_name;
  std::optional<core::ImportRef> priority;
  std::optional<std::string> priority_column_name;
  std::size_t column_count = 0;
  std::uint64_t rows_read = 0;
  std::uint64_t rows_matched = 0;
  std::uint64_t rows_skipped = 0;
  bool has_header = false;
  Separator separator = Separator::comma;
  std::unordered_set<std::string> seen_urls;
};

// Blocking. `crawl` answers whether a URL has a pages row; `read_from` as
// for open_table_reader.
ServiceResult<ImportScan> parse_import_file(store::CrawlAccess& crawl, const std::filesystem::path& path,
                                            const core::CrawlConfig& config, const std::string& source,
                                            std::optional<std::size_t> url_column,
                                            std::optional<std::size_t> priority_column,
                                            const ImportRead& from = {});

// Tab when tabs outnumber both others, else semicolon when semicolons
// outnumber commas, else comma; separators inside double quotes do not count.
inline Separator detect_separator(std::string_view line) { return detect_delimiter(line); }
// A number after trimming and dropping one trailing "%"; in semicolon files
// "1.234,5" reads as 1234.5. Finite decimal numbers only.
inline bool is_numeric_cell(std::string_view cell, Separator separator) {
  return parse_import_number(cell, separator == Separator::semicolon).has_value();
}
// The crawl's normalised URL of a cell: a full http(s) URL, or a site path
// against `base`; none for anything else.
std::optional<std::string> import_cell_url(std::string_view cell, const std::optional<std::string>& base,
                                           const core::CrawlConfig& config);

}  // namespace quarnel::service
