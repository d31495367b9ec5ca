// The records that the data and log imports hand their callers. Where the
// crawl store's own record is what the caller sees (sources, columns,
// counts, rows, the log summary, bot totals and filter counts), it is used
// as it is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/logs/access_log.h"
#include "service/imports/table_reader.h"
#include "store/bot_hits.h"
#include "store/imported_data.h"

namespace quarnel::service {

// --- Data imports -------------------------------------------------------------

using ImportSource = store::ImportSource;
using ImportColumn = store::ImportColumn;
using ImportCounts = store::ImportCounts;
using ImportedRowFilter = store::ImportedRowFilter;
using ImportedRowsPage = store::ImportedRowsPage;
// One imported value of a URL: source, column name, trimmed text, number.
using UrlImportedValue = store::ImportedValue;

inline constexpr std::size_t kMaxImportSources = 8;
inline constexpr std::size_t kImportBatchValues = 5000;

struct ImportReport {
  std::string source;
  std::filesystem::path file;  // as the caller passed it
  std::uint64_t rows_read = 0;
  std::uint64_t rows_matched = 0;
  std::uint64_t rows_not_in_crawl = 0;
  std::uint64_t rows_skipped = 0;
  std::vector<ImportColumn> columns;
  std::uint64_t url_column = 0;
  std::string url_column_name;
  std::optional<std::uint64_t> priority_column;
  std::optional<std::string> priority_column_name;
  friend bool operator==(const ImportReport&, const ImportReport&) = default;
};

struct ImportedRowsQuery {
  std::optional<std::string> source;
  ImportedRowFilter filter = ImportedRowFilter::all;
  std::optional<std::string> sort;
  bool descending = false;
  std::uint64_t offset = 0;
  std::uint64_t limit = 100;
};

inline constexpr std::uint64_t kMaxImportedRowsPage = 10000;

// --- Log imports --------------------------------------------------------------

using LogFormat = analysis::LogFormat;
using LogImportSummary = store::LogImportSummary;
using BotHit = store::BotHit;
using BotDay = store::BotDay;
using BotHitFilter = store::BotHitFilter;
using BotHitRow = store::BotHitRow;
using BotHitPage = store::BotHitPage;
using BotHitCounts = store::BotHitCounts;
using BotTotal = store::BotTotal;
// One (URL, bot) aggregate as the access-log reader gives it.
using BotHitTally = analysis::BotHitRow;

// Called from the blocking pool: both must be safe on another thread.
using LogProgress = std::function<void(float fraction, std::string_view file_name)>;
using LogCancel = std::function<bool()>;

// The four findings a log import recomputes, in ascending text order.
inline constexpr std::string_view kLogFindingIds[] = {"logs.bot_error", "logs.hit_despite_robots",
                                                      "logs.hit_not_in_crawl",
                                                      "logs.indexable_never_hit"};

struct LogImportResult {
  LogImportSummary summary;
  std::uint64_t hits = 0;
  std::uint64_t days = 0;
  std::map<std::string, std::uint64_t> readings;             // all four log finding ids
  std::vector<std::pair<std::string, std::string>> formats;  // (file, format name) in reading order
  // What was left unread and why (a gzip file cut at the unpacked cap); not
  // part of the record's JSON form, which its readers know: each front end
  // says them beside it.
  std::vector<std::string> warnings;
  friend bool operator==(const LogImportResult&, const LogImportResult&) = default;
};

struct BotHitsQuery {
  BotHitFilter filter = BotHitFilter::all;
  std::optional<std::string> bot{};
  std::optional<std::string> sort{};
  bool descending = false;
  std::uint64_t offset = 0;
  std::uint64_t limit = 100;
};

}  // namespace quarnel::service
