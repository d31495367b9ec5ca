// CrawlFile: one open crawl file. One read-write connection behind the
// writer lock, a pool of read-only connections on which reads run, and the
// write buffer behind its own lock. Shared by every holder of the crawl (the
// service's registry entry and the crawl engine) and never copied.
//
// Lock order: the writer lock may be held while taking the write-buffer, the
// configuration or the sort-index lock, never the reverse; the read-pool
// lock is held only to take or give back a connection.
//
// Closing: `close()` writes out the buffer and reports a failure, keeping the
// file open and the buffer intact so nothing is lost; the destructor of a
// file that was not closed flushes too, but can only log a failure.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/config/crawl_config.h"
#include "core/records/crawl_facts.h"
#include "core/records/link.h"
#include "core/records/page_record.h"
#include "core/records/page_render.h"
#include "store/accepted.h"
#include "store/analysis_reads.h"
#include "store/crawl_access.h"
#include "store/damaged_records.h"
#include "store/error_pages.h"
#include "store/file_identity.h"
#include "store/side_files.h"
#include "store/wal_checkpointer.h"
#include "store/wal_continuity.h"
#include "store/finding.h"
#include "store/frontier.h"
#include "store/link_figures.h"
#include "store/meta.h"
#include "store/page_blob.h"
#include "store/pending.h"
#include "store/schema.h"
#include "store/sqlite/sqlite.h"
#include "store/store_error.h"
#include "store/stored_html.h"
#include "store/url_index.h"

namespace quarnel::store {

// URL text to URL id, for one transaction that interns URLs.
using UrlIdCache = std::unordered_map<std::string, std::int64_t>;

// Meta key of the last run's failure, as text.
inline constexpr std::string_view kMetaRunError = "run_error";

class CrawlFile {
 public:
  static constexpr std::uint64_t kFlushThreshold = 1000;
  static constexpr std::size_t kMaxIdleReaders = 8;
  // The page cache an idle reader may keep, in bytes.
  static constexpr int kIdleCacheBytes = 4 << 20;
  // A buffer older than this (in whole milliseconds) flushes at the next write.
  static constexpr std::int64_t kMaxBufferAgeMs = 999;

  // A new crawl file for a crawl about to start; fails when `path` exists
  // and is not empty.
  static StoreResult<std::shared_ptr<CrawlFile>> create(const std::filesystem::path& path,
                                                         const core::CrawlConfig& config);
  // An existing crawl file, for reading and writing. With `expected`, the
  // file opened must be that one, and `path` its own name, a link there
  // never followed: each look at the file before the opening is made
  // through a descriptor of that file, and each connection, this opening's
  // and every later one, is told by the descriptor it opened, so that a
  // name checked and then passed to another file (renamed over it, or a
  // link put there) is noticed before anything of that file is read:
  // io replaced_at_open_message, with nothing written.
  static StoreResult<std::shared_ptr<CrawlFile>> open(const std::filesystem::path& path,
                                                      const std::optional<FileIdentity>& expected = std::nullopt);
  // An existing crawl file, for reading only: it writes nothing and needs
  // no space (store/reading_connection.h); every write fails. A file made
  // by an older build without the tables it gains at its first open has
  // their reads fail. `expected` as for open().
  static StoreResult<std::shared_ptr<CrawlFile>> open_read_only(
      const std::filesystem::path& path, const std::optional<FileIdentity>& expected = std::nullopt);

  static StoreResult<void> apply_pragmas(sqlite::Connection& connection, bool writable);
  // Refuses a file that is not a crawl file of schema version kSchemaVersion.
  static StoreResult<void> check_version(sqlite::Connection& connection);
  // The crawl file plus its -wal file; 0 for what cannot be read.
  static std::uint64_t file_size(const std::filesystem::path& path);
  // The id of a URL, interned into `urls` when new; inside a transaction.
  static StoreResult<std::int64_t> url_id(sqlite::Connection& connection, UrlIdCache& cache,
                                          std::string_view url);

  CrawlFile(const CrawlFile&) = delete;
  CrawlFile& operator=(const CrawlFile&) = delete;
  ~CrawlFile();

  // Writes out the buffer, then closes every connection. On a failed flush
  // the error is returned and the file stays open with its buffer. Closing a
  // closed file succeeds; every other operation on it fails.
  StoreResult<void> close();
  bool is_closed() const { return closed_.load(std::memory_order_acquire); }
  bool read_only() const { return read_only_; }

  const std::filesystem::path& path() const { return path_; }
  // What became of the file opened at path(): still named there, moved
  // away, deleted or replaced (store/file_identity.h); for a closed file,
  // what its close found.
  FileWhereabouts whereabouts() const;
  // The file opened at path(), by the descriptor SQLite opened (every later
  // connection is held to it); none when that was not told.
  const std::optional<FileIdentity>& identity() const { return identity_; }
  // The crawl's id (store/crawl_uid.h): made with the file, given at its
  // first opening for writing to a file of an earlier version; none in
  // such a file opened for reading.
  const std::optional<std::string>& uid() const { return uid_; }
  // Fails (io) when path() no longer names the file opened there, with
  // lost_crawl_file_message. Closing such a file puts its last writes into
  // the file it holds, wherever that is now, and leaves no -wal or -shm
  // file of its own under the name, which names nothing now or another
  // file; no new connection of it opens by that name.
  StoreResult<void> check_path() const;
  // Whether the `pages` rows hold the site values, which reads lay over the
  // stored records: true once the file has `page_summaries` (store/schema.h),
  // which a file made by an older build gains at its first write.
  bool rows_hold_site_values() const { return analysis_tables_.load(std::memory_order_acquire); }

  // --- Reads -------------------------------------------------------------

  // A read-only connection for one read, given back to the pool when this
  // handle goes (the pool keeps at most 8 idle ones).
  class PooledConnection {
   public:
    PooledConnection(CrawlFile& file, std::unique_ptr<sqlite::Connection> connection)
        : file_(&file), connection_(std::move(connection)) {}
    PooledConnection(PooledConnection&&) noexcept = default;
    PooledConnection& operator=(PooledConnection&&) = delete;
    ~PooledConnection();
    sqlite::Connection& operator*() const { return *connection_; }
    sqlite::Connection* operator->() const { return connection_.get(); }

   private:
    CrawlFile* file_;
    std::unique_ptr<sqlite::Connection> connection_;
  };
  StoreResult<PooledConnection> read_connection();
  std::size_t idle_read_connections() const;

  // --- Writes outside the buffer -----------------------------------------

  // The writer connection with the writer lock held for this handle's life.
  //
  // Handed out by lock_writer() to writes from outside the buffer, it also
  // closes the id gate: the URLs waiting in the in-memory index are written
  // first, no new URL gets an id while it is held, and the URLs the holder
  // added to `urls` join the index when it is released.
  class WriterLock {
   public:
    WriterLock(WriterLock&&) noexcept = default;
    WriterLock& operator=(WriterLock&&) = delete;
    ~WriterLock();
    sqlite::Connection& connection() const { return *connection_; }
    CrawlFile& file() const { return *file_; }

   private:
    friend class CrawlFile;
    WriterLock(CrawlFile& file, std::unique_lock<std::mutex> lock, sqlite::Connection& connection)
        : file_(&file), lock_(std::move(lock)), connection_(&connection) {}
    CrawlFile* file_;
    std::unique_lock<std::mutex> lock_;
    std::unique_lock<std::shared_mutex> gate_;
    sqlite::Connection* connection_;
  };
  StoreResult<WriterLock> lock_writer();

  // The common shape of a store write: writer lock, the buffer written out,
  // then `body` in one "BEGIN DEFERRED" ... "COMMIT" transaction, rolled back
  // on any failure. `after_commit` runs only when the commit succeeded.
  StoreResult<void> write_transaction(
      const std::function<StoreResult<void>(sqlite::Connection&)>& body,
      const std::function<void()>& after_commit = nullptr);

  // --- Configuration and meta values --------------------------------------

  // The file stores its configuration with every secret masked (it is a
  // document users share); the copy in memory keeps the secrets it was
  // created or set with, or that restore_config_secrets gave back.
  core::CrawlConfig config() const;
  // The same copy, shared and never changed in place (set_config and
  // restore_config_secrets replace it): for holders that keep it or read
  // it often, so that a list of a million start URLs is not copied.
  std::shared_ptr<const core::CrawlConfig> shared_config() const;
  StoreResult<void> set_config(const core::CrawlConfig& config);
  void restore_config_secrets(const core::CrawlConfig& original);
  // Names where the owner keeps the secrets the file does not hold; none
  // when it holds no masked secret.
  StoreResult<std::optional<std::string>> secrets_ref();
  StoreResult<void> set_secrets_ref(std::string_view ref);
  bool store_html() const { return store_html_.load(std::memory_order_acquire); }
  // Whether each page's outlinks were counted as it was stored, as the
  // analysis counts them at the end: so in every file created since that was
  // done; an older file's pages hold 0 until its analysis has run.
  bool outlinks_counted_when_stored() const { return outlinks_counted_; }
  // Whether the post-crawl analysis has run over the pages the file holds
  // (store/link_figures.h has the rule), and the link figures that follows.
  StoreResult<bool> analysis_done();
  StoreResult<LinkFigures> link_figures();
  // Written after an analysis has ended well, its writes out first.
  StoreResult<void> set_analysis_done();

  StoreResult<CrawlState> state();
  // What the file says of a crawl that another process writes, which this
  // object's own counters do not follow: the stored page count and the
  // frontier rows waiting or in flight.
  struct StoredProgress {
    std::uint64_t pages = 0;
    std::uint64_t pending = 0;
  };
  StoreResult<StoredProgress> stored_progress();
  // The pages that count as errors (store/error_pages.h).
  StoreResult<std::uint64_t> error_page_count();
  // When the file was made, as it stored it: the one creation time of a
  // crawl, whatever its copies' file system says. None in a file without it.
  StoreResult<std::optional<UtcTime>> created_at();
  // Writes out the buffer first, so the state never runs ahead of the pages.
  // A run or an analysis that starts makes the analysis pending again.
  //
  // Outside a run (a state other than running or analysing written last by
  // this object), the log is folded into the file each time the writer lets
  // go of changes, as fold_log does, without waiting for readers of other
  // programs; while a run writes, the log grows to its end, where the run
  // folds it.
  StoreResult<void> write_state_meta(CrawlState state);
  StoreResult<std::optional<std::uint64_t>> elapsed_secs();
  StoreResult<void> set_elapsed_secs(std::uint64_t seconds);

  // A copy with an empty site-facts or health record when the stored text
  // does not read; none when absent.
  StoreResult<std::optional<core::SiteFacts>> site_facts();
  StoreResult<void> set_site_facts(const core::SiteFacts& facts);
  StoreResult<std::optional<core::HealthRecord>> health_score();
  StoreResult<void> set_health_score(const core::HealthRecord& record);
  // What the browser made of the stored pages of a crawl that renders them
  // (kept with the pages, in their transactions); none before the first
  // such page and in a crawl that renders nothing.
  StoreResult<std::optional<core::RenderTally>> render_tally();
  // Why the crawl reached no internal HTML page; setting none removes it.
  StoreResult<std::optional<core::StartProblem>> start_problem();
  StoreResult<void> set_start_problem(const std::optional<core::StartProblem>& problem);
  // Why the crawl's last run failed, kept for those who read the file after
  // the run (a later program, `crawls list`); setting none removes it.
  StoreResult<std::optional<std::string>> run_error();
  StoreResult<void> set_run_error(const std::optional<std::string>& error);

  // --- Write buffer --------------------------------------------------------

  // Encodes the page on this thread, buffers it, and flushes when due. The
  // summary, when given, is kept beside the record for the post-crawl
  // analysis; a page written without one loses the one it had.
  StoreResult<void> write_page(const core::PageRecord& record);
  StoreResult<void> write_page(const core::PageRecord& record, std::vector<std::uint8_t> summary);
  StoreResult<void> write_links(std::span<const core::Link> links);

  // Buffers a prepared page and flushes when the weight or age rule fires.
  StoreResult<void> buffer_page(PendingPage page);
  StoreResult<void> buffer_links(std::vector<PendingLink> links);
  StoreResult<void> write_findings(std::span<const Finding> findings);
  // Buffers pages with their links and findings under one hold of the
  // buffer, so that a flush writes them in one transaction: no page reaches
  // the file without the findings handed in with it.
  StoreResult<void> buffer_results(std::vector<PendingPage> pages, std::vector<PendingLink> links,
                                   std::vector<Finding> findings);
  // Writes out the buffer, and the frontier rows and URLs waiting in memory,
  // when anything is pending.
  StoreResult<void> flush_pending();
  // Writes out whatever is buffered; the caller holds the writer lock.
  StoreResult<void> flush(WriterLock& writer);
  std::size_t buffered_pages() const;

  // The monotonic clock of the buffer's age rule; steady_clock unless a test
  // sets another.
  using BufferClock = std::function<std::chrono::steady_clock::time_point()>;
  void set_buffer_clock(BufferClock clock);

  // --- Counters ------------------------------------------------------------

  std::uint64_t page_count() const { return page_count_.load(std::memory_order_acquire); }
  // Every write is made on the writer connection under the writer lock, so
  // the connection's count of changed rows at each release tells them.
  ContentVersion content_version() const { return {serial_, writes_.load(std::memory_order_acquire)}; }
  std::int64_t queued_count() const { return queued_count_.load(std::memory_order_acquire); }
  std::int64_t in_flight_count() const { return in_flight_count_.load(std::memory_order_acquire); }

  // --- Frontier and sitemap URLs ---------------------------------------------
  //
  // The frontier's working set lives in memory (UrlIndex, loaded at the first
  // use): enqueue, claim, mark_done and the known-URL test take only the
  // index lock, never the writer lock, and never wait for a commit. New rows,
  // new URLs and rows marked done reach the file with the next flush, in the
  // same transaction as the pages handed in before them, so a page on disk
  // always has the rows of the URLs it discovered. A claim is not written: a
  // process killed with rows in flight leaves them queued in the file.

  // Adds rows in state queued; a URL with a frontier row or a page keeps what
  // it has. Gives the number of rows added.
  StoreResult<std::uint64_t> enqueue(std::span<const FrontierEntry> entries);
  // Up to `n` queued rows, by depth then URL id, now in flight.
  StoreResult<std::vector<FrontierEntry>> claim_frontier(std::uint64_t n);
  StoreResult<void> mark_done(std::span<const std::string> urls);
  // Writes out the buffer, then settles rows left in flight: done when their
  // page exists, else queued.
  StoreResult<void> reset_in_flight();
  // A URL with a frontier row (written or waiting for the flush) or a
  // written page.
  StoreResult<bool> is_known_url(std::string_view url);
  // Loads the in-memory index now rather than at its first use.
  StoreResult<void> load_frontier() { return ensure_index(); }
  StoreResult<void> store_sitemap_urls(std::span<const SitemapUrl> urls);
  static StoreResult<void> insert_sitemap_urls(sqlite::Connection& connection,
                                               std::span<const SitemapUrl> urls);

  // --- Stored page records ------------------------------------------------

  // Reads see buffered writes: each flushes first. Records come with the
  // site values of their pages rows laid over them (store/site_values.h).
  StoreResult<std::optional<core::PageRecord>> page_record(std::string_view url);
  // Every record in URL-id order; the visitor returns false to stop.
  StoreResult<void> all_page_records(const std::function<bool(core::PageRecord)>& visitor);
  // The same records in URL byte order, read one at a time.
  StoreResult<void> all_page_records_by_url(const std::function<bool(core::PageRecord)>& visitor);
  // The same records still encoded (decode_page_record reads one), handed
  // over for readers that decode on several threads.
  StoreResult<void> all_page_blobs(const std::function<bool(StoredPage page)>& visitor);
  using StoredHtml = store::StoredHtml;
  StoreResult<std::optional<StoredHtml>> page_html(std::string_view url);

  // A stored value that does not read (store/damaged_records.h): named
  // once in a warning and kept in the list; `url` is looked up from the id
  // when empty. The walks pass it over; page_record and page_html answer
  // it as none.
  void report_damaged(DamagedRecord value);
  void report_damaged_record(std::int64_t id, std::string url, const core::CoreError& error);
  std::vector<DamagedRecord> damaged_records() const;
  // The damaged record of `url`, when one was reported.
  std::optional<DamagedRecord> damaged_record_of(std::string_view url) const;
  // all_page_blobs with each page's stored HTML beside its record, still
  // encoded (decode_stored_html reads it), none when none was stored.
  StoreResult<void> all_page_blobs_with_html(
      const std::function<bool(StoredPage page, std::optional<EncodedHtml> html)>& visitor);

  // --- Reads and writes of the post-crawl analysis ----------------------------

  // Every page in URL-id order with its URL, the site values its row holds
  // and the summary stored with it; a page without a summary comes with its
  // decoded record instead.
  StoreResult<void> all_page_summaries(const std::function<bool(StoredSummary&)>& visitor);
  // Every URL of the file with its id, in id order.
  StoreResult<void> all_urls(const std::function<bool(std::int64_t id, std::string_view url)>& visitor);
  // Every link as URL ids, in storage order.
  StoreResult<void> all_link_ids(const std::function<bool(const LinkIds&)>& visitor);
  StoreResult<void> all_link_anchors(core::LinkKind kind, const std::function<bool(const LinkAnchor&)>& visitor);
  // New site values for the pages rows of these ids, in one transaction; a
  // file without the analysis tables gains them first.
  StoreResult<void> update_site_values(std::span<const std::pair<std::int64_t, SiteValues>> rows);
  // The same with the rows handed over slice by slice by `next` (false: no
  // more), all in one transaction.
  StoreResult<void> update_site_values_in_slices(
      const std::function<bool(std::vector<std::pair<std::int64_t, SiteValues>>&)>& next);

  // --- Accepted findings ---------------------------------------------------

  StoreResult<std::vector<AcceptedFinding>> accepted_findings();

  // --- Sort indexes and the end of a crawl ----------------------------------

  // The caller holds the writer lock; `column` is a PAGE_COLUMNS name.
  StoreResult<void> ensure_sort_index(sqlite::Connection& connection, std::string_view column);
  std::set<std::string> sort_indexes() const;
  // SQLite's statistics, then the WAL checkpointed to zero as fold_log does
  // (the sort indexes are made by the first sort on their column).
  StoreResult<void> optimize();
  // Writes out the buffer, then folds the write-ahead log into the file and
  // empties it, so that the file alone holds every committed write (what a
  // crawl's end does: a copy of the file is the finished crawl). A read
  // under way keeps part of the log in use: then it is done again when the
  // last read connection is given back. True when done now.
  StoreResult<bool> fold_log();

  // The indexes that only reads use (kDeferredIndexes): a crawl drops them
  // before it writes and builds them with build_deferred_indexes after its
  // last write; a file a crawl left without them (killed on the way) gets
  // them back when it is opened.
  StoreResult<void> defer_indexes();
  // `mask` picks the entries of kDeferredIndexes built now; a crawl whose
  // analysis follows leaves the findings' URL index to after the analysis's
  // last findings write, which then inserts into a table without it.
  StoreResult<void> build_deferred_indexes(unsigned mask = kAllDeferredIndexes);
  // The mask of kDeferredIndexes entries the file lacks now.
  unsigned missing_indexes() const { return indexes_missing_.load(std::memory_order_acquire); }

 private:
  struct Token {};

 public:
  CrawlFile(Token, std::filesystem::path path, std::unique_ptr<sqlite::Connection> writer,
            core::CrawlConfig config);

 private:
  static StoreResult<core::CrawlConfig> settle_connection(sqlite::Connection& db, bool writable);
  static StoreResult<std::shared_ptr<CrawlFile>> counts(bool writable, std::filesystem::path path,
                                                        std::unique_ptr<sqlite::Connection> writer,
                                                        core::CrawlConfig config);
  struct ResolvedBatch;

  // Flush rule, with the buffer lock held.
  bool flush_due(const WriteBuffer& buffer) const;
  // For a write whose rule fired: flushes unless another write flushed first.
  StoreResult<void> flush_if_still_due();
  std::chrono::steady_clock::time_point buffer_now() const;
  StoreResult<void> write_batch(sqlite::Connection& connection, const WriteBuffer& batch,
                                const ResolvedBatch& resolved, std::uint64_t& new_pages);
  void give_back(std::unique_ptr<sqlite::Connection> connection);
  // The fold of the log owed since a read kept it from finishing, on a
  // connection of its own (the writer lock may be its caller's).
  void fold_if_owed();
  // Outside a run, with changes not yet folded (or, `closing`, a fold owed)
  // and nothing buffered: the log folded without a wait. Under the writer
  // lock.
  void fold_unfolded(sqlite::Connection& writer, bool closing);
  // The rows of `sql` (id, record blob, then the site values when `site`)
  // as stored pages; a row whose record is no blob is named and passed over.
  StoreResult<void> walk_page_blobs(const std::string& sql, bool site,
                                    const std::function<bool(StoredPage page)>& visitor);

  // The writer lock for the store's own writes, which keep the index in step
  // themselves.
  StoreResult<WriterLock> lock_writer_internal();
  // Adds the analysis tables to a file made without them; under the writer lock.
  StoreResult<void> ensure_analysis_tables(sqlite::Connection& writer);
  // Builds the deferred indexes in `mask` that are missing; under the writer lock.
  StoreResult<void> build_indexes(sqlite::Connection& writer, unsigned mask);
  // Loads the index on its first use; takes the writer lock when it must.
  StoreResult<void> ensure_index();
  StoreResult<void> load_index(sqlite::Connection& connection);
  // A second read-write connection by the file's name, read once: null
  // unless the file and the log under its name are this file's own.
  std::unique_ptr<sqlite::Connection> open_own_connection() const;
  // The connection the log is written back through off the writer's thread.
  std::unique_ptr<sqlite::Connection> open_for_checkpoints() const;
  // After each commit of the writer (`frames`: the log's length after it): a
  // log started again is recorded with the state of the file it starts on
  // (store/wal_continuity.h).
  void note_commit(int frames);
  // For a lock from lock_writer(): URLs waiting in the index are written.
  StoreResult<void> write_pending_urls(sqlite::Connection& connection);
  // At the release of such a lock: URLs its holder added join the index.
  void adopt_new_urls(sqlite::Connection& connection);
  bool index_has_pending() const;
  void publish_index_counts();

  const std::filesystem::path path_;

  mutable std::mutex writer_mutex_;
  // Declared before the writer, which its hook points into, so it goes after.
  std::unique_ptr<WalCheckpointer> checkpointer_;
  // Records the state of the file each log of the writer's starts on.
  std::unique_ptr<LogBaseWatch> log_watch_;
  std::unique_ptr<sqlite::Connection> writer_;  // null once closed

  mutable std::mutex buffer_mutex_;
  std::atomic<int> flushes_running_{0};  // batches taken from buffer_, not yet committed
  WriteBuffer buffer_;
  BufferClock buffer_clock_;  // set before use, read under buffer_mutex_

  // Lock order: writer, then id gate, then index; enqueue takes the gate
  // (shared) and then the index, never the writer lock once loaded.
  mutable std::mutex index_mutex_;
  UrlIndex index_;
  std::atomic<bool> index_loaded_{false};
  std::atomic<bool> index_broken_{false};
  std::shared_mutex id_gate_;

  mutable std::mutex pool_mutex_;
  std::vector<std::unique_ptr<sqlite::Connection>> read_pool_;
  std::atomic<int> readers_out_{0};  // read connections handed out, not given back
  std::atomic<bool> fold_owed_{false};
  std::atomic<bool> in_run_{false};  // the state written last is running or analysing
  std::uint64_t folded_changes_ = 0;  // the writer's count of changes at its last fold; under the writer lock

  bool read_only_ = false;
  bool immutable_ = false;  // its connections are immutable ones
  std::optional<FileIdentity> identity_;  // of the file path_ named when it was opened
  std::optional<std::string> uid_;        // set before the file is handed out, never changed
  sqlite::Links links_ = sqlite::Links::follow;  // refuse: path_ is the file's own name
  LogIdentity log_identity_;              // of its -wal and -shm, for a file opened for writing
  FileWhereabouts closed_whereabouts_;    // as close() found it; written before closed_
  mutable std::mutex config_mutex_;
  std::shared_ptr<const core::CrawlConfig> config_;

  mutable std::mutex sort_mutex_;
  std::set<std::string> sort_indexes_;

  mutable std::mutex damaged_mutex_;
  std::vector<DamagedRecord> damaged_;

  const std::uint64_t flush_threshold_ = kFlushThreshold;
  // Read without a lock by other threads, so atomic; written under the writer lock.
  std::atomic<std::uint64_t> page_count_{0};
  std::atomic<std::int64_t> queued_count_{0};
  std::atomic<std::int64_t> in_flight_count_{0};
  std::atomic<bool> store_html_{false};
  std::atomic<bool> analysis_tables_{true};
  bool outlinks_counted_ = false;  // set when opened, never changed
  bool external_counted_ = false;  // the same
  // The mask of kDeferredIndexes entries missing from the file.
  std::atomic<unsigned> indexes_missing_{0};
  std::atomic<bool> closed_{false};
  // Unique among the files this process opens, so no two share a version.
  const std::uint64_t serial_ = next_serial();
  std::atomic<std::uint64_t> writes_{0};
  static std::uint64_t next_serial();
};

// A copy of a crawl file that is complete on its own: SQLite's online backup
// reads one consistent snapshot (committed pages still in the -wal file
// included), and the copy is closed without a -wal of its own. A new copy
// gets the source's permission bits; an existing one is replaced.
StoreResult<void> copy_crawl_file(const std::filesystem::path& source, const std::filesystem::path& target);
// The same snapshot of any SQLite file beside a crawl (its plug-in data
// store), without the crawl file's version check.
StoreResult<void> copy_database_file(const std::filesystem::path& source, const std::filesystem::path& target);

// Removes the crawl file, then its -wal and -shm files, and what was set
// aside beside it (store/side_files.h set_aside_files_of); a missing one is
// skipped.
StoreResult<void> delete_crawl_file(const std::filesystem::path& path);

struct CrawlPeek {
  core::CrawlConfig config;
  std::uint64_t page_count = 0;
  std::vector<AcceptedFinding> accepted;
  std::optional<std::string> secrets_ref;
};
// Configuration, page count and accepted findings of a closed crawl file.
// With `expected`, `path` is that file's own name: no link is followed, and
// another file found there is refused (io replaced_at_open_message).
StoreResult<CrawlPeek> peek_crawl_file(const std::filesystem::path& path,
                                       const std::optional<FileIdentity>& expected = std::nullopt);

}  // namespace quarnel::store
