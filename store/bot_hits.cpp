/*
 * Stores one server-log import in log_import, bot_hits and bot_days and answers questions about
 * it. A new import replaces the earlier one whole, inside one transaction. Readers flush pending
 * writes first, then read through a lease and turn rows into structs. The filtered table and its
 * counts share their SQL: kAggregate folds the hits per URL, kR joins the result to pages, and
 * filter_condition selects from it. Hit and day rows that do not decode are reported to the crawl
 * and passed over, while a summary whose file list does not parse fails the read.
 */
#include "store/bot_hits.h"

#include <cstdio>

#include "core/json/json.h"
#include "core/text/unicode.h"

namespace quarnel::store {

namespace {

// The order is a contract: read_hit reads these columns by index 0 to 11, and replace_log_import
// binds them as ?1 to ?12. A change here needs the same change in both.
constexpr const char* kHitColumns =
    "url,bot_id,family,hits,first,last,s2xx,s3xx,s4xx,s5xx,bytes,robots_blocked";
constexpr std::string_view kDamagedBotHit = "bot hit";
constexpr std::string_view kDamagedBotDay = "bot day";

// These two words are what the family column holds. read_family accepts only them, and the SQL in
// kAggregate compares against them literally.
const char* family_text(BotFamily f) {
  return f == BotFamily::ai ? "ai" : "search";
}

// On an unknown word it returns false and leaves `out` as it was. An error already present in
// `error` is kept, so the first one wins.
bool read_family(const std::string& text, BotFamily& out, std::optional<StoreError>& error) {
  if (text == "search")
    out = BotFamily::search;
  else if (text == "ai")
    out = BotFamily::ai;
  else {
    if (!error) error = storage_error("unknown bot family '" + text + "'");
    return false;
  }
  return true;
}

// Zero padding makes text order equal date order for four-digit years, which ORDER BY day in
// all_bot_days relies on.
std::string day_text(std::chrono::year_month_day d) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(d.year()),
                static_cast<unsigned>(d.month()), static_cast<unsigned>(d.day()));
  return buf;
}

std::optional<std::chrono::year_month_day> parse_day(const std::string& text) {
  int y = 0;
  unsigned m = 0, d = 0;
  int used = 0;
  // %n stores how many characters were consumed and does not add to the returned count of 3.
  // Comparing it with the length rejects trailing text such as "2024-05-01x".
  if (std::sscanf(text.c_str(), "%4d-%2u-%2u%n", &y, &m, &d, &used) != 3 ||
      used != static_cast<int>(text.size()))
    return std::nullopt;
  std::chrono::year_month_day day{std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
  // The pattern alone would let impossible dates through: "2024-02-30" scans well but is no
  // calendar day.
  if (!day.ok()) return std::nullopt;
  return day;
}

// One row of kHitColumns; none for a row that does not read, which is
// reported to `crawl` and passed over.
StoreResult<std::optional<BotHit>> read_hit(CrawlAccess& crawl, Query& q) {
  BotHit h;
  h.url = q.text(0);
  h.bot_id = q.text(1);
  std::string family = q.text(2);
  h.hits = non_negative(q.integer(3));
  h.first = millis_or_epoch(q.integer(4));
  h.last = millis_or_epoch(q.integer(5));
  h.s2xx = non_negative(q.integer(6));
  h.s3xx = non_negative(q.integer(7));
  h.s4xx = non_negative(q.integer(8));
  h.s5xx = non_negative(q.integer(9));
  h.bytes = non_negative(q.integer(10));
  h.robots_blocked = q.integer(11) != 0;
  // Damage is asked for after every column has been read and before the family is judged, so a
  // damaged row is reported as such and not as an unknown family.
  if (auto damaged = q.take_damage(kDamagedBotHit, RowPage{0, -1})) {
    crawl.report_damaged(std::move(*damaged));
    return std::optional<BotHit>();
  }
  STORE_CHECK_ROW(q);
  std::optional<StoreError> error;
  if (!read_family(family, h.family, error)) {
    crawl.report_damaged(DamagedRecord{0, h.url, error->message, std::string(kDamagedBotHit)});
    return std::optional<BotHit>();
  }
  return std::optional<BotHit>(std::move(h));
}

// Has no transaction of its own. Both callers wrap it in one, so that the three tables are emptied
// together.
StoreResult<void> clear_tables(sqlite3* db) {
  STORE_CHECK(exec(db, "DELETE FROM bot_hits"));
  STORE_CHECK(exec(db, "DELETE FROM bot_days"));
  return exec(db, "DELETE FROM log_import");
}

// An empty optional means that no import is stored, which is a normal answer and not an error. The
// table holds at most the row with id 1, the id replace_log_import writes.
StoreResult<std::optional<LogImportSummary>> read_summary(sqlite3* db) {
  STORE_TRY(q, Query::prepare(db,
                              "SELECT imported_at, files, lines_read, lines_parsed, "
                              "lines_unreadable, bot_lines, other_host_lines, first, last, host, "
                              "urls_capped FROM log_import WHERE id=1"));
  STORE_TRY(row, q.step());
  if (!row) return std::optional<LogImportSummary>();
  LogImportSummary s;
  s.imported_at = millis_or_epoch(q.integer(0));
  std::string files = q.text(1);
  s.lines_read = non_negative(q.integer(2));
  s.lines_parsed = non_negative(q.integer(3));
  s.lines_unreadable = non_negative(q.integer(4));
  s.bot_lines = non_negative(q.integer(5));
  s.other_host_lines = non_negative(q.integer(6));
  if (auto f = q.opt_integer(7)) s.first = millis_or_epoch(*f);
  if (auto l = q.opt_integer(8)) s.last = millis_or_epoch(*l);
  s.host = q.text(9);
  s.urls_capped = q.integer(10) != 0;
  STORE_CHECK_ROW(q);
  // The file list is one JSON text in a single column. If it does not parse, the whole read fails,
  // because there is no other summary row to go on with.
  auto list = core::json::read_json<std::vector<std::string>>(files);
  if (!list) return core::fail(storage_error(list.error().to_string()));
  s.files = std::move(*list);
  return std::optional<LogImportSummary>(std::move(s));
}

// Left open after FROM bot_hits so that a caller can add a WHERE on the bot before kR closes it.
// For a URL with 5 hits from googlebot, 3 from another search bot and 2 from an AI bot it yields
// hits 10, googlebot 5, other_search 3 and ai 2.
constexpr const char* kAggregate =
    "WITH agg AS (SELECT url, SUM(hits) AS hits,"
    " SUM(CASE WHEN bot_id='googlebot' THEN hits ELSE 0 END) AS googlebot,"
    " SUM(CASE WHEN family='search' AND bot_id<>'googlebot' THEN hits ELSE 0 END) AS other_search,"
    " SUM(CASE WHEN family='ai' THEN hits ELSE 0 END) AS ai,"
    " MAX(last) AS last, SUM(s4xx+s5xx) AS errors, SUM(s3xx) AS redirects,"
    " MAX(robots_blocked) AS robots_blocked FROM bot_hits";

// The LEFT JOIN keeps URLs that bots asked for but the crawl lacks: they get matched 0 and a NULL
// status and indexability. The column order is the one bot_hit_rows reads by index.
constexpr const char* kR =
    " GROUP BY url),"
    " r AS (SELECT a.url, a.hits, a.googlebot, a.other_search, a.ai, a.last, a.errors,"
    " a.redirects, p.url IS NOT NULL AS matched, p.status, p.indexability, a.robots_blocked"
    " FROM agg a LEFT JOIN pages p ON p.url=a.url)";

// The conditions name columns of `r`, so they work only after kAggregate and kR. never_hit gets a
// condition that is true for every row because its callers query pages directly.
const char* filter_condition(BotHitFilter f) {
  switch (f) {
    case BotHitFilter::all: return "1=1";
    case BotHitFilter::ai: return "ai > 0";
    case BotHitFilter::search: return "googlebot + other_search > 0";
    case BotHitFilter::not_in_crawl: return "matched = 0";
    case BotHitFilter::never_hit: return "1=1";
    case BotHitFilter::bot_error: return "errors > 0";
    case BotHitFilter::bot_redirect: return "redirects > 0";
    // Indexability 0 is the indexable value. The NULL test spells out that a URL unknown to the
    // crawl does not belong here; not_in_crawl covers it.
    case BotHitFilter::hit_not_indexable: return "indexability IS NOT NULL AND indexability <> 0";
    case BotHitFilter::hit_despite_robots: return "robots_blocked = 1";
  }
  return "1=1";
}

// Shared by the never_hit rows and their count so that the two agree on which pages qualify:
// internal HTML pages that are indexable.
constexpr const char* kNeverHitPages = "p.is_internal=1 AND p.resource_type=0 AND p.indexability=0";

}  // namespace

StoreResult<void> replace_log_import(CrawlAccess& crawl, const LogImportSummary& summary,
                                     const std::vector<BotHit>& hits,
                                     const std::vector<BotDay>& days) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    // Clearing comes first because the new import may lack URLs, bots or days that the old one
    // had, and their rows would otherwise stay behind.
    STORE_CHECK(clear_tables(db));
    STORE_TRY(s, Query::prepare(db,
                                "INSERT INTO log_import(id, imported_at, files, lines_read, "
                                "lines_parsed, lines_unreadable, bot_lines, other_host_lines, "
                                "first, last, host, urls_capped) "
                                "VALUES(1,?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)"));
    // Counts are unsigned 64-bit while SQLite integers are signed, hence cap_i64 on each of them.
    s.bind_int(1, to_millis(summary.imported_at))
        .bind_text(2, core::json::write_json(summary.files))
        .bind_int(3, cap_i64(summary.lines_read))
        .bind_int(4, cap_i64(summary.lines_parsed))
        .bind_int(5, cap_i64(summary.lines_unreadable))
        .bind_int(6, cap_i64(summary.bot_lines))
        .bind_int(7, cap_i64(summary.other_host_lines));
    // A missing time is stored as NULL and not as the epoch, so that read_summary can give back an
    // empty optional.
    if (summary.first)
      s.bind_int(8, to_millis(*summary.first));
    else
      s.bind_null(8);
    if (summary.last)
      s.bind_int(9, to_millis(*summary.last));
    else
      s.bind_null(9);
    s.bind_text(10, summary.host).bind_int(11, summary.urls_capped ? 1 : 0);
    STORE_CHECK(s.run());

    // OR REPLACE lets a later entry take the place of an earlier one with the same unique key
    // instead of failing the import. Their hits are not added up, so callers must merge duplicates
    // beforehand.
    STORE_TRY(hit,
              Query::prepare(db, std::string("INSERT OR REPLACE INTO bot_hits(") + kHitColumns +
                                     ") VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11,?12)"));
    for (const BotHit& h : hits) {
      // One prepared statement serves all rows. SQLite takes new bindings only after a reset.
      hit.reset()
          .bind_text(1, h.url)
          .bind_text(2, h.bot_id)
          .bind_text(3, family_text(h.family))
          .bind_int(4, cap_i64(h.hits))
          .bind_int(5, to_millis(h.first))
          .bind_int(6, to_millis(h.last))
          .bind_int(7, cap_i64(h.s2xx))
          .bind_int(8, cap_i64(h.s3xx))
          .bind_int(9, cap_i64(h.s4xx))
          .bind_int(10, cap_i64(h.s5xx))
          .bind_int(11, cap_i64(h.bytes))
          .bind_int(12, h.robots_blocked ? 1 : 0);
      STORE_CHECK(hit.run());
    }
    STORE_TRY(day, Query::prepare(db,
                                  "INSERT OR REPLACE INTO bot_days(day,bot_id,hits) "
                                  "VALUES(?1,?2,?3)"));
    for (const BotDay& d : days) {
      day.reset().bind_text(1, day_text(d.day)).bind_text(2, d.bot_id).bind_int(3, cap_i64(d.hits));
      STORE_CHECK(day.run());
    }
    return {};
  });
}

StoreResult<void> clear_log_import(CrawlAccess& crawl) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&] { return clear_tables(db); });
}

StoreResult<std::optional<LogImportSummary>> log_import_summary(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  return read_summary(lease.db());
}

// The visitor runs while the read lease is held. Returning false ends the walk early, and that
// still counts as success.
StoreResult<void> all_bot_hits(CrawlAccess& crawl,
                               const std::function<bool(const BotHit&)>& visitor) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), std::string("SELECT ") + kHitColumns +
                                              " FROM bot_hits ORDER BY url, bot_id"));
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    STORE_TRY(hit, read_hit(crawl, q));
    if (hit && !visitor(*hit)) return {};
  }
}

StoreResult<void> all_bot_days(CrawlAccess& crawl,
                               const std::function<bool(const BotDay&)>& visitor) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(
      q, Query::prepare(lease.db(), "SELECT day, bot_id, hits FROM bot_days ORDER BY day, bot_id"));
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    std::string text = q.text(0);
    // The day starts as a placeholder and is set only once its text has parsed, so the visitor
    // never gets the placeholder.
    BotDay d{{}, q.text(1), non_negative(q.integer(2))};
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedBotDay);
    auto day = parse_day(text);
    if (!day) {
      crawl.report_damaged(
          DamagedRecord{0, {}, "day '" + text + "' does not match %Y-%m-%d", std::string(kDamagedBotDay)});
      continue;
    }
    d.day = *day;
    if (!visitor(d)) return {};
  }
}

StoreResult<BotHitPage> bot_hit_rows(CrawlAccess& crawl, BotHitFilter filter,
                                     const std::optional<std::string>& bot,
                                     const std::optional<std::string>& sort, bool descending,
                                     std::uint64_t offset, std::uint64_t limit) {
  BotHitPage page;
  page.offset = offset;
  // The page reports the capped limit, not the one asked for, so a caller can tell how far to move
  // the offset for the next page.
  page.limit = std::min(limit, MAX_BOT_HIT_ROWS);
  STORE_CHECK(crawl.flush_pending());
  // Without an import every indexable page would look unvisited, so the answer is an empty page
  // with total 0. An import that holds no bot hits does list them all.
  if (filter == BotHitFilter::never_hit) {
    STORE_TRY(summary, log_import_summary(crawl));
    if (!summary) return page;
  }
  STORE_TRY(lease, crawl.read_connection());
  sqlite3* db = lease.db();

  // Both branches must yield the same twelve columns in the same order, since one loop below reads
  // them. With a bot given, each branch uses ?1 for it: never_hit then means never hit by that
  // bot, and the other filters see only that bot's hits.
  std::string base;
  if (filter == BotHitFilter::never_hit) {
    base = std::string(
               "SELECT p.url AS url, 0 AS hits, 0 AS googlebot, 0 AS other_search, 0 AS ai, "
               "NULL AS last, 0 AS errors, 0 AS redirects, 1 AS matched, p.status AS status, "
               "p.indexability AS indexability, 0 AS robots_blocked FROM pages p WHERE ") +
           kNeverHitPages + " AND NOT EXISTS(SELECT 1 FROM bot_hits h WHERE h.url=p.url" +
           (bot ? " AND h.bot_id=?1" : "") + ")";
  } else {
    base = std::string(kAggregate) + (bot ? " WHERE bot_id=?1" : "") + kR +
           " SELECT r.* FROM r WHERE " + filter_condition(filter);
  }
  std::vector<SqlValue> params;
  if (bot) params.push_back(SqlValue::of_text(*bot));

  // The total is counted before the limit and offset join the parameters, as this statement has no
  // placeholders for them. It also includes rows that the loop below passes over as damaged.
  STORE_TRY(count, Query::prepare(db, "SELECT COUNT(*) FROM (" + base + ")"));
  count.bind_all(params);
  STORE_TRY(total, count.single_int());
  page.total = non_negative(total);

  params.push_back(SqlValue::of_int(static_cast<std::int64_t>(page.limit)));
  params.push_back(SqlValue::of_int(cap_i64(offset)));

  // `descending` has no effect when the sort key is absent or blank.
  std::string order = "hits DESC, url ASC";
  std::string_view key = sort ? core::text::trim_white_space(*sort) : std::string_view();
  if (!key.empty()) {
    // A column name cannot be bound as a parameter, so the key becomes part of the SQL text. Only
    // an exact match with this list gets that far.
    static constexpr std::string_view kKeys[] = {"url",    "hits",    "last",        "errors",
                                                 "status", "matched", "indexability"};
    if (std::find(std::begin(kKeys), std::end(kKeys), key) == std::end(kKeys))
      return core::fail(
          storage_error("cannot sort by '" + std::string(key) + "': not a bot hits column"));
    // The URL breaks ties. Without it, rows with equal keys could change places between two pages
    // and be shown twice or missed.
    order = std::string(key) + (descending ? " DESC" : " ASC") + ", url ASC";
  }
  // Limit and offset are the last two parameters, so their numbers depend on the bot: ?1 and ?2
  // without one, ?2 and ?3 with one.
  const std::size_t n = params.size();
  STORE_TRY(rows, Query::prepare(db, base + " ORDER BY " + order + " LIMIT ?" +
                                         std::to_string(n - 1) + " OFFSET ?" + std::to_string(n)));
  rows.bind_all(params);
  for (;;) {
    STORE_TRY(row, rows.step());
    if (!row) break;
    BotHitRow r;
    r.url = rows.text(0);
    r.hits = non_negative(rows.integer(1));
    r.googlebot = non_negative(rows.integer(2));
    r.other_search = non_negative(rows.integer(3));
    r.ai = non_negative(rows.integer(4));
    if (auto last = rows.opt_integer(5)) r.last = millis_or_epoch(*last);
    r.errors = non_negative(rows.integer(6));
    r.redirects = non_negative(rows.integer(7));
    r.matched = rows.integer(8) != 0;
    if (auto status = rows.opt_integer(9)) r.status = clamp_u16(*status);
    // Clamped before the cast, which would otherwise wrap: a stored 256 becomes 255 and not 0.
    if (auto index = rows.opt_integer(10))
      r.indexability = static_cast<std::uint8_t>(std::clamp<std::int64_t>(*index, 0, 255));
    r.robots_blocked = rows.integer(11) != 0;
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, kDamagedBotHit, RowPage{0, -1});
    page.rows.push_back(std::move(r));
  }
  return page;
}

StoreResult<BotHitCounts> bot_hit_counts(CrawlAccess& crawl) {
  STORE_CHECK(crawl.flush_pending());
  STORE_TRY(summary, log_import_summary(crawl));
  STORE_TRY(lease, crawl.read_connection());
  sqlite3* db = lease.db();
  std::string sql = std::string(kAggregate) + kR + " SELECT COUNT(*)";
  // The order of this list fixes the result columns: the reads below take them at index 1 to 7,
  // after COUNT(*) at 0. A filter added here needs its read at the same place.
  for (BotHitFilter f : {BotHitFilter::ai, BotHitFilter::search, BotHitFilter::not_in_crawl,
                         BotHitFilter::bot_error, BotHitFilter::bot_redirect,
                         BotHitFilter::hit_not_indexable, BotHitFilter::hit_despite_robots})
    sql +=
        std::string(", COALESCE(SUM(CASE WHEN ") + filter_condition(f) + " THEN 1 ELSE 0 END), 0)";
  sql += " FROM r";
  STORE_TRY(q, Query::prepare(db, sql));
  STORE_TRY(row, q.step());
  if (!row) return core::fail(storage_error("bot hit counts returned no row"));
  BotHitCounts c;
  c.all = non_negative(q.integer(0));
  c.ai = non_negative(q.integer(1));
  c.search = non_negative(q.integer(2));
  c.not_in_crawl = non_negative(q.integer(3));
  c.bot_error = non_negative(q.integer(4));
  c.bot_redirect = non_negative(q.integer(5));
  c.hit_not_indexable = non_negative(q.integer(6));
  c.hit_despite_robots = non_negative(q.integer(7));
  STORE_CHECK_ROW(q);
  // never_hit cannot come from `r`, which holds only URLs with hits. Without an import it stays 0,
  // in line with the empty page from bot_hit_rows.
  if (summary) {
    STORE_TRY(never, Query::prepare(db, std::string("SELECT COUNT(*) FROM pages p WHERE ") +
                                            kNeverHitPages +
                                            " AND NOT EXISTS(SELECT 1 FROM bot_hits h WHERE "
                                            "h.url=p.url)"));
    STORE_TRY(n, never.single_int());
    c.never_hit = non_negative(n);
  }
  return c;
}

// The URL must match the stored text exactly. One without hits gives an empty list, not an error.
StoreResult<std::vector<BotHit>> bot_hits_of_url(CrawlAccess& crawl, const std::string& url) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), std::string("SELECT ") + kHitColumns +
                                              " FROM bot_hits WHERE url = ?1 ORDER BY hits DESC, "
                                              "bot_id"));
  q.bind_text(1, url);
  std::vector<BotHit> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return out;
    STORE_TRY(hit, read_hit(crawl, q));
    if (hit) out.push_back(std::move(*hit));
  }
}

// Grouping is by bot and family, so a bot stored under both families gets two totals. `urls`
// counts each URL once per group.
StoreResult<std::vector<BotTotal>> bot_totals(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT bot_id, family, SUM(hits), COUNT(DISTINCT url), MAX(last), "
                              "SUM(s4xx+s5xx) FROM bot_hits GROUP BY bot_id, family ORDER BY "
                              "SUM(hits) DESC, bot_id"));
  std::vector<BotTotal> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return out;
    BotTotal t;
    t.bot_id = q.text(0);
    std::string family = q.text(1);
    t.hits = non_negative(q.integer(2));
    t.urls = non_negative(q.integer(3));
    if (auto last = q.opt_integer(4)) t.last = millis_or_epoch(*last);
    t.errors = non_negative(q.integer(5));
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedBotHit);
    std::optional<StoreError> error;
    if (!read_family(family, t.family, error)) {
      crawl.report_damaged(DamagedRecord{0, {}, error->message, std::string(kDamagedBotHit)});
      continue;
    }
    out.push_back(std::move(t));
  }
}

}  // namespace quarnel::store
