// The most recent server-log import of a crawl: its summary, bot hits per URL
// and bot, bot hits per day, and the Bot hits table with its nine filters,
// counts, per-URL hits and per-bot totals.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store/crawl_access.h"

namespace quarnel::store {

// `first` and `last` are empty when the import has no such time. `files` is kept as a JSON list.
struct LogImportSummary {
  DateTime imported_at{};
  std::vector<std::string> files;
  std::uint64_t lines_read = 0, lines_parsed = 0, lines_unreadable = 0, bot_lines = 0,
                other_host_lines = 0;
  std::optional<DateTime> first, last;
  std::string host;
  bool urls_capped = false;
  friend bool operator==(const LogImportSummary&, const LogImportSummary&) = default;
};

// Stored as the words "search" and "ai", not as numbers, so reordering the values does not change
// stored data.
enum class BotFamily { search, ai };

// The hits of one bot on one URL, split by status class.
struct BotHit {
  std::string url;
  std::string bot_id;
  BotFamily family = BotFamily::search;
  std::uint64_t hits = 0;
  DateTime first{}, last{};
  std::uint64_t s2xx = 0, s3xx = 0, s4xx = 0, s5xx = 0, bytes = 0;
  bool robots_blocked = false;
  friend bool operator==(const BotHit&, const BotHit&) = default;
};

// Stored as YYYY-MM-DD text. A row whose text is no real date is reported as damaged and not
// visited.
struct BotDay {
  std::chrono::year_month_day day{};
  std::string bot_id;
  std::uint64_t hits = 0;
  friend bool operator==(const BotDay&, const BotDay&) = default;
};

// Each value but `all` has a count of its own in BotHitCounts. never_hit alone lists crawled pages
// instead of URLs with hits. Adding a value means extending filter_condition, bot_hit_counts and
// BotHitCounts together.
enum class BotHitFilter {
  all,
  ai,
  search,
  not_in_crawl,
  never_hit,
  bot_error,
  bot_redirect,
  hit_not_indexable,
  hit_despite_robots
};

struct BotHitRow {
  std::string url;
  bool matched = false;
  // Status and indexability are empty when `matched` is false, as they come from the crawled page.
  std::optional<std::uint16_t> status;
  std::optional<std::uint8_t> indexability;
  std::uint64_t hits = 0, googlebot = 0, other_search = 0, ai = 0;
  // Empty for never_hit rows, which have no hit to date.
  std::optional<DateTime> last;
  std::uint64_t errors = 0, redirects = 0;
  bool robots_blocked = false;  // robots.txt disallows at least one of its hits
  friend bool operator==(const BotHitRow&, const BotHitRow&) = default;
};

// `total` counts all rows the filter finds, not just those on this page, and `limit` is the value
// after capping at MAX_BOT_HIT_ROWS.
struct BotHitPage {
  std::vector<BotHitRow> rows;
  std::uint64_t total = 0, offset = 0, limit = 0;
};

struct BotTotal {
  std::string bot_id;
  BotFamily family = BotFamily::search;
  std::uint64_t hits = 0, urls = 0;
  std::optional<DateTime> last;
  // Hits answered with a 4xx or 5xx status, added together.
  std::uint64_t errors = 0;
  friend bool operator==(const BotTotal&, const BotTotal&) = default;
};

// These count URLs, not hits, over all bots. One URL can count under several filters, so the
// numbers need not add up to `all`.
struct BotHitCounts {
  std::uint64_t all = 0, ai = 0, search = 0, not_in_crawl = 0, never_hit = 0, bot_error = 0,
                bot_redirect = 0, hit_not_indexable = 0, hit_despite_robots = 0;
  friend bool operator==(const BotHitCounts&, const BotHitCounts&) = default;
};

inline constexpr std::uint64_t MAX_BOT_HIT_ROWS = 100000;

// Drops the earlier import even when `hits` and `days` are empty.
StoreResult<void> replace_log_import(CrawlAccess& crawl, const LogImportSummary& summary,
                                     const std::vector<BotHit>& hits,
                                     const std::vector<BotDay>& days);
StoreResult<void> clear_log_import(CrawlAccess& crawl);
StoreResult<std::optional<LogImportSummary>> log_import_summary(CrawlAccess& crawl);
// The visitor returns false to stop. Hits come ordered by URL, then bot.
StoreResult<void> all_bot_hits(CrawlAccess& crawl,
                               const std::function<bool(const BotHit&)>& visitor);
StoreResult<void> all_bot_days(CrawlAccess& crawl,
                               const std::function<bool(const BotDay&)>& visitor);
// `sort` is one of url, hits, last, errors, status, matched, indexability.
StoreResult<BotHitPage> bot_hit_rows(CrawlAccess& crawl, BotHitFilter filter,
                                     const std::optional<std::string>& bot,
                                     const std::optional<std::string>& sort, bool descending,
                                     std::uint64_t offset, std::uint64_t limit);
// Takes no bot, so its numbers can differ from the total of a bot_hit_rows call that names one.
StoreResult<BotHitCounts> bot_hit_counts(CrawlAccess& crawl);
StoreResult<std::vector<BotHit>> bot_hits_of_url(CrawlAccess& crawl, const std::string& url);
StoreResult<std::vector<BotTotal>> bot_totals(CrawlAccess& crawl);

}  // namespace quarnel::store
