// Test support: a crawl database with the crawl file's schema, in memory or
// in a file, and a crawl access over its one connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "store/crawl_access.h"
#include "store/schema.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::store::testing {

// An open connection to a new crawl database; closes it when destroyed.
class TestCrawlDb {
 public:
  explicit TestCrawlDb(const std::string& path = ":memory:") {
    auto c = sqlite::Connection::open(path, sqlite::OpenMode::read_write_create, 5000);
    if (!c) throw std::runtime_error(c.error().message);
    connection_ = std::move(*c);
    db_ = connection_->handle();
    if (!create_schema(*connection_) || !create_accepted_tables(*connection_) ||
        !register_sql_functions(*connection_))
      throw std::runtime_error("schema failed");
  }
  TestCrawlDb(const TestCrawlDb&) = delete;
  TestCrawlDb& operator=(const TestCrawlDb&) = delete;

  sqlite3* db() const { return db_; }
  sqlite::Connection& connection() const { return *connection_; }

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
  std::unique_ptr<sqlite::Connection> connection_;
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
    return ConnectionLease(db_.connection(), [this] { --reads_out; });
  }
  StoreResult<ConnectionLease> writer(bool flush_first) override {
    if (flush_first) {
      ++flushes;
      if (fail_flush) return core::fail(storage_error("flush failed"));
    }
    ++writes;
    return ConnectionLease(db_.connection(), nullptr);
  }
  std::uint64_t page_count() const override {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db_.db(), "SELECT COUNT(*) FROM pages", -1, &s, nullptr);
    sqlite3_step(s);
    auto n = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    return n + extra_pages;
  }
  // Tests write through the connection behind the access's back, so it
  // knows a version only when a test sets one.
  std::optional<ContentVersion> content_version() const override { return version; }
  bool has_sort_index(std::string_view column) const override {
    return sort_indexes.count(std::string(column)) != 0;
  }
  StoreResult<void> ensure_sort_index(std::string_view column) override {
    ++index_builds;
    if (fail_index) return core::fail(storage_error("disk full"));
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
  void report_damaged(DamagedRecord value) override { damaged.push_back(std::move(value)); }

  int flushes = 0;
  int writes = 0;
  int reads_out = 0;
  int index_builds = 0;
  bool fail_flush = false;
  bool fail_read = false;
  bool fail_index = false;
  std::uint64_t extra_pages = 0;  // pretends the crawl is larger than its rows
  std::optional<ContentVersion> version;
  std::set<std::string> sort_indexes;
  std::vector<DamagedRecord> damaged;  // every report, as walks made them

 private:
  TestCrawlDb& db_;
};

}  // namespace quarnel::store::testing
