// The crawl queue: served from the crawl file's in-memory index (url_index.h)
// and written with the flushes; the counters mirror the index.
#include "store/frontier.h"

#include <algorithm>

#include "store/crawl_file.h"

namespace quarnel::store {

// Counts rows of the table, which can lag the queue in memory: a URL just enqueued is not counted
// until a flush writes it.
StoreResult<std::int64_t> count_queued_rows(sqlite::Connection& connection) {
  auto count = connection.query_int64("SELECT COUNT(*) FROM frontier WHERE state=0");
  if (!count) return core::fail(storage_error(count.error()));
  return *count;
}

StoreResult<std::uint64_t> CrawlFile::enqueue(std::span<const FrontierEntry> entries) {
  if (entries.empty()) return std::uint64_t{0};
  if (auto ready = ensure_index(); !ready) return core::fail(std::move(ready).error());
  // The gate is taken before index_mutex_. Code that needs both must keep this order, or two
  // threads can block each other.
  std::shared_lock gate(id_gate_);
  std::lock_guard lock(index_mutex_);
  // Tested under the lock, as the file may have been closed since ensure_index() returned.
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  std::uint64_t added = 0;
  for (const FrontierEntry& entry : entries) {
    // The index sorts by the stored depth: an unlinked URL at depth 1 goes in as 0x80000001 and so
    // waits behind a linked one at depth 7.
    added += index_.enqueue(entry.url, stored_frontier_depth(entry), entry.redirects);
  }
  publish_index_counts();
  return added;
}

// Hands out the lowest stored depth first and, within a depth, the lowest id; fewer than n entries
// means the queue ran dry. Depths 2, 0, 1, 0 with n = 3 give the second, fourth and third URL.
StoreResult<std::vector<FrontierEntry>> CrawlFile::claim_frontier(std::uint64_t n) {
  std::vector<FrontierEntry> out;
  if (n == 0) return out;
  if (auto ready = ensure_index(); !ready) return core::fail(std::move(ready).error());
  std::lock_guard lock(index_mutex_);
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  while (out.size() < n) {
    auto next = index_.claim();
    if (!next) break;
    // This splits the stored depth back into steps and the linked flag but leaves redirects at 0,
    // hence the separate copy below.
    FrontierEntry entry = frontier_entry_of(std::move(next->url), next->depth);
    entry.redirects = next->redirects;
    out.push_back(std::move(entry));
  }
  publish_index_counts();
  return out;
}

// Changes the index only; the rows follow with the next flush. A URL the index does not know is
// passed over without an error.
StoreResult<void> CrawlFile::mark_done(std::span<const std::string> urls) {
  if (auto ready = ensure_index(); !ready) return core::fail(std::move(ready).error());
  std::lock_guard lock(index_mutex_);
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  for (const std::string& url : urls) (void)index_.mark_done(url);
  publish_index_counts();
  return {};
}

StoreResult<void> CrawlFile::reset_in_flight() {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  // Every page handed in gets its row first, so its frontier row is done.
  if (auto r = flush(*writer); !r) return r;
  sqlite::Connection& db = writer->connection();
  // Claims are not written, so rows in state 1 are those of older files.
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return core::fail(storage_error(transaction.error()));
  // This must run before the next update, which requeues whatever is still in state 1; swapped,
  // URLs that already have a page would be queued again.
  QUARNEL_TRY_STORE(
      db.exec("UPDATE frontier SET state=2 WHERE state=1 AND url_id IN (SELECT id FROM pages)"));
  QUARNEL_TRY_STORE(db.exec("UPDATE frontier SET state=0 WHERE state=1"));
  QUARNEL_TRY_STORE(transaction->commit());
  // Claims in memory are requeued only after the commit, so a failed update returns before
  // touching them.
  std::lock_guard lock(index_mutex_);
  index_.requeue_in_flight();
  publish_index_counts();
  return {};
}

StoreResult<bool> CrawlFile::is_known_url(std::string_view url) {
  if (auto ready = ensure_index(); !ready) return core::fail(std::move(ready).error());
  std::lock_guard lock(index_mutex_);
  // An entry alone is not enough: it counts as known only with a frontier row or a page.
  const UrlIndex::Entry* entry = index_.find(url);
  return entry && (entry->row != RowState::none || entry->page);
}

StoreResult<void> CrawlFile::store_sitemap_urls(std::span<const SitemapUrl> urls) {
  auto writer = lock_writer();
  if (!writer) return core::fail(std::move(writer).error());
  sqlite::Connection& db = writer->connection();
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return core::fail(storage_error(transaction.error()));
  if (auto r = insert_sitemap_urls(db, urls); !r) return r;
  QUARNEL_TRY_STORE(transaction->commit());
  return {};
}

// Opens no transaction, so the caller supplies one. REPLACE rewrites the whole row for the same
// URL and sitemap: a later listing without a priority clears the earlier one.
StoreResult<void> CrawlFile::insert_sitemap_urls(sqlite::Connection& connection,
                                                 std::span<const SitemapUrl> urls) {
  auto insert = connection.cached(
      "INSERT OR REPLACE INTO sitemap_urls(url,sitemap,lastmod,changefreq,priority) "
      "VALUES(?1,?2,?3,?4,?5)");
  if (!insert) return core::fail(storage_error(insert.error()));
  for (const SitemapUrl& entry : urls) {
    sqlite::Statement& s = **insert;
    QUARNEL_TRY_STORE(s.bind(1, std::string_view(entry.url)));
    QUARNEL_TRY_STORE(s.bind(2, std::string_view(entry.sitemap)));
    QUARNEL_TRY_STORE(s.bind(3, entry.lastmod));
    QUARNEL_TRY_STORE(s.bind(4, entry.changefreq));
    QUARNEL_TRY_STORE(s.bind(5, entry.priority));
    QUARNEL_TRY_STORE(s.run());
    // SQLite refuses new bindings on a statement that has run until it is reset.
    s.reset();
  }
  return {};
}

}  // namespace quarnel::store
