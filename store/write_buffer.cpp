// The write buffer and its batched flush: one transaction per flush on the
// writer connection; a failed flush rolls back and puts the batch back in
// front of whatever was buffered meanwhile, so nothing is lost or doubled.
#include <utility>

#include "store/accepted.h"
#include "store/crawl_file.h"
#include "store/meta.h"
#include "store/schema.h"

namespace quarnel::store {

namespace {

template <class T>
void put_back(std::vector<T>& moved, std::vector<T>& current) {
  if (current.empty()) {
    current = std::move(moved);
    return;
  }
  moved.insert(moved.end(), std::make_move_iterator(current.begin()),
               std::make_move_iterator(current.end()));
  current = std::move(moved);
}

}  // namespace

bool CrawlFile::flush_due(const WriteBuffer& buffer) const {
  if (buffer.weight() >= flush_threshold_) return true;
  if (!buffer.first_buffered_at) return false;
  const auto now = std::chrono::steady_clock::now();
  if (now < *buffer.first_buffered_at) return false;
  const auto age =
      std::chrono::duration_cast<std::chrono::milliseconds>(now - *buffer.first_buffered_at);
  return age.count() > kMaxBufferAgeMs;
}

StoreResult<void> CrawlFile::buffer_page(PendingPage page) {
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  bool due;
  {
    std::lock_guard lock(buffer_mutex_);
    if (!buffer_.first_buffered_at) buffer_.first_buffered_at = std::chrono::steady_clock::now();
    buffer_.pages.push_back(std::move(page));
    due = flush_due(buffer_);
  }
  if (due) return flush_pending();
  return {};
}

StoreResult<void> CrawlFile::buffer_links(std::vector<PendingLink> links) {
  if (links.empty()) return {};
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  bool due;
  {
    std::lock_guard lock(buffer_mutex_);
    if (!buffer_.first_buffered_at) buffer_.first_buffered_at = std::chrono::steady_clock::now();
    if (buffer_.links.empty()) {
      buffer_.links = std::move(links);
    } else {
      buffer_.links.insert(buffer_.links.end(), std::make_move_iterator(links.begin()),
                           std::make_move_iterator(links.end()));
    }
    due = flush_due(buffer_);
  }
  if (due) return flush_pending();
  return {};
}

StoreResult<void> CrawlFile::write_findings(std::span<const Finding> findings) {
  if (findings.empty()) return {};
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  bool due;
  {
    std::lock_guard lock(buffer_mutex_);
    if (!buffer_.first_buffered_at) buffer_.first_buffered_at = std::chrono::steady_clock::now();
    buffer_.findings.insert(buffer_.findings.end(), findings.begin(), findings.end());
    due = flush_due(buffer_);
  }
  if (due) return flush_pending();
  return {};
}

std::size_t CrawlFile::buffered_pages() const {
  std::lock_guard lock(buffer_mutex_);
  return buffer_.pages.size();
}

StoreResult<void> CrawlFile::flush_pending() {
  {
    std::lock_guard lock(buffer_mutex_);
    if (buffer_.empty()) return {};
  }
  auto writer = lock_writer();
  if (!writer) return core::fail(std::move(writer).error());
  return flush(*writer);
}

StoreResult<void> CrawlFile::flush(WriterLock& writer) {
  WriteBuffer batch;
  {
    std::lock_guard lock(buffer_mutex_);
    batch = std::move(buffer_);
    buffer_ = WriteBuffer{};
  }
  if (batch.empty()) return {};

  sqlite::Connection& db = writer.connection();
  std::uint64_t new_pages = 0;
  std::int64_t done_queued = 0;
  std::int64_t done_in_flight = 0;
  auto written = write_batch(db, batch, new_pages, done_queued, done_in_flight);
  if (!written) {
    if (db.in_transaction()) (void)db.exec("ROLLBACK");
    std::lock_guard lock(buffer_mutex_);
    put_back(batch.pages, buffer_.pages);
    put_back(batch.links, buffer_.links);
    put_back(batch.findings, buffer_.findings);
    buffer_.first_buffered_at = batch.first_buffered_at;
    return written;
  }
  page_count_.fetch_add(new_pages, std::memory_order_acq_rel);
  queued_count_.fetch_sub(done_queued, std::memory_order_acq_rel);
  in_flight_count_.fetch_sub(done_in_flight, std::memory_order_acq_rel);
  return {};
}

StoreResult<void> CrawlFile::write_batch(sqlite::Connection& db, WriteBuffer& batch,
                                         std::uint64_t& new_pages, std::int64_t& done_queued,
                                         std::int64_t& done_in_flight) {
  QUARNEL_TRY_STORE(db.exec("BEGIN DEFERRED"));
  UrlIdCache cache;

  for (const PendingPage& page : batch.pages) {
    auto id = url_id(db, cache, page.url);
    if (!id) return core::fail(std::move(id).error());
    {
      auto update = db.cached(page_row_update_sql());
      if (!update) return core::fail(storage_error(update.error()));
      QUARNEL_TRY_STORE((*update)->bind(1, *id));
      for (std::size_t i = 0; i < page.row.size(); ++i) {
        QUARNEL_TRY_STORE((*update)->bind(static_cast<int>(i + 2), page.row[i]));
      }
      QUARNEL_TRY_STORE((*update)->run());
      if ((*update)->changes() == 0) {
        auto insert = db.cached(page_row_insert_sql());
        if (!insert) return core::fail(storage_error(insert.error()));
        QUARNEL_TRY_STORE((*insert)->bind(1, *id));
        for (std::size_t i = 0; i < page.row.size(); ++i) {
          QUARNEL_TRY_STORE((*insert)->bind(static_cast<int>(i + 2), page.row[i]));
        }
        QUARNEL_TRY_STORE((*insert)->run());
        ++new_pages;
      }
    }
    {
      auto blob = db.cached("INSERT OR REPLACE INTO page_blobs(id,data) VALUES(?1,?2)");
      if (!blob) return core::fail(storage_error(blob.error()));
      QUARNEL_TRY_STORE((*blob)->bind(1, *id));
      QUARNEL_TRY_STORE((*blob)->bind_blob(2, page.record_blob));
      QUARNEL_TRY_STORE((*blob)->run());
    }
    if (page.html) {
      auto html = db.cached("INSERT OR REPLACE INTO page_html(id,body,rendered) VALUES(?1,?2,?3)");
      if (!html) return core::fail(storage_error(html.error()));
      QUARNEL_TRY_STORE((*html)->bind(1, *id));
      if (page.html->body) {
        QUARNEL_TRY_STORE((*html)->bind_blob(2, *page.html->body));
      }
      if (page.html->rendered) {
        QUARNEL_TRY_STORE((*html)->bind_blob(3, *page.html->rendered));
      }
      QUARNEL_TRY_STORE((*html)->run());
    }
    if (page.screenshot) {
      auto png = db.cached("INSERT OR REPLACE INTO page_screens(id,png) VALUES(?1,?2)");
      if (!png) return core::fail(storage_error(png.error()));
      QUARNEL_TRY_STORE((*png)->bind(1, *id));
      QUARNEL_TRY_STORE((*png)->bind_blob(2, *page.screenshot));
      QUARNEL_TRY_STORE((*png)->run());
    }
    {
      auto done = db.cached("UPDATE frontier SET state=2 WHERE url_id=?1 AND state=1");
      if (!done) return core::fail(storage_error(done.error()));
      QUARNEL_TRY_STORE((*done)->bind(1, *id));
      QUARNEL_TRY_STORE((*done)->run());
      done_in_flight += (*done)->changes();
    }
    {
      auto done = db.cached("UPDATE frontier SET state=2 WHERE url_id=?1 AND state=0");
      if (!done) return core::fail(storage_error(done.error()));
      QUARNEL_TRY_STORE((*done)->bind(1, *id));
      QUARNEL_TRY_STORE((*done)->run());
      done_queued += (*done)->changes();
    }
  }

  if (!batch.links.empty()) {
    auto insert = db.cached(
        "INSERT INTO links(from_id,to_id,kind,anchor,alt,nofollow,position,path_type,target,rel,"
        "rendered_only) VALUES(?1,?2,?3,?4,?5,?6,?7,?8,?9,?10,?11)");
    if (!insert) return core::fail(storage_error(insert.error()));
    for (const PendingLink& link : batch.links) {
      auto from = url_id(db, cache, link.from);
      if (!from) return core::fail(std::move(from).error());
      auto to = url_id(db, cache, link.to);
      if (!to) return core::fail(std::move(to).error());
      sqlite::Statement& s = **insert;
      QUARNEL_TRY_STORE(s.bind(1, *from));
      QUARNEL_TRY_STORE(s.bind(2, *to));
      QUARNEL_TRY_STORE(s.bind(3, link.kind));
      QUARNEL_TRY_STORE(s.bind(4, std::string_view(link.anchor)));
      QUARNEL_TRY_STORE(s.bind(5, link.alt));
      QUARNEL_TRY_STORE(s.bind(6, link.nofollow));
      QUARNEL_TRY_STORE(s.bind(7, link.position));
      QUARNEL_TRY_STORE(s.bind(8, link.path_type));
      QUARNEL_TRY_STORE(s.bind(9, link.target));
      QUARNEL_TRY_STORE(s.bind(10, link.rel));
      QUARNEL_TRY_STORE(s.bind(11, link.rendered_only));
      QUARNEL_TRY_STORE(s.run());
      s.reset();
    }
  }

  if (!batch.findings.empty()) {
    auto insert = db.cached("INSERT OR IGNORE INTO issues(issue_id,url_id,detail) VALUES(?1,?2,?3)");
    if (!insert) return core::fail(storage_error(insert.error()));
    for (const Finding& finding : batch.findings) {
      auto id = url_id(db, cache, finding.url);
      if (!id) return core::fail(std::move(id).error());
      sqlite::Statement& s = **insert;
      QUARNEL_TRY_STORE(s.bind(1, std::string_view(finding.issue_id)));
      QUARNEL_TRY_STORE(s.bind(2, *id));
      QUARNEL_TRY_STORE(s.bind(3, std::string_view(finding.detail ? *finding.detail : "")));
      QUARNEL_TRY_STORE(s.run());
      s.reset();
    }
    if (auto r = shelve_accepted(db); !r) return r;
  }

  const std::uint64_t total = page_count_.load(std::memory_order_acquire) + new_pages;
  if (auto r = put_meta(db, "page_count", std::to_string(total)); !r) return r;
  QUARNEL_TRY_STORE(db.exec("COMMIT"));
  return {};
}

StoreResult<std::int64_t> CrawlFile::url_id(sqlite::Connection& connection, UrlIdCache& cache,
                                            std::string_view url) {
  if (auto found = cache.find(std::string(url)); found != cache.end()) return found->second;
  std::int64_t id = 0;
  {
    auto select = connection.cached("SELECT id FROM urls WHERE url=?1");
    if (!select) return core::fail(storage_error(select.error()));
    QUARNEL_TRY_STORE((*select)->bind(1, url));
    auto row = (*select)->step();
    if (!row) return core::fail(storage_error(row.error()));
    if (*row) id = (*select)->column_int64(0);
  }
  if (id == 0) {
    auto insert = connection.cached("INSERT INTO urls(url) VALUES(?1)");
    if (!insert) return core::fail(storage_error(insert.error()));
    QUARNEL_TRY_STORE((*insert)->bind(1, url));
    QUARNEL_TRY_STORE((*insert)->run());
    id = connection.last_insert_rowid();
  }
  cache.emplace(std::string(url), id);
  return id;
}

}  // namespace quarnel::store
