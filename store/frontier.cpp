// The crawl queue in the crawl file. Every change runs in one transaction on
// the writer connection; the in-memory counters move only after the commit.
#include "store/frontier.h"

#include <algorithm>

#include "store/crawl_file.h"

namespace quarnel::store {

StoreResult<std::int64_t> count_queued_rows(sqlite::Connection& connection) {
  auto count = connection.query_int64("SELECT COUNT(*) FROM frontier WHERE state=0");
  if (!count) return core::fail(storage_error(count.error()));
  return *count;
}

StoreResult<std::uint64_t> CrawlFile::enqueue(std::span<const FrontierEntry> entries) {
  if (entries.empty()) return std::uint64_t{0};
  std::uint64_t added = 0;
  auto writer = lock_writer();
  if (!writer) return core::fail(std::move(writer).error());
  sqlite::Connection& db = writer->connection();
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return core::fail(storage_error(transaction.error()));
  UrlIdCache cache;
  // INSERT ... SELECT ... WHERE NOT EXISTS: a URL that already has a page
  // gets no row; OR IGNORE keeps an existing row as it is.
  auto insert = db.cached(
      "INSERT OR IGNORE INTO frontier(url_id,depth,state) SELECT ?1,?2,0 "
      "WHERE NOT EXISTS(SELECT 1 FROM pages WHERE id=?1)");
  if (!insert) return core::fail(storage_error(insert.error()));
  for (const FrontierEntry& entry : entries) {
    auto id = url_id(db, cache, entry.url);
    if (!id) return core::fail(std::move(id).error());
    QUARNEL_TRY_STORE((*insert)->bind(1, *id));
    QUARNEL_TRY_STORE((*insert)->bind(2, entry.depth));
    QUARNEL_TRY_STORE((*insert)->run());
    added += static_cast<std::uint64_t>((*insert)->changes());
    (*insert)->reset();
  }
  QUARNEL_TRY_STORE(transaction->commit());
  queued_count_.fetch_add(static_cast<std::int64_t>(added), std::memory_order_acq_rel);
  return added;
}

StoreResult<std::vector<FrontierEntry>> CrawlFile::claim_frontier(std::uint64_t n) {
  std::vector<FrontierEntry> out;
  if (n == 0) return out;
  auto writer = lock_writer();
  if (!writer) return core::fail(std::move(writer).error());
  sqlite::Connection& db = writer->connection();
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return core::fail(storage_error(transaction.error()));
  std::vector<std::pair<std::int64_t, std::int64_t>> claimed;  // (depth, url id)
  {
    auto claim = db.cached(
        "UPDATE frontier SET state=1 WHERE url_id IN (SELECT url_id FROM frontier WHERE state=0 "
        "ORDER BY depth, url_id LIMIT ?1) RETURNING url_id, depth");
    if (!claim) return core::fail(storage_error(claim.error()));
    const std::uint64_t limit = std::min<std::uint64_t>(n, INT64_MAX);
    QUARNEL_TRY_STORE((*claim)->bind(1, static_cast<std::int64_t>(limit)));
    for (;;) {
      auto row = (*claim)->step();
      if (!row) return core::fail(storage_error(row.error()));
      if (!*row) break;
      claimed.emplace_back((*claim)->column_int64(1), (*claim)->column_int64(0));
    }
  }
  std::sort(claimed.begin(), claimed.end());
  auto select = db.cached("SELECT url FROM urls WHERE id=?1");
  if (!select) return core::fail(storage_error(select.error()));
  for (const auto& [depth, id] : claimed) {
    QUARNEL_TRY_STORE((*select)->bind(1, id));
    auto row = (*select)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (!*row) {
      return core::fail(StoreError::storage("frontier row " + std::to_string(id) +
                                            " has no url"));
    }
    out.push_back({(*select)->column_text(0), static_cast<std::uint32_t>(depth)});
    (*select)->reset();
  }
  QUARNEL_TRY_STORE(transaction->commit());
  const auto count = static_cast<std::int64_t>(out.size());
  queued_count_.fetch_sub(count, std::memory_order_acq_rel);
  in_flight_count_.fetch_add(count, std::memory_order_acq_rel);
  return out;
}

StoreResult<void> CrawlFile::mark_done(std::span<const std::string> urls) {
  auto writer = lock_writer();
  if (!writer) return core::fail(std::move(writer).error());
  sqlite::Connection& db = writer->connection();
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return core::fail(storage_error(transaction.error()));
  std::int64_t from_queued = 0;
  std::int64_t from_in_flight = 0;
  for (const std::string& url : urls) {
    {
      auto done = db.cached(
          "UPDATE frontier SET state=2 WHERE state=0 AND url_id=(SELECT id FROM urls WHERE url=?1)");
      if (!done) return core::fail(storage_error(done.error()));
      QUARNEL_TRY_STORE((*done)->bind(1, std::string_view(url)));
      QUARNEL_TRY_STORE((*done)->run());
      from_queued += (*done)->changes();
    }
    {
      auto done = db.cached(
          "UPDATE frontier SET state=2 WHERE state=1 AND url_id=(SELECT id FROM urls WHERE url=?1)");
      if (!done) return core::fail(storage_error(done.error()));
      QUARNEL_TRY_STORE((*done)->bind(1, std::string_view(url)));
      QUARNEL_TRY_STORE((*done)->run());
      from_in_flight += (*done)->changes();
    }
  }
  QUARNEL_TRY_STORE(transaction->commit());
  queued_count_.fetch_sub(from_queued, std::memory_order_acq_rel);
  in_flight_count_.fetch_sub(from_in_flight, std::memory_order_acq_rel);
  return {};
}

StoreResult<void> CrawlFile::reset_in_flight() {
  auto writer = lock_writer();
  if (!writer) return core::fail(std::move(writer).error());
  // Every page handed in gets its row first, so its frontier row is done.
  if (auto r = flush(*writer); !r) return r;
  sqlite::Connection& db = writer->connection();
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return core::fail(storage_error(transaction.error()));
  QUARNEL_TRY_STORE(
      db.exec("UPDATE frontier SET state=2 WHERE state=1 AND url_id IN (SELECT id FROM pages)"));
  QUARNEL_TRY_STORE(db.exec("UPDATE frontier SET state=0 WHERE state=1"));
  auto queued = count_queued_rows(db);
  if (!queued) return core::fail(std::move(queued).error());
  QUARNEL_TRY_STORE(transaction->commit());
  queued_count_.store(*queued, std::memory_order_release);
  in_flight_count_.store(0, std::memory_order_release);
  return {};
}

StoreResult<bool> CrawlFile::is_known_url(std::string_view url) {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto query = (*connection)->prepare(
      "SELECT EXISTS(SELECT 1 FROM urls u JOIN frontier f ON f.url_id=u.id WHERE u.url=?1) "
      "OR EXISTS(SELECT 1 FROM urls u JOIN pages p ON p.id=u.id WHERE u.url=?1)");
  if (!query) return core::fail(storage_error(query.error()));
  QUARNEL_TRY_STORE((*query)->bind(1, url));
  auto row = (*query)->step();
  if (!row) return core::fail(storage_error(row.error()));
  return *row && (*query)->column_int64(0) != 0;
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
    s.reset();
  }
  return {};
}

}  // namespace quarnel::store
