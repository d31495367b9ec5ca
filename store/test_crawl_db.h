// Test and benchmark support: a crawl database with the crawl file's tables,
// made with the same DDL text, in a temporary file or in memory.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <set>
#include <string>

#include "store/crawl_access.h"

namespace quarnel::store::testing {

inline const char* crawl_schema_sql() {
  return R"SQL(
CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT) WITHOUT ROWID;
CREATE TABLE urls(id INTEGER PRIMARY KEY, url TEXT NOT NULL UNIQUE);
CREATE TABLE pages(
  id INTEGER PRIMARY KEY,
  url TEXT NOT NULL,
  status INTEGER NOT NULL DEFAULT 0,
  status_text TEXT,
  resource_type INTEGER NOT NULL DEFAULT 0,
  is_internal INTEGER NOT NULL DEFAULT 1,
  is_https INTEGER NOT NULL DEFAULT 0,
  depth INTEGER NOT NULL DEFAULT 0,
  indexability INTEGER NOT NULL DEFAULT 0,
  indexability_reason TEXT,
  blocked INTEGER NOT NULL DEFAULT 0,
  robots_flags INTEGER NOT NULL DEFAULT 0,
  in_sitemap INTEGER NOT NULL DEFAULT 0,
  content_type TEXT,
  title TEXT,
  title_len INTEGER,
  title_px INTEGER,
  meta_desc TEXT,
  meta_desc_len INTEGER,
  desc_px INTEGER,
  h1 TEXT,
  h1_len INTEGER,
  h2 TEXT,
  canonical TEXT,
  lang TEXT,
  word_count INTEGER,
  size INTEGER NOT NULL DEFAULT 0,
  response_ms INTEGER NOT NULL DEFAULT 0,
  content_hash TEXT,
  inlinks INTEGER NOT NULL DEFAULT 0,
  unique_inlinks INTEGER NOT NULL DEFAULT 0,
  outlinks INTEGER NOT NULL DEFAULT 0,
  external_outlinks INTEGER NOT NULL DEFAULT 0,
  link_score REAL,
  redirect_url TEXT,
  redirect_hops INTEGER NOT NULL DEFAULT 0,
  duplicate_of TEXT,
  near_duplicate_of TEXT,
  near_duplicate_similarity REAL,
  readability REAL,
  error_kind TEXT,
  crawled_at INTEGER NOT NULL DEFAULT 0,
  toc_links INTEGER,
  tables INTEGER,
  lists INTEGER,
  CHECK(id > 0)
);
CREATE INDEX idx_pages_counts ON pages(is_internal, resource_type, status, indexability, robots_flags, blocked, is_https, in_sitemap);
CREATE UNIQUE INDEX idx_pages_url ON pages(url);
CREATE TABLE page_blobs(id INTEGER PRIMARY KEY, data BLOB NOT NULL);
CREATE TABLE page_html(id INTEGER PRIMARY KEY, body BLOB, rendered BLOB);
CREATE TABLE page_screens(id INTEGER PRIMARY KEY, png BLOB NOT NULL);
CREATE TABLE links(from_id INTEGER NOT NULL, to_id INTEGER NOT NULL, kind INTEGER NOT NULL, anchor TEXT, alt TEXT, nofollow INTEGER NOT NULL DEFAULT 0, position INTEGER NOT NULL DEFAULT 0, path_type INTEGER NOT NULL DEFAULT 0, target TEXT, rel TEXT, rendered_only INTEGER NOT NULL DEFAULT 0);
CREATE INDEX idx_links_from ON links(from_id);
CREATE INDEX idx_links_to ON links(to_id);
CREATE TABLE issues(issue_id TEXT NOT NULL, url_id INTEGER NOT NULL, detail TEXT NOT NULL DEFAULT '', PRIMARY KEY(issue_id, url_id, detail)) WITHOUT ROWID;
CREATE INDEX idx_issues_url ON issues(url_id);
CREATE TABLE frontier(url_id INTEGER PRIMARY KEY, depth INTEGER NOT NULL, state INTEGER NOT NULL DEFAULT 0);
CREATE INDEX idx_frontier_q ON frontier(state, depth, url_id);
CREATE TABLE sitemap_urls(url TEXT NOT NULL, sitemap TEXT NOT NULL DEFAULT '', lastmod TEXT, changefreq TEXT, priority REAL, PRIMARY KEY(url, sitemap)) WITHOUT ROWID;
CREATE TABLE link_opportunities(source_id INTEGER NOT NULL, target_id INTEGER NOT NULL, keyword TEXT NOT NULL, anchor TEXT NOT NULL, context TEXT NOT NULL, via_redirect INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(source_id, target_id)) WITHOUT ROWID;
CREATE INDEX idx_linkopp_target ON link_opportunities(target_id);
CREATE TABLE import_sources(name TEXT PRIMARY KEY, file TEXT NOT NULL, imported_at INTEGER NOT NULL, rows_read INTEGER NOT NULL, rows_matched INTEGER NOT NULL, rows_skipped INTEGER NOT NULL);
CREATE TABLE import_columns(source TEXT NOT NULL, position INTEGER NOT NULL, name TEXT NOT NULL, numeric INTEGER NOT NULL, PRIMARY KEY(source, position));
CREATE TABLE import_values(source TEXT NOT NULL, url TEXT NOT NULL, position INTEGER NOT NULL, text TEXT NOT NULL, number REAL, PRIMARY KEY(source, url, position));
CREATE INDEX idx_import_values_url ON import_values(url);
CREATE INDEX idx_import_values_source ON import_values(source);
CREATE TABLE log_import(id INTEGER PRIMARY KEY CHECK(id=1), imported_at INTEGER NOT NULL, files TEXT NOT NULL, lines_read INTEGER NOT NULL, lines_parsed INTEGER NOT NULL, lines_unreadable INTEGER NOT NULL, bot_lines INTEGER NOT NULL, other_host_lines INTEGER NOT NULL, first INTEGER, last INTEGER, host TEXT NOT NULL, urls_capped INTEGER NOT NULL);
CREATE TABLE bot_hits(url TEXT NOT NULL, bot_id TEXT NOT NULL, family TEXT NOT NULL, hits INTEGER NOT NULL, first INTEGER NOT NULL, last INTEGER NOT NULL, s2xx INTEGER NOT NULL, s3xx INTEGER NOT NULL, s4xx INTEGER NOT NULL, s5xx INTEGER NOT NULL, bytes INTEGER NOT NULL, robots_blocked INTEGER NOT NULL, PRIMARY KEY(url, bot_id));
CREATE INDEX idx_bot_hits_url ON bot_hits(url);
CREATE INDEX idx_bot_hits_bot ON bot_hits(bot_id);
CREATE TABLE bot_days(day TEXT NOT NULL, bot_id TEXT NOT NULL, hits INTEGER NOT NULL, PRIMARY KEY(day, bot_id));
CREATE TABLE cards(url TEXT PRIMARY KEY, kind TEXT NOT NULL, title TEXT, missing_openai INTEGER NOT NULL DEFAULT 0, missing_merchant INTEGER NOT NULL DEFAULT 0, not_found INTEGER NOT NULL DEFAULT 0, proposals INTEGER NOT NULL DEFAULT 0, ready_openai INTEGER NOT NULL DEFAULT 0, ready_merchant INTEGER NOT NULL DEFAULT 0, has_html INTEGER NOT NULL DEFAULT 0, internal_rank REAL, priority REAL, bot_hits INTEGER NOT NULL DEFAULT 0, built_at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE card_props(url TEXT NOT NULL, key TEXT NOT NULL, value TEXT NOT NULL, evidence TEXT NOT NULL, class TEXT NOT NULL, status TEXT NOT NULL, source TEXT NOT NULL, proposed_by TEXT, created_at INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(url, key));
CREATE INDEX idx_card_props_status ON card_props(status);
CREATE TABLE card_scenarios(id TEXT PRIMARY KEY, name TEXT NOT NULL, need TEXT NOT NULL, expected TEXT NOT NULL DEFAULT '[]', must_not TEXT NOT NULL DEFAULT '[]', scope TEXT, draft INTEGER NOT NULL DEFAULT 0, updated_at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE card_runs(id TEXT PRIMARY KEY, label TEXT NOT NULL, started_at INTEGER NOT NULL DEFAULT 0);
CREATE TABLE card_run_answers(run_id TEXT NOT NULL, scenario_id TEXT NOT NULL, scenario_name TEXT NOT NULL, ranking TEXT NOT NULL DEFAULT '[]', missing TEXT NOT NULL DEFAULT '[]', outcome TEXT NOT NULL, grounded REAL NOT NULL DEFAULT 0, created_at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(run_id, scenario_id));
CREATE TABLE IF NOT EXISTS accepted(rule TEXT NOT NULL, url_id INTEGER NOT NULL DEFAULT 0, note TEXT NOT NULL DEFAULT '', at INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(rule, url_id)) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS issues_shelved(issue_id TEXT NOT NULL, url_id INTEGER NOT NULL, detail TEXT NOT NULL DEFAULT '', PRIMARY KEY(issue_id, url_id, detail)) WITHOUT ROWID;
PRAGMA application_id=1364348492;
PRAGMA user_version=1;
)SQL";
}

// An open connection to a new crawl database; closes it when destroyed.
class TestCrawlDb {
 public:
  explicit TestCrawlDb(const std::string& path = ":memory:") {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("open failed");
    exec(crawl_schema_sql());
  }
  ~TestCrawlDb() { sqlite3_close(db_); }
  TestCrawlDb(const TestCrawlDb&) = delete;
  TestCrawlDb& operator=(const TestCrawlDb&) = delete;

  sqlite3* db() const { return db_; }

  void exec(const std::string& sql) {
    char* message = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string m = message ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(m + " in: " + sql);
    }
  }

  static std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
    return out + "'";
  }

  // The id of `url` in `urls`, adding it when new.
  std::int64_t url_id(const std::string& url) {
    exec("INSERT OR IGNORE INTO urls(url) VALUES(" + quote(url) + ")");
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_, "SELECT id FROM urls WHERE url=?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, url.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_step(s);
    std::int64_t id = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return id;
  }

  // A pages row for `url` with the defaults, then `assignments` ("status=404,
  // is_internal=0") applied.
  std::int64_t add_page(const std::string& url, const std::string& assignments = "") {
    std::int64_t id = url_id(url);
    exec("INSERT INTO pages(id,url) VALUES(" + std::to_string(id) + "," + quote(url) + ")");
    if (!assignments.empty())
      exec("UPDATE pages SET " + assignments + " WHERE id=" + std::to_string(id));
    return id;
  }

  void add_link(const std::string& from, const std::string& to, const std::string& columns = "",
                const std::string& values = "") {
    std::string sql = "INSERT INTO links(from_id,to_id,kind" +
                      (columns.empty() ? "" : "," + columns) + ") VALUES(" +
                      std::to_string(url_id(from)) + "," + std::to_string(url_id(to)) + ",0" +
                      (values.empty() ? "" : "," + values) + ")";
    exec(sql);
  }

  void add_finding(const std::string& id, const std::string& url, const std::string& detail = "") {
    exec("INSERT INTO issues(issue_id,url_id,detail) VALUES(" + quote(id) + "," +
         std::to_string(url_id(url)) + "," + quote(detail) + ")");
  }

  std::int64_t count(const std::string& sql) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
      throw std::runtime_error(sqlite3_errmsg(db_));
    sqlite3_step(s);
    std::int64_t n = sqlite3_column_int64(s, 0);
    sqlite3_finalize(s);
    return n;
  }

 private:
  sqlite3* db_ = nullptr;
};

// A crawl access over one connection: every lease is that connection. It
// counts flushes and leases and can be told to fail them.
class TestCrawlAccess : public CrawlAccess {
 public:
  explicit TestCrawlAccess(TestCrawlDb& db) : db_(db) {}

  StoreResult<void> flush_pending() override {
    ++flushes;
    if (fail_flush) return core::fail(storage_error("flush failed"));
    return {};
  }
  StoreResult<ConnectionLease> read_connection() override {
    if (fail_read) return core::fail(storage_error("cannot open reader"));
    ++reads_out;
    return ConnectionLease(db_.db(), [this] { --reads_out; });
  }
  StoreResult<ConnectionLease> writer(bool flush_first) override {
    if (flush_first) {
      ++flushes;
      if (fail_flush) return core::fail(storage_error("flush failed"));
    }
    ++writes;
    return ConnectionLease(db_.db(), nullptr);
  }
  std::uint64_t page_count() const override {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_.db(), "SELECT COUNT(*) FROM pages", -1, &s, nullptr);
    sqlite3_step(s);
    auto n = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return n + extra_pages;
  }
  bool has_sort_index(std::string_view column) const override {
    return sort_indexes.count(std::string(column)) != 0;
  }
  StoreResult<void> ensure_sort_index(std::string_view column) override {
    ++index_builds;
    std::string c(column);
    char* message = nullptr;
    std::string sql = "CREATE INDEX IF NOT EXISTS idx_pages_s_" + c + "\n ON pages(" + c + ")";
    if (sqlite3_exec(db_.db(), sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      std::string m = message ? message : "?";
      sqlite3_free(message);
      return core::fail(storage_error(m));
    }
    sort_indexes.insert(c);
    return {};
  }

  int flushes = 0;
  int writes = 0;
  int reads_out = 0;
  int index_builds = 0;
  bool fail_flush = false;
  bool fail_read = false;
  std::uint64_t extra_pages = 0;  // pretends the crawl is larger than its rows
  std::set<std::string> sort_indexes;

 private:
  TestCrawlDb& db_;
};

}  // namespace quarnel::store::testing
