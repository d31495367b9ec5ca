// The write buffer and its batched flush: one transaction per flush on the
// writer connection; a failed flush rolls back and puts the batch back in
// front of whatever was buffered meanwhile, so nothing is lost or doubled.
#include <unordered_set>
#include <utility>

#include "store/accepted.h"
#include "store/crawl_file.h"
#include "store/meta.h"
#include "store/rows_insert.h"
#include "store/schema.h"

namespace quarnel::store {

namespace {

template <class T>
void append(std::vector<T>& to, std::vector<T>&& items) {
  if (to.empty()) {
    to = std::move(items);
    return;
  }
  to.insert(to.end(), std::make_move_iterator(items.begin()), std::make_move_iterator(items.end()));
}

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

// What the flush writes under which ids, resolved in memory before the
// transaction so that no URL is looked up in SQL.
struct CrawlFile::ResolvedBatch {
  struct Page {
    std::int64_t id;
    UrlKey key;
    bool update;  // the `pages` row exists already
  };
  std::vector<Page> pages;
  std::vector<std::pair<std::int64_t, std::int64_t>> links;  // from, to
  std::vector<std::int64_t> findings;
  UrlIndex::Pending index;
};

void CrawlFile::set_buffer_clock(BufferClock clock) {
  std::lock_guard lock(buffer_mutex_);
  buffer_clock_ = std::move(clock);
}

std::chrono::steady_clock::time_point CrawlFile::buffer_now() const {
  return buffer_clock_ ? buffer_clock_() : std::chrono::steady_clock::now();
}

bool CrawlFile::flush_due(const WriteBuffer& buffer) const {
  if (buffer.weight() >= flush_threshold_) return true;
  if (!buffer.first_buffered_at) return false;
  const auto now = buffer_now();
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
    if (!buffer_.first_buffered_at) buffer_.first_buffered_at = buffer_now();
    buffer_.pages.push_back(std::move(page));
    due = flush_due(buffer_);
  }
  if (due) return flush_if_still_due();
  return {};
}

StoreResult<void> CrawlFile::buffer_links(std::vector<PendingLink> links) {
  if (links.empty()) return {};
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  bool due;
  {
    std::lock_guard lock(buffer_mutex_);
    if (!buffer_.first_buffered_at) buffer_.first_buffered_at = buffer_now();
    append(buffer_.links, std::move(links));
    due = flush_due(buffer_);
  }
  if (due) return flush_if_still_due();
  return {};
}

StoreResult<void> CrawlFile::write_findings(std::span<const Finding> findings) {
  if (findings.empty()) return {};
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  bool due;
  {
    std::lock_guard lock(buffer_mutex_);
    if (!buffer_.first_buffered_at) buffer_.first_buffered_at = buffer_now();
    buffer_.findings.insert(buffer_.findings.end(), findings.begin(), findings.end());
    due = flush_due(buffer_);
  }
  if (due) return flush_if_still_due();
  return {};
}

StoreResult<void> CrawlFile::buffer_results(std::vector<PendingPage> pages,
                                            std::vector<PendingLink> links,
                                            std::vector<Finding> findings) {
  if (pages.empty() && links.empty() && findings.empty()) return {};
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  bool due;
  {
    std::lock_guard lock(buffer_mutex_);
    if (!buffer_.first_buffered_at) buffer_.first_buffered_at = buffer_now();
    append(buffer_.pages, std::move(pages));
    append(buffer_.links, std::move(links));
    append(buffer_.findings, std::move(findings));
    due = flush_due(buffer_);
  }
  if (due) return flush_if_still_due();
  return {};
}

std::size_t CrawlFile::buffered_pages() const {
  std::lock_guard lock(buffer_mutex_);
  return buffer_.pages.size();
}

StoreResult<void> CrawlFile::flush_if_still_due() {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  // Writes on other threads may have found the rule fired too; the first to
  // get the writer lock flushed, and the others find nothing due any more.
  {
    std::lock_guard lock(buffer_mutex_);
    if (!flush_due(buffer_)) return {};
  }
  return flush(*writer);
}

StoreResult<void> CrawlFile::flush_pending() {
  bool empty;
  {
    std::lock_guard lock(buffer_mutex_);
    // A batch another thread took out of the buffer is not on disk yet: the
    // writer lock below waits for its commit.
    empty = buffer_.empty() && flushes_running_.load(std::memory_order_acquire) == 0;
  }
  if (empty && !index_has_pending()) return {};
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  return flush(*writer);
}

StoreResult<void> CrawlFile::flush(WriterLock& writer) {
  sqlite::Connection& db = writer.connection();
  // A run's batches: their log is written back off this thread.
  if (!read_only_ && !immutable_) checkpointer_->attach(db);
  if (index_broken_.load(std::memory_order_acquire)) {
    return core::fail(StoreError::storage("the in-memory URL index is out of step with the file"));
  }
  if (auto loaded = load_index(db); !loaded) return loaded;
  WriteBuffer batch;
  {
    std::lock_guard lock(buffer_mutex_);
    batch = std::move(buffer_);
    buffer_ = WriteBuffer{};
    flushes_running_.fetch_add(1, std::memory_order_relaxed);
  }
  // Until this batch is committed (or put back), a reader that finds the
  // buffer empty must still wait for it: see flush_pending.
  struct Running {
    std::atomic<int>& count;
    ~Running() { count.fetch_sub(1, std::memory_order_release); }
  } running{flushes_running_};

  ResolvedBatch resolved;
  {
    std::lock_guard lock(index_mutex_);
    if (batch.empty() && !index_.has_pending()) return {};
    resolved.pages.reserve(batch.pages.size());
    std::unordered_set<std::int64_t> inserted;  // pages of this batch given a new row
    for (const PendingPage& page : batch.pages) {
      const UrlKey key = url_key(page.url);
      const std::int64_t id = index_.intern(key, page.url);
      const bool update = index_.find(key)->page || !inserted.insert(id).second;
      resolved.pages.push_back({id, key, update});
    }
    resolved.links.reserve(batch.links.size());
    std::string_view last_from;
    std::int64_t last_from_id = 0;
    for (const PendingLink& link : batch.links) {
      // A page's links share their source: look it up once.
      if (link.from != last_from || last_from.empty()) {
        last_from = link.from;
        last_from_id = index_.intern(link.from);
      }
      resolved.links.emplace_back(last_from_id, index_.intern(link.to));
    }
    resolved.findings.reserve(batch.findings.size());
    for (const Finding& finding : batch.findings) resolved.findings.push_back(index_.intern(finding.url));
    resolved.index = index_.take_pending();
  }

  std::uint64_t new_pages = 0;
  // Pages written by this build carry summaries, so a file made without
  // their table gains it first (on its own: the table holds whatever follows).
  auto written = batch.pages.empty() ? StoreResult<void>() : ensure_analysis_tables(db);
  if (written) written = write_batch(db, batch, resolved, new_pages);
  if (!written) {
    if (db.in_transaction()) (void)db.exec("ROLLBACK");
    {
      std::lock_guard lock(buffer_mutex_);
      put_back(batch.pages, buffer_.pages);
      put_back(batch.links, buffer_.links);
      put_back(batch.findings, buffer_.findings);
      buffer_.first_buffered_at = batch.first_buffered_at;
    }
    std::lock_guard lock(index_mutex_);
    index_.restore_pending(std::move(resolved.index));
    return written;
  }
  page_count_.fetch_add(new_pages, std::memory_order_acq_rel);
  std::lock_guard lock(index_mutex_);
  for (const auto& page : resolved.pages) index_.page_written(page.key);
  publish_index_counts();
  return {};
}

StoreResult<void> CrawlFile::write_batch(sqlite::Connection& db, const WriteBuffer& batch,
                                         const ResolvedBatch& resolved, std::uint64_t& new_pages) {
  QUARNEL_TRY_STORE(db.exec("BEGIN DEFERRED"));
  const std::uint64_t pages_before = new_pages;

  // URLs and frontier rows first: the pages below mark their rows done.
  static const RowsInsert urls("INSERT INTO urls(id,url)", 2);
  auto urls_written = insert_rows(db, urls, resolved.index.urls.size(),
                                  [&](sqlite::Statement& s, int first, std::size_t i) -> StoreResult<void> {
                                    const auto& url = resolved.index.urls[i];
                                    QUARNEL_TRY_STORE(s.bind(first + 1, url.id));
                                    QUARNEL_TRY_STORE(s.bind(first + 2, std::string_view(url.url)));
                                    return {};
                                  });
  if (!urls_written) return urls_written;
  static const RowsInsert frontier("INSERT OR IGNORE INTO frontier(url_id,depth,state)", 3);
  auto frontier_written = insert_rows(db, frontier, resolved.index.rows.size(),
                                      [&](sqlite::Statement& s, int first, std::size_t i) -> StoreResult<void> {
                                        const auto& row = resolved.index.rows[i];
                                        QUARNEL_TRY_STORE(s.bind(first + 1, row.id));
                                        QUARNEL_TRY_STORE(s.bind(first + 2, row.depth));
                                        QUARNEL_TRY_STORE(s.bind(first + 3, row.done ? 2 : 0));
                                        return {};
                                      });
  if (!frontier_written) return frontier_written;

  if (!batch.pages.empty()) {
    auto update = db.cached(page_row_update_sql());
    if (!update) return core::fail(storage_error(update.error()));
    auto insert = db.cached(page_row_insert_sql());
    if (!insert) return core::fail(storage_error(insert.error()));
    auto blob = db.cached("INSERT OR REPLACE INTO page_blobs(id,data) VALUES(?1,?2)");
    if (!blob) return core::fail(storage_error(blob.error()));
    auto done = db.cached("UPDATE frontier SET state=2 WHERE url_id=?1 AND state<>2");
    if (!done) return core::fail(storage_error(done.error()));
    auto summary = db.cached("INSERT OR REPLACE INTO page_summaries(id,data) VALUES(?1,?2)");
    if (!summary) return core::fail(storage_error(summary.error()));
    auto no_summary = db.cached("DELETE FROM page_summaries WHERE id=?1");
    if (!no_summary) return core::fail(storage_error(no_summary.error()));
    const bool renders = shared_config()->render == core::RenderMode::java_script;
    core::RenderTally rendered;
    for (std::size_t p = 0; p < batch.pages.size(); ++p) {
      const PendingPage& page = batch.pages[p];
      const auto& ids = resolved.pages[p];
      if (renders && !ids.update) core::count_render(rendered, page.render, page.render_failure);
      sqlite::Statement& row = ids.update ? **update : **insert;
      QUARNEL_TRY_STORE(row.bind(1, ids.id));
      for (std::size_t i = 0; i < page.row.size(); ++i) {
        QUARNEL_TRY_STORE(row.bind(static_cast<int>(i + 2), page.row[i]));
      }
      QUARNEL_TRY_STORE(row.run());
      row.reset();
      if (!ids.update) ++new_pages;

      QUARNEL_TRY_STORE((*blob)->bind(1, ids.id));
      QUARNEL_TRY_STORE((*blob)->bind_blob(2, page.record_blob));
      QUARNEL_TRY_STORE((*blob)->run());
      (*blob)->reset();
      // A summary belongs to the record it came with; a new page has none yet.
      if (page.summary) {
        QUARNEL_TRY_STORE((*summary)->bind(1, ids.id));
        QUARNEL_TRY_STORE((*summary)->bind_blob(2, *page.summary));
        QUARNEL_TRY_STORE((*summary)->run());
        (*summary)->reset();
      } else if (ids.update) {
        QUARNEL_TRY_STORE((*no_summary)->bind(1, ids.id));
        QUARNEL_TRY_STORE((*no_summary)->run());
        (*no_summary)->reset();
      }
      if (page.html) {
        auto html = db.cached("INSERT OR REPLACE INTO page_html(id,body,rendered) VALUES(?1,?2,?3)");
        if (!html) return core::fail(storage_error(html.error()));
        QUARNEL_TRY_STORE((*html)->bind(1, ids.id));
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
        QUARNEL_TRY_STORE((*png)->bind(1, ids.id));
        QUARNEL_TRY_STORE((*png)->bind_blob(2, *page.screenshot));
        QUARNEL_TRY_STORE((*png)->run());
      }
      QUARNEL_TRY_STORE((*done)->bind(1, ids.id));
      QUARNEL_TRY_STORE((*done)->run());
      (*done)->reset();
    }
    // In the pages' own transaction: the tally always counts the stored pages.
    if (rendered != core::RenderTally{}) {
      auto text = get_meta(db, core::kMetaRenderTally);
      if (!text) return core::fail(std::move(text).error());
      core::RenderTally tally = *text ? core::read_stored_render_tally(**text).value_or(core::RenderTally{})
                                      : core::RenderTally{};
      core::merge_render_tally(tally, rendered);
      if (auto r = put_meta(db, core::kMetaRenderTally, core::write_render_tally_json(tally)); !r) return r;
    }
  }

  // A server-log URL that the crawl has now fetched is "not in the crawl"
  // no longer: its log finding leaves with the page's arrival, so that the
  // figure moves while the crawl runs (the log import found it missing). A
  // crawl without such findings pays one probe a flush.
  if (new_pages > pages_before) {
    auto any = db.cached("SELECT 1 FROM issues WHERE issue_id='logs.hit_not_in_crawl' LIMIT 1");
    if (!any) return core::fail(storage_error(any.error()));
    auto found = (*any)->step();
    (*any)->reset();
    if (!found) return core::fail(storage_error(found.error()));
    if (*found) {
      auto gone = db.cached("DELETE FROM issues WHERE issue_id='logs.hit_not_in_crawl' AND url_id=?1");
      if (!gone) return core::fail(storage_error(gone.error()));
      for (const auto& ids : resolved.pages) {
        if (ids.update) continue;
        QUARNEL_TRY_STORE((*gone)->bind(1, ids.id));
        QUARNEL_TRY_STORE((*gone)->run());
        (*gone)->reset();
      }
    }
  }

  static const RowsInsert links(
      "INSERT INTO links(from_id,to_id,kind,anchor,alt,nofollow,position,path_type,target,rel,rendered_only)", 11);
  auto links_written = insert_rows(db, links, batch.links.size(),
                                   [&](sqlite::Statement& s, int first, std::size_t i) -> StoreResult<void> {
                                     const PendingLink& link = batch.links[i];
                                     QUARNEL_TRY_STORE(s.bind(first + 1, resolved.links[i].first));
                                     QUARNEL_TRY_STORE(s.bind(first + 2, resolved.links[i].second));
                                     QUARNEL_TRY_STORE(s.bind(first + 3, link.kind));
                                     QUARNEL_TRY_STORE(s.bind(first + 4, std::string_view(link.anchor)));
                                     QUARNEL_TRY_STORE(s.bind(first + 5, link.alt));
                                     QUARNEL_TRY_STORE(s.bind(first + 6, link.nofollow));
                                     QUARNEL_TRY_STORE(s.bind(first + 7, link.position));
                                     QUARNEL_TRY_STORE(s.bind(first + 8, link.path_type));
                                     QUARNEL_TRY_STORE(s.bind(first + 9, link.target));
                                     QUARNEL_TRY_STORE(s.bind(first + 10, link.rel));
                                     QUARNEL_TRY_STORE(s.bind(first + 11, link.rendered_only));
                                     return {};
                                   });
  if (!links_written) return links_written;

  if (!batch.findings.empty()) {
    static const RowsInsert issues("INSERT OR IGNORE INTO issues(issue_id,url_id,detail)", 3);
    auto issues_written = insert_rows(db, issues, batch.findings.size(),
                                      [&](sqlite::Statement& s, int first, std::size_t i) -> StoreResult<void> {
                                        const Finding& finding = batch.findings[i];
                                        QUARNEL_TRY_STORE(s.bind(first + 1, std::string_view(finding.issue_id)));
                                        QUARNEL_TRY_STORE(s.bind(first + 2, resolved.findings[i]));
                                        QUARNEL_TRY_STORE(s.bind(
                                            first + 3, std::string_view(finding.detail ? *finding.detail : "")));
                                        return {};
                                      });
    if (!issues_written) return issues_written;
    if (auto r = shelve_accepted(db); !r) return r;
  }

  // Rows marked done: after the inserts, so a row still waiting for its
  // insert is settled in the same transaction.
  if (!resolved.index.done.empty()) {
    auto done = db.cached("UPDATE frontier SET state=2 WHERE url_id=?1");
    if (!done) return core::fail(storage_error(done.error()));
    for (const std::int64_t id : resolved.index.done) {
      QUARNEL_TRY_STORE((*done)->bind(1, id));
      QUARNEL_TRY_STORE((*done)->run());
      (*done)->reset();
    }
  }

  // The redirect chains of new rows, and the rows a link reached since.
  for (const auto& row : resolved.index.rows) {
    if (row.redirects == 0) continue;
    auto chain = db.cached("INSERT OR REPLACE INTO frontier_redirects(url_id,hops) VALUES(?1,?2)");
    if (!chain) return core::fail(storage_error(chain.error()));
    QUARNEL_TRY_STORE((*chain)->bind(1, row.id));
    QUARNEL_TRY_STORE((*chain)->bind(2, static_cast<std::int64_t>(row.redirects)));
    QUARNEL_TRY_STORE((*chain)->run());
    (*chain)->reset();
  }
  if (!resolved.index.unredirected.empty()) {
    auto plain = db.cached("DELETE FROM frontier_redirects WHERE url_id=?1");
    if (!plain) return core::fail(storage_error(plain.error()));
    for (const std::int64_t id : resolved.index.unredirected) {
      QUARNEL_TRY_STORE((*plain)->bind(1, id));
      QUARNEL_TRY_STORE((*plain)->run());
      (*plain)->reset();
    }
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
