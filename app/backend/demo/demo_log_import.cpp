/*
 * Builds the canned log import: twelve rows tied to shop pages, two for paths outside the crawl,
 * and a report on them. The tables give hits, errors and age, while URL, status and indexability
 * come from the page records, so the rows fit the shop being shown. The rows are finished first,
 * because the counts and the time span in the report are derived from them. count_bot_hits also
 * serves callers that hold a stored import.
 */
#include "app/backend/demo/demo_log_import.h"

#include <algorithm>
#include <array>

#include "app/backend/demo/demo_page_record.h"
#include "app/backend/demo/demo_site.h"

namespace quarnel::app::demo {
namespace {

struct CannedRow {
  std::uint64_t page;
  std::uint64_t googlebot, other_search, ai, errors, redirects;
  bool robots_blocked;
  std::uint64_t days;
};

// The rows are chosen to give the filters something to show: page 6 has no hits at all, page 4 is
// hit although blocked by robots, and page 7 has redirects.
constexpr std::array<CannedRow, 12> kPageRows = {{
    {0, 412, 18, 6, 0, 0, false, 0},
    {1, 96, 4, 1, 0, 0, false, 0},
    {2, 54, 0, 12, 3, 0, false, 1},
    {3, 0, 31, 0, 0, 0, false, 1},
    {4, 22, 0, 0, 0, 0, true, 2},
    {5, 8, 0, 44, 0, 0, false, 2},
    {6, 0, 0, 0, 0, 0, false, 3},
    {7, 3, 0, 0, 0, 5, false, 3},
    {8, 1, 0, 0, 0, 0, false, 4},
    {9, 0, 7, 0, 2, 0, false, 4},
    {10, 12, 2, 3, 0, 0, false, 5},
    {11, 0, 0, 9, 0, 0, false, 5},
}};

struct OutsideRow {
  std::string_view path;
  std::uint64_t googlebot, other_search, ai, errors, redirects;
  bool robots_blocked;
};

constexpr std::array<OutsideRow, 2> kOutsideRows = {{
    {"/spring-sale", 5, 0, 0, 5, 0, false},
    {"/campaign/black-friday", 0, 0, 2, 0, 0, false},
}};

constexpr std::string_view kLogFile = "~/Downloads/access.log";
constexpr std::string_view kRotatedLogFile = "~/Downloads/access.log.1.gz";

}  // namespace

// Each comparison adds 0 or 1, so these are numbers of rows, not of requests. One row can count
// under several headings.
store::BotHitCounts count_bot_hits(const std::vector<store::BotHitRow>& rows) {
  store::BotHitCounts c;
  for (const auto& r : rows) {
    c.all += r.hits > 0;
    c.ai += r.ai > 0;
    c.search += r.googlebot + r.other_search > 0;
    c.not_in_crawl += !r.matched;
    c.never_hit += r.matched && r.hits == 0;
    c.bot_error += r.errors > 0;
    c.bot_redirect += r.redirects > 0;
    c.hit_not_indexable += r.matched && r.indexability == 1 && r.hits > 0;
    c.hit_despite_robots += r.robots_blocked && r.hits > 0;
  }
  return c;
}

DemoLogImport demo_log_import(std::uint64_t page_count, std::chrono::system_clock::time_point now) {
  using std::chrono::hours;
  const std::uint64_t n = std::max<std::uint64_t>(page_count, 1);
  const store::DateTime at = to_store_time(now);
  DemoLogImport out;
  for (const CannedRow& c : kPageRows) {
    // Keeps the page number inside the crawl: with 3 pages, the entries for pages 3 to 11 all fall
    // on page 2. `n` is at least 1, so `n - 1` cannot wrap.
    const std::uint64_t p = std::min(c.page, n - 1);
    const core::PageRecord record = demo_page_record(p, n);
    store::BotHitRow row;
    row.url = record.url;
    row.matched = true;
    if (record.fetch.status != 0) row.status = record.fetch.status;
    row.indexability = static_cast<std::uint8_t>(record.indexability);
    row.googlebot = c.googlebot;
    row.other_search = c.other_search;
    row.ai = c.ai;
    row.hits = c.googlebot + c.other_search + c.ai;
    // A page without hits has no last visit. For the others, 2 days gives 24 * 2 + 3 = 51 hours
    // before the import.
    if (row.hits > 0) row.last = at - hours(24 * c.days + 3);
    row.errors = c.errors;
    row.redirects = c.redirects;
    row.robots_blocked = c.robots_blocked;
    out.rows.push_back(std::move(row));
  }
  for (const OutsideRow& c : kOutsideRows) {
    store::BotHitRow row;
    row.url = std::string(kShopOrigin) + std::string(c.path);
    row.matched = false;
    row.googlebot = c.googlebot;
    row.other_search = c.other_search;
    row.ai = c.ai;
    row.hits = c.googlebot + c.other_search + c.ai;
    // 147 hours is 6 days and 3 hours, older than any page row, whose greatest age is 123 hours.
    row.last = at - hours(147);
    row.errors = c.errors;
    row.redirects = c.redirects;
    row.robots_blocked = c.robots_blocked;
    out.rows.push_back(std::move(row));
  }

  const store::BotHitCounts counts = count_bot_hits(out.rows);
  service::LogImportResult& report = out.report;
  store::LogImportSummary& summary = report.summary;
  summary.imported_at = at;
  summary.files = {std::string(kLogFile), std::string(kRotatedLogFile)};
  summary.lines_read = 1284502;
  // Parsed and unreadable lines add up to the lines read: 1196884 + 87618 = 1284502.
  summary.lines_parsed = 1196884;
  summary.lines_unreadable = 87618;
  summary.bot_lines = 43182;
  summary.other_host_lines = 214088;
  // Finds the earliest and latest visit, passing over rows without one. With the tables above this
  // runs from 147 to 3 hours before the import.
  for (const auto& row : out.rows) {
    if (!row.last) continue;
    if (!summary.first || *row.last < *summary.first) summary.first = row.last;
    if (!summary.last || *row.last > *summary.last) summary.last = row.last;
  }
  summary.host = std::string(kShopHost);
  summary.urls_capped = false;
  // The number of rows, 14 with these tables, not the sum of their hits.
  report.hits = out.rows.size();
  report.days = 21;
  // Taken from the rows, so they follow a change in the tables. At present they are 3 with errors,
  // 1 hit despite robots, 2 outside the crawl and 1 never hit.
  report.readings = {{"logs.bot_error", counts.bot_error},
                     {"logs.hit_despite_robots", counts.hit_despite_robots},
                     {"logs.hit_not_in_crawl", counts.not_in_crawl},
                     {"logs.indexable_never_hit", counts.never_hit}};
  report.formats = {{std::string(kLogFile), "combined"}, {std::string(kRotatedLogFile), "combined"}};
  return out;
}

}  // namespace quarnel::app::demo
