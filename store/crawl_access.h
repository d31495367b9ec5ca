// What the query and side-table operations need of an open crawl file: the
// flush of buffered writes, a pooled read-only connection, the writer
// connection under the writer lock, the in-memory page count and the sort
// indexes. The crawl file provides it; tests provide one over a single
// connection.
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "store/query_support.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::store {

// A connection lent for one operation; given back when the lease ends, on
// every path.
class ConnectionLease {
 public:
  ConnectionLease(sqlite::Connection& connection, std::function<void()> give_back)
      : connection_(&connection), give_back_(std::move(give_back)) {}
  ConnectionLease(ConnectionLease&& other) noexcept
      : connection_(std::exchange(other.connection_, nullptr)),
        give_back_(std::move(other.give_back_)) {
    other.give_back_ = nullptr;
  }
  ConnectionLease(const ConnectionLease&) = delete;
  ConnectionLease& operator=(const ConnectionLease&) = delete;
  ConnectionLease& operator=(ConnectionLease&&) = delete;
  ~ConnectionLease() {
    if (give_back_) give_back_();
  }

  sqlite::Connection& connection() const { return *connection_; }
  sqlite3* db() const { return connection_->handle(); }

 private:
  sqlite::Connection* connection_;
  std::function<void()> give_back_;
};

// Which open file and how many writes it has taken: equal versions read the
// same content, so data derived from one read may serve the next.
struct ContentVersion {
  std::uint64_t file = 0;
  std::uint64_t writes = 0;
  friend bool operator==(const ContentVersion&, const ContentVersion&) = default;
};

class CrawlAccess {
 public:
  virtual ~CrawlAccess() = default;

  // Writes out the write buffer when anything is pending.
  virtual StoreResult<void> flush_pending() = 0;
  // A pooled read-only connection.
  virtual StoreResult<ConnectionLease> read_connection() = 0;
  // The writer connection with the writer lock held for the lease; with
  // `flush_first` the write buffer is written out under that lock before the
  // lease is handed out, and its failure is returned instead.
  virtual StoreResult<ConnectionLease> writer(bool flush_first) = 0;
  // Rows of `pages`, as the flushes keep it.
  virtual std::uint64_t page_count() const = 0;
  // None when the access cannot tell (data derived from it is not kept).
  // Read it before the read it describes: a write after it only makes the
  // version stale, never the data older than the version says.
  virtual std::optional<ContentVersion> content_version() const = 0;
  // Whether the sort index of a pages column is known to exist.
  virtual bool has_sort_index(std::string_view column) const = 0;
  // Creates the sort index of a pages column under the writer lock.
  virtual StoreResult<void> ensure_sort_index(std::string_view column) = 0;
  // A stored value a walk passed over (store/damaged_records.h); an open
  // file names each once, this default names it every time.
  virtual void report_damaged(DamagedRecord value) { warn_damaged_value(value); }
};

// Flush, then a read connection: the start of every read that must see
// buffered writes.
inline StoreResult<ConnectionLease> flushed_read(CrawlAccess& crawl) {
  if (auto flushed = crawl.flush_pending(); !flushed) return core::fail(std::move(flushed).error());
  return crawl.read_connection();
}

}  // namespace quarnel::store
