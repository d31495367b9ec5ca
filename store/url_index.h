// UrlIndex: the URLs of one open crawl file, held in memory while it is
// written: each URL's id, its frontier row (depth and state) and whether it has
// a page, keyed by a 128-bit hash of its text, so that interning a URL and the
// known-URL test need no query; the queue of rows waiting to be claimed,
// smallest depth then smallest id first (the order of the frontier table); and
// what has not reached the file yet: new URLs, new frontier rows and rows
// marked done, written by the next flush in the same transaction as the pages.
//
// Only queued and claimed rows keep their URL text; every other URL costs one
// slot of a flat hash table. The index holds no lock: the crawl file guards it.
#pragma once

#include <cstdint>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "store/frontier.h"
#include "store/sqlite/sqlite.h"
#include "store/store_error.h"

namespace quarnel::store {

struct UrlKey {
  std::uint64_t low = 0;
  std::uint64_t high = 0;
  friend bool operator==(const UrlKey&, const UrlKey&) = default;
};

// XXH3-128 of the URL text.
UrlKey url_key(std::string_view url);

// The frontier row of a URL as the index knows it.
enum class RowState : std::uint8_t { none, queued, in_flight, done };

class UrlIndex {
 public:
  struct Entry {
    UrlKey key;
    std::int64_t id = 0;
    std::uint32_t depth = 0;
    RowState row = RowState::none;
    bool page = false;  // a `pages` row is written
    bool used = false;
    // Its frontier row was reached only through redirects; the chain's
    // length rides with the row's queue item.
    bool redirected = false;
  };

  // What the next flush writes, in this order: the `urls` rows, the frontier
  // rows (state 2 when already done, else 0), then the rows marked done.
  struct Pending {
    struct NewUrl {
      std::int64_t id;
      std::string url;
    };
    struct NewRow {
      std::int64_t id;
      std::uint32_t depth;
      bool done;
      std::uint32_t redirects = 0;  // its `frontier_redirects` row when not 0
    };
    std::vector<NewUrl> urls;
    std::vector<NewRow> rows;
    std::vector<std::int64_t> done;
    // Rows reached through redirects that a link has reached since.
    std::vector<std::int64_t> unredirected;
    bool empty() const { return urls.empty() && rows.empty() && done.empty() && unredirected.empty(); }
  };

  // Every URL, frontier row and page of the file; `db` must see a settled file.
  StoreResult<void> load(sqlite::Connection& db);
  bool loaded() const { return loaded_; }
  void clear();

  // The id of a URL, given the next free id (and a `urls` row to write) when new.
  std::int64_t intern(std::string_view url) { return intern(url_key(url), url); }
  std::int64_t intern(const UrlKey& key, std::string_view url);
  const Entry* find(std::string_view url) const { return find(url_key(url)); }
  const Entry* find(const UrlKey& key) const;
  // A row written by someone else, with the id it was given there.
  void adopt(std::int64_t id, std::string_view url);
  std::int64_t next_id() const { return next_id_; }

  // A new queued row unless the URL has a row or a page; true when added.
  // `redirects` is the length of the redirect chain that alone led there;
  // 0 offered for a queued or claimed row reached through redirects makes
  // it a plain row.
  bool enqueue(std::string_view url, std::uint32_t depth, std::uint32_t redirects = 0);
  // The next queued row, now in flight.
  std::optional<FrontierEntry> claim();
  // Queued or claimed: done. Returns the state it had.
  RowState mark_done(std::string_view url);
  // The page of `url` was written: its row, if any, is done. The state it had.
  RowState page_written(const UrlKey& key);
  // Claimed rows: done when their page is written, else queued again.
  void requeue_in_flight();

  std::int64_t queued() const { return queued_; }
  std::int64_t in_flight() const { return in_flight_; }

  // Takes what the next flush writes; a flush that fails hands it back.
  Pending take_pending();
  void restore_pending(Pending taken);
  bool has_pending() const { return !pending_.empty() || !pending_rows_.empty(); }

  std::size_t size() const { return used_; }

 private:
  struct Queued {
    std::uint32_t depth;
    std::uint32_t redirects;  // read only while the entry is `redirected`
    std::int64_t id;
    UrlKey key;
    std::string url;
  };
  struct Later {
    bool operator()(const Queued& a, const Queued& b) const {
      return a.depth != b.depth ? a.depth > b.depth : a.id > b.id;
    }
  };

  Entry* slot_for(const UrlKey& key);  // the entry, or the free slot it would take
  Entry* find_key(const UrlKey& key);
  Entry& insert(const UrlKey& key, std::int64_t id);
  void grow();
  void push_queued(const Entry& entry, std::string url, std::uint32_t redirects);

  std::vector<Entry> slots_;
  std::size_t used_ = 0;
  std::int64_t next_id_ = 1;
  std::int64_t queued_ = 0;
  std::int64_t in_flight_ = 0;
  bool loaded_ = false;
  std::priority_queue<Queued, std::vector<Queued>, Later> queue_;
  std::unordered_map<std::int64_t, Queued> claimed_;
  // New frontier rows by key with their redirect chains; their depth and
  // state are read when taken.
  struct PendingRow {
    UrlKey key;
    std::uint32_t redirects;
  };
  std::vector<PendingRow> pending_rows_;
  Pending pending_;
};

}  // namespace quarnel::store
