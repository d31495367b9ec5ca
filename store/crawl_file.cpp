#include "store/crawl_file.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <spdlog/spdlog.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/config/redact.h"
#include "core/fs/link_target.h"
#include "core/fs/unique_fd.h"
#include "store/crawl_file_proof.h"
#include "store/crawl_file_testing.h"
#include "store/crawl_uid.h"
#include "store/kept_descriptors.h"
#include "store/reading_connection.h"
#include "store/run_lock.h"
#include "store/schema.h"
#include "store/side_files.h"

namespace quarnel::store {

namespace fs = std::filesystem;

namespace {

constexpr int kOpenBusyMs = 5000;
constexpr int kBusyMs = 30000;
// How long a fold of the log waits for reads under way before it is left to
// the last of them.
constexpr int kFoldBusyMs = 200;
// Present ("1") in a file whose pages have their outlinks counted as they
// are stored.
constexpr std::string_view kMetaOutlinksCounted = "outlinks_counted";
constexpr std::string_view kMetaExternalCounted = "external_outlinks_counted";

// The moment between the checks of a name and an opening by it, for tests.
std::atomic<bool> before_open_set{false};
std::mutex& before_open_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::function<void(const fs::path&)>& before_open_hook() {
  static auto* hook = new std::function<void(const fs::path&)>();
  return *hook;
}

void before_open(const fs::path& path) {
  if (!before_open_set.load(std::memory_order_relaxed)) return;
  std::function<void(const fs::path&)> hook;
  {
    std::lock_guard lock(before_open_mutex());
    hook = before_open_hook();
  }
  if (hook) hook(path);
}

bool writes(sqlite::OpenMode mode) {
  return mode == sqlite::OpenMode::read_write || mode == sqlite::OpenMode::read_write_create;
}

// A connection by name, which never applies another file's log to the file
// there (store/side_files.h): a writer is refused, a reader reads the file
// alone. With `expected`, the name is that file's own: no link is followed.
StoreResult<std::unique_ptr<sqlite::Connection>> open_connection(
    const fs::path& path, sqlite::OpenMode mode, const std::optional<FileIdentity>& expected = std::nullopt) {
  if (mode != sqlite::OpenMode::read_only_immutable && log_belongs_elsewhere(path, expected)) {
    if (writes(mode)) return core::fail(StoreError::storage(foreign_log_message(path)));
    mode = sqlite::OpenMode::read_only_immutable;
  }
  before_open(path);
  auto connection = sqlite::Connection::open(path.string(), mode, kOpenBusyMs,
                                             expected ? sqlite::Links::refuse : sqlite::Links::follow);
  if (!connection) return core::fail(storage_error(connection.error()));
  return std::move(*connection);
}

// The refusal of an opening of the file `expected` by its name: a name that
// holds another file now (renamed over it, a link put there) says so,
// whatever step found it out; anything else is `error` as it is.
StoreError as_opened(const fs::path& path, const std::optional<FileIdentity>& expected, StoreError error) {
  if (!expected || regular_file_at(path) == expected) return error;
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec))) return error;
  return StoreError::io(replaced_at_open_message(path));
}

StoreResult<core::CrawlConfig> read_config_meta(sqlite::Connection& connection) {
  auto text = get_meta(connection, "config");
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return core::fail(StoreError::storage(std::string(kNoConfig)));
  auto config = core::read_crawl_config(**text);
  if (!config) return core::fail(storage_error(config.error()));
  return std::move(*config);
}

// A path that names a regular file which says it is a crawl file; with
// `expected`, that file, held by its own name.
StoreResult<void> existing_crawl_file(const fs::path& path, const std::optional<FileIdentity>& expected) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (ec || !fs::is_regular_file(status) || (expected && regular_file_at(path) != expected)) {
    return core::fail(as_opened(path, expected, StoreError::storage(does_not_exist_message(path.string()))));
  }
  if (auto proved = prove_crawl_file(path, expected); !proved) {
    return core::fail(as_opened(path, expected, std::move(proved).error()));
  }
  return {};
}

}  // namespace

void set_before_open_hook(std::function<void(const fs::path&)> hook) {
  std::lock_guard lock(before_open_mutex());
  before_open_set.store(static_cast<bool>(hook), std::memory_order_relaxed);
  before_open_hook() = std::move(hook);
}

// The first connection of an opening: its settings, the file's version,
// and the configuration it holds.
StoreResult<core::CrawlConfig> CrawlFile::settle_connection(sqlite::Connection& db, bool writable) {
  QUARNEL_TRY_STORE(db.set_busy_timeout(kBusyMs));
  if (auto r = check_version(db); !r) return core::fail(std::move(r).error());
  if (auto r = apply_pragmas(db, writable); !r) return core::fail(std::move(r).error());
  return read_config_meta(db);
}

CrawlFile::CrawlFile(Token, fs::path path, std::unique_ptr<sqlite::Connection> writer,
                     core::CrawlConfig config)
    : path_(std::move(path)),
      checkpointer_(std::make_unique<WalCheckpointer>([this] { return open_for_checkpoints(); })),
      writer_(std::move(writer)),
      config_(std::make_shared<const core::CrawlConfig>(std::move(config))) {
  store_html_.store(config_->store_html);
}

StoreResult<std::shared_ptr<CrawlFile>> CrawlFile::create(const fs::path& path,
                                                          const core::CrawlConfig& config) {
  std::error_code ec;
  const auto status = fs::status(path, ec);
  if (!ec && fs::exists(status)) {
    const auto size = fs::file_size(path, ec);
    if (!ec && size != 0) {
      return core::fail(StoreError::storage(already_exists_message(path.string())));
    }
  }
  // A configuration with no written form is refused before any file exists.
  std::string config_json;
  if (auto written = core::write_crawl_config(core::redact_secrets(config), config_json); !written) {
    return core::fail(StoreError::config("crawl configuration: " + written.error()));
  }
  if (path.has_parent_path() && !path.parent_path().empty()) {
    fs::create_directories(path.parent_path(), ec);
    if (ec) return core::fail(StoreError::io(ec.message(), ec));
  }
  auto connection = open_connection(path, sqlite::OpenMode::read_write_create);
  if (!connection) return core::fail(std::move(connection).error());
  sqlite::Connection& db = **connection;
  if (auto r = apply_pragmas(db, true); !r) return core::fail(std::move(r).error());
  if (auto r = create_schema(db); !r) return core::fail(std::move(r).error());
  if (auto r = put_meta(db, "config", config_json); !r) return core::fail(std::move(r).error());
  if (auto r = put_meta(db, "created_at", rfc3339_now()); !r) {
    return core::fail(std::move(r).error());
  }
  if (auto r = put_meta(db, "state", "idle"); !r) return core::fail(std::move(r).error());
  if (auto r = put_meta(db, "page_count", "0"); !r) return core::fail(std::move(r).error());
  if (auto r = put_meta(db, kMetaOutlinksCounted, "1"); !r) return core::fail(std::move(r).error());
  if (auto r = put_meta(db, kMetaExternalCounted, "1"); !r) return core::fail(std::move(r).error());
  if (auto r = put_meta(db, kMetaUid, new_crawl_uid()); !r) return core::fail(std::move(r).error());
  // Into the main file at once: the file's id and its identification must
  // read there without the log, which holds everything a run killed early
  // wrote (store/crawl_uid.h).
  QUARNEL_TRY_STORE(db.exec("PRAGMA wal_checkpoint(TRUNCATE)"));
  return counts(true, path, std::move(*connection), core::clone(config));
}

StoreResult<std::shared_ptr<CrawlFile>> CrawlFile::open(const fs::path& path,
                                                        const std::optional<FileIdentity>& expected) {
  QUARNEL_TRY_STORE(existing_crawl_file(path, expected));
  auto connection = open_connection(path, sqlite::OpenMode::read_write, expected);
  if (!connection) return core::fail(as_opened(path, expected, std::move(connection).error()));
  // Before anything is read or written: another file's data must not pass
  // for the one that was checked.
  if (expected && !opened_file_is(**connection, path, *expected)) {
    return core::fail(StoreError::io(replaced_at_open_message(path)));
  }
  auto config = settle_connection(**connection, true);
  if (!config) return core::fail(std::move(config).error());
  auto file = counts(true, path, std::move(*connection), std::move(*config));
  if (!file) return file;
  if (expected) (*file)->links_ = sqlite::Links::refuse;
  // A crawl killed before it built the indexes it deferred; a crawl that
  // another process runs builds them itself when its pages are in.
  if (!run_lock_holder(path, expected)) {
    if (auto built = (*file)->build_deferred_indexes(); !built) return core::fail(std::move(built).error());
    {
      auto writer = (*file)->lock_writer_internal();
      if (!writer) return core::fail(std::move(writer).error());
      // A file made before the error pages had their index gains it.
      if (auto built = create_error_pages_index(writer->connection()); !built) return core::fail(std::move(built).error());
      // Best left for a later open when it cannot be done now (a full
      // disk): the file reads the same either way.
      if (auto moved = give_meta_rowids(writer->connection()); !moved) {
        spdlog::debug("crawl file {}: meta kept without rowids: {}", path.string(), moved.error().to_string());
      }
      // One made before crawls had an id gains one.
      if (!(*file)->uid_) {
        std::string uid = new_crawl_uid();
        if (auto put = put_meta(writer->connection(), kMetaUid, uid); !put) return core::fail(std::move(put).error());
        (*file)->uid_ = std::move(uid);
      }
    }
    // What an earlier run or reader left in the log (a run killed, ended
    // while another program read the file) is folded now, the id with it,
    // so that the file alone is the crawl: whoever opens it for writing
    // owes it that.
    if (auto folded = (*file)->fold_log(); !folded) {
      spdlog::debug("crawl file {}: log not folded at open: {}", path.string(), folded.error().to_string());
    }
  }
  return file;
}

StoreResult<void> CrawlFile::apply_pragmas(sqlite::Connection& connection, bool writable) {
  QUARNEL_TRY_STORE(connection.set_busy_timeout(kBusyMs));
  if (writable) {
    {
      // Its one row, the journal mode now in force, is read and not compared.
      auto mode = connection.prepare("PRAGMA journal_mode=WAL");
      if (!mode) return core::fail(storage_error(mode.error()));
      QUARNEL_TRY_STORE((*mode)->run());
    }
    QUARNEL_TRY_STORE(connection.exec("PRAGMA synchronous=NORMAL"));
    // The mark at which a crawl's writer asks for its log to be written back.
    QUARNEL_TRY_STORE(connection.exec("PRAGMA wal_autocheckpoint=" + std::to_string(WalCheckpointer::kAskAt)));
    QUARNEL_TRY_STORE(connection.exec("PRAGMA cache_size=-65536"));
  } else {
    QUARNEL_TRY_STORE(connection.exec("PRAGMA cache_size=-32768"));
    QUARNEL_TRY_STORE(connection.exec("PRAGMA query_only=1"));
  }
  QUARNEL_TRY_STORE(connection.exec("PRAGMA temp_store=MEMORY"));
  // Set again through the pragma too, so a reader of the connection's
  // settings sees it; the C-level switch is made at open.
  QUARNEL_TRY_STORE(connection.exec("PRAGMA trusted_schema=OFF"));
  return register_sql_functions(connection);
}

StoreResult<void> CrawlFile::check_version(sqlite::Connection& connection) {
  auto application_id = connection.query_int64("PRAGMA application_id");
  if (!application_id) return core::fail(storage_error(application_id.error()));
  auto user_version = connection.query_int64("PRAGMA user_version");
  if (!user_version) return core::fail(storage_error(user_version.error()));
  if (*application_id != kApplicationId) {
    return core::fail(StoreError::storage(std::string(kNotACrawlFile)));
  }
  if (*user_version != kSchemaVersion) {
    return core::fail(StoreError::storage(unsupported_version_message(*user_version)));
  }
  return {};
}

StoreResult<void> CrawlFile::ensure_analysis_tables(sqlite::Connection& writer) {
  if (analysis_tables_.load(std::memory_order_acquire)) return {};
  if (auto r = create_analysis_tables(writer); !r) return r;
  analysis_tables_.store(true, std::memory_order_release);
  return {};
}

StoreResult<std::shared_ptr<CrawlFile>> CrawlFile::open_read_only(const fs::path& path,
                                                                  const std::optional<FileIdentity>& expected) {
  QUARNEL_TRY_STORE(existing_crawl_file(path, expected));
  before_open(path);
  auto opened = open_reading_connection(path, true, kOpenBusyMs, expected);
  if (!opened) return core::fail(as_opened(path, expected, std::move(opened).error()));
  auto config = settle_connection(*opened->connection, false);
  if (!config) return core::fail(std::move(config).error());
  const bool immutable = opened->immutable;
  auto file = counts(false, path, std::move(opened->connection), std::move(*config));
  if (!file) return file;
  (*file)->read_only_ = true;
  (*file)->immutable_ = immutable;
  if (expected) (*file)->links_ = sqlite::Links::refuse;
  return file;
}

StoreResult<std::shared_ptr<CrawlFile>> CrawlFile::counts(bool writable, fs::path path,
                                                          std::unique_ptr<sqlite::Connection> writer,
                                                          core::CrawlConfig config) {
  sqlite::Connection& db = *writer;
  // What was opened, by its descriptor: the name may have passed to another
  // file since.
  const std::optional<FileIdentity> opened = db.opened_file() ? db.opened_file() : file_identity(path);
  if (writable) {
    if (auto r = create_accepted_tables(db); !r) return core::fail(std::move(r).error());
    if (auto r = create_frontier_redirects_table(db); !r) return core::fail(std::move(r).error());
  }
  auto pages = db.query_int64("SELECT COUNT(*) FROM pages");
  if (!pages) return core::fail(storage_error(pages.error()));
  std::int64_t queued = 0;
  std::int64_t in_flight = 0;
  {
    auto states = db.prepare("SELECT state, COUNT(*) FROM frontier GROUP BY state");
    if (!states) return core::fail(storage_error(states.error()));
    for (;;) {
      auto row = (*states)->step();
      if (!row) return core::fail(storage_error(row.error()));
      if (!*row) break;
      const std::int64_t state = (*states)->column_int64(0);
      if (state == 0) queued = (*states)->column_int64(1);
      if (state == 1) in_flight = (*states)->column_int64(1);
    }
  }
  auto sort = load_sort_indexes(db);
  if (!sort) return core::fail(std::move(sort).error());
  auto analysis = has_analysis_tables(db);
  if (!analysis) return core::fail(std::move(analysis).error());
  auto missing = missing_deferred_indexes(db);
  if (!missing) return core::fail(std::move(missing).error());
  auto outlinks_counted = get_meta(db, kMetaOutlinksCounted);
  if (!outlinks_counted) return core::fail(std::move(outlinks_counted).error());
  auto external_counted = get_meta(db, kMetaExternalCounted);
  if (!external_counted) return core::fail(std::move(external_counted).error());
  auto uid = get_meta(db, kMetaUid);
  if (!uid) return core::fail(std::move(uid).error());
  auto file = std::make_shared<CrawlFile>(Token{}, std::move(path), std::move(writer),
                                          std::move(config));
  file->outlinks_counted_ = *outlinks_counted == std::optional<std::string>("1");
  file->external_counted_ = *external_counted == std::optional<std::string>("1");
  file->identity_ = opened;
  if (*uid && is_crawl_uid(**uid)) file->uid_ = std::move(**uid);
  // Opened by now: the first read made them.
  if (writable) {
    file->log_identity_ = log_identity(file->path_);
    // From the first commit on, whatever the writer writes: a log that a
    // kill leaves must say which state of the file it continues.
    file->log_watch_ = std::make_unique<LogBaseWatch>(file->path_);
    CrawlFile* raw = file.get();
    file->checkpointer_->set_commit_listener([raw](int frames) { raw->note_commit(frames); });
    file->checkpointer_->attach(*file->writer_);
    file->note_commit(-1);
  }
  file->page_count_.store(static_cast<std::uint64_t>(*pages));
  file->queued_count_.store(queued);
  file->in_flight_count_.store(in_flight);
  file->sort_indexes_ = std::move(*sort);
  file->analysis_tables_.store(*analysis);
  file->indexes_missing_.store(*missing);
  return file;
}

CrawlFile::~CrawlFile() {
  if (is_closed()) return;
  // A close() that was never called: the last chance to write the buffer.
  if (auto r = close(); !r) {
    spdlog::error("flush on drop failed: {}", r.error().to_string());
  }
}

FileWhereabouts CrawlFile::whereabouts() const {
  // Once closed, its descriptors are gone: what its close saw.
  if (is_closed()) return closed_whereabouts_;
  if (!identity_) return {};
  return file_whereabouts(path_, *identity_);
}

StoreResult<void> CrawlFile::check_path() const {
  const FileWhereabouts where = whereabouts();
  if (where.fate == FileFate::named) return {};
  return core::fail(StoreError::io(lost_crawl_file_message(path_, where)));
}

StoreResult<void> CrawlFile::close() {
  std::unique_lock lock(writer_mutex_);
  if (!writer_) return {};
  WriterLock writer(*this, std::move(lock), *writer_);
  // Its connection goes first: the writer's close is then the file's last,
  // and its checkpoints below find the log to themselves.
  checkpointer_->stop();
  // A file only read holds nothing to write: its URL index was never loaded
  // and no page is buffered, so loading the index only to flush nothing and
  // drop it would make closing a large crawl take seconds.
  bool nothing_to_write = false;
  if (!index_loaded_.load(std::memory_order_acquire)) {
    std::lock_guard buffered(buffer_mutex_);
    nothing_to_write = buffer_.empty();
  }
  if (!nothing_to_write) {
    if (auto r = flush(writer); !r) return r;
  }
  // Seen while its connections still hold the file.
  const FileWhereabouts where = whereabouts();
  closed_whereabouts_ = where;
  closed_.store(true, std::memory_order_release);
  {
    std::lock_guard pool(pool_mutex_);
    read_pool_.clear();
  }
  {
    std::lock_guard index(index_mutex_);
    index_.clear();
  }
  // SQLite's close leaves the -wal file of a file it finds moved or
  // replaced, and writes none of it into the file: its last writes go into
  // the file it holds now, so that the file is whole wherever it went.
  const bool lives_on = (where.fate == FileFate::moved || where.fate == FileFate::replaced) && !where.unlinked;
  if (!read_only_ && lives_on) {
    if (auto r = writer.connection().exec("PRAGMA wal_checkpoint(TRUNCATE)"); !r) {
      spdlog::warn("crawl file {} moved away or replaced: its log was not written into it: {}", path_.string(),
                   r.error().message);
    }
  }
  // A read still under way keeps SQLite's last close from folding the log
  // into the file: the last of them to be given back does it.
  if (!read_only_ && where.fate == FileFate::named && readers_out_.load(std::memory_order_acquire) > 0) {
    fold_owed_.store(true, std::memory_order_release);
  }
  if (where.fate == FileFate::named) {
    if (read_only_) {
      if (!immutable_) fold_before_letting_go(writer.connection(), path_, path_);
    } else {
      // SQLite's close folds the log only as the last connection of all:
      // beside another program's it is done here, when nothing runs.
      fold_unfolded(writer.connection(), true);
    }
  }
  writer_.reset();
  // Its log stays under no name that is not its own: a name that names
  // nothing now, or another file, which would read it as its own.
  if (where.fate != FileFate::named) remove_own_log(path_, log_identity_);
  // SQLite's connections are closed: the descriptors kept on the file, its
  // log and its index for lock tests go now, not at some later test (the
  // deleted log's space with them), so a long-lived program holds none for
  // the crawls it has closed.
  std::vector<std::pair<dev_t, ino_t>> own;
  for (const auto& identity : {identity_, log_identity_.wal, log_identity_.shm}) {
    if (identity) own.emplace_back(identity->dev, identity->ino);
  }
  kept::let_go_of({path_, side_file(path_, "-wal"), side_file(path_, "-shm")}, own);
  return {};
}

// --- Read pool --------------------------------------------------------------

CrawlFile::PooledConnection::~PooledConnection() {
  if (file_ && connection_) file_->give_back(std::move(connection_));
}

void CrawlFile::give_back(std::unique_ptr<sqlite::Connection> connection) {
  // Back from a read of the whole file, a connection holds up to its cache
  // size in pages it will not read again soon; idle, each of the pool's
  // would keep that much. Small caches stay warm for the next query.
  int cached = 0;
  int highest = 0;
  if (sqlite3_db_status(connection->handle(), SQLITE_DBSTATUS_CACHE_USED, &cached, &highest, 0) == SQLITE_OK &&
      cached > kIdleCacheBytes) {
    sqlite3_db_release_memory(connection->handle());
  }
  {
    std::lock_guard lock(pool_mutex_);
    if (read_pool_.size() < kMaxIdleReaders && !is_closed()) read_pool_.push_back(std::move(connection));
  }
  connection.reset();  // closed here when the pool did not take it
  if (readers_out_.fetch_sub(1, std::memory_order_acq_rel) == 1 && fold_owed_.load(std::memory_order_acquire)) {
    fold_if_owed();
  }
}

std::unique_ptr<sqlite::Connection> CrawlFile::open_own_connection() const {
  if (!identity_) return nullptr;
  // Unknown (no log beside the file when it was opened): the file alone is checked.
  const auto own_log = [this] { return !log_identity_.wal || log_identity(path_).wal == log_identity_.wal; };
  if (!own_log()) return nullptr;
  before_open(path_);
  auto connection = sqlite::Connection::open(path_.string(), sqlite::OpenMode::read_write, kOpenBusyMs, links_);
  // The name given to another file: its log is not this one's to write back.
  if (!connection || !opened_file_is(**connection, path_, *identity_)) return nullptr;
  // Its first read opens the log by name: another file's log put there
  // meanwhile would be written into this file.
  if (!(*connection)->query_int64("PRAGMA schema_version") || !own_log()) return nullptr;
  return std::move(*connection);
}

void CrawlFile::note_commit(int frames) {
  if (!log_watch_) return;
  // A commit is looked past without a look at the log when it cannot have
  // started it again: in a run, only this process writes the log back (the
  // run lock keeps other programs' folds away), and it counts each time.
  // Outside a run, a reader of another program that lets go may fold it.
  const bool may_have_started = log_watch_->may_have_started(frames, checkpointer_->write_backs());
  if (frames >= 0 && !may_have_started && in_run_.load(std::memory_order_acquire)) return;
  if (!log_watch_->log_started()) return;
  // The log under the name is another's once the name is (a file moved away
  // keeps writing its own log, which stays under the old name).
  if (log_identity_.wal && log_identity(path_).wal != log_identity_.wal) return;
  auto quiet = checkpointer_->hold();
  log_watch_->record(identity_);
}

std::unique_ptr<sqlite::Connection> CrawlFile::open_for_checkpoints() const {
  if (!log_identity_.wal || read_only_ || immutable_) return nullptr;
  return open_own_connection();
}

void CrawlFile::fold_if_owed() {
  if (!identity_ || !fold_owed_.exchange(false, std::memory_order_acq_rel)) return;
  // Another file at the name, or another file's log: not this one's to fold.
  auto connection = open_own_connection();
  if (!connection) return;
  // Tried again at the next read given back rather than waited for here,
  // on a reader's thread.
  (void)connection->set_busy_timeout(0);
  auto quiet = checkpointer_->hold();
  auto busy = connection->query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
  if (!busy || *busy != 0) fold_owed_.store(true, std::memory_order_release);
}

StoreResult<CrawlFile::PooledConnection> CrawlFile::read_connection() {
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  {
    std::lock_guard lock(pool_mutex_);
    if (!read_pool_.empty()) {
      auto connection = std::move(read_pool_.back());
      read_pool_.pop_back();
      readers_out_.fetch_add(1, std::memory_order_acq_rel);
      return PooledConnection(*this, std::move(connection));
    }
  }
  // A new connection goes by name: once the name is another file's, or
  // nobody's, it would read that file, or none, as this one.
  const auto lost = [&]() -> StoreError {
    const FileWhereabouts where = file_whereabouts(path_, *identity_);
    if (where.fate == FileFate::named) return StoreError::io(replaced_at_open_message(path_));
    return StoreError::io(lost_crawl_file_message(path_, where));
  };
  if (identity_ && !names_file(path_, *identity_)) {
    const FileWhereabouts where = file_whereabouts(path_, *identity_);
    if (where.fate != FileFate::named) return core::fail(StoreError::io(lost_crawl_file_message(path_, where)));
  }
  before_open(path_);
  auto connection = sqlite::Connection::open(
      path_.string(), immutable_ ? sqlite::OpenMode::read_only_immutable : sqlite::OpenMode::read_only_no_mutex,
      kOpenBusyMs, links_);
  if (!connection) {
    // A link put at the name is refused by the opening itself.
    if (identity_ && links_ == sqlite::Links::refuse && regular_file_at(path_) != identity_) return core::fail(lost());
    return core::fail(storage_error(connection.error()));
  }
  // What the new connection opened, which the check above cannot promise.
  if (identity_ && !opened_file_is(**connection, path_, *identity_)) return core::fail(lost());
  if (auto r = apply_pragmas(**connection, false); !r) return core::fail(std::move(r).error());
  readers_out_.fetch_add(1, std::memory_order_acq_rel);
  return PooledConnection(*this, std::move(*connection));
}

std::size_t CrawlFile::idle_read_connections() const {
  std::lock_guard lock(pool_mutex_);
  return read_pool_.size();
}

// --- Writer -----------------------------------------------------------------

StoreResult<CrawlFile::WriterLock> CrawlFile::lock_writer_internal() {
  std::unique_lock lock(writer_mutex_);
  if (!writer_) return core::fail(StoreError::storage(std::string(kClosed)));
  return WriterLock(*this, std::move(lock), *writer_);
}

StoreResult<CrawlFile::WriterLock> CrawlFile::lock_writer() {
  auto writer = lock_writer_internal();
  if (!writer) return writer;
  if (index_loaded_.load(std::memory_order_acquire)) {
    // The holder may add URLs through SQL, where a new row takes the largest
    // id plus one: the ids the index handed out must be in the file first,
    // and none may be handed out until the holder is done.
    writer->gate_ = std::unique_lock(id_gate_);
    if (auto written = write_pending_urls(writer->connection()); !written) {
      return core::fail(std::move(written).error());
    }
  }
  return writer;
}

CrawlFile::WriterLock::~WriterLock() {
  if (gate_.owns_lock() && lock_.owns_lock()) file_->adopt_new_urls(*connection_);
  // Taken before the lock goes, after anything the holder committed. Every
  // write is made on this connection, so its count of changed rows moves
  // with every change of content (a rolled-back one moves it too, which
  // costs only a needless reread), and a lock taken only to find nothing to
  // write leaves it.
  // close() drops the connection while it holds the lock.
  if (lock_.owns_lock() && file_->writer_) {
    file_->writes_.store(static_cast<std::uint64_t>(sqlite3_total_changes64(connection_->handle())),
                         std::memory_order_release);
    // A write outside a run is a whole change of its own (a finding
    // accepted, an import, an analysis's end): the file alone holds it
    // when its writer lets go.
    file_->fold_unfolded(*connection_, false);
  }
}

void CrawlFile::fold_unfolded(sqlite::Connection& writer, bool closing) {
  if (read_only_ || in_run_.load(std::memory_order_acquire)) return;
  const auto changes = static_cast<std::uint64_t>(sqlite3_total_changes64(writer.handle()));
  if (changes == folded_changes_ && !(closing && fold_owed_.load(std::memory_order_acquire))) return;
  {
    std::lock_guard buffered(buffer_mutex_);
    if (!buffer_.empty()) return;  // the flush that writes it folds
  }
  // A run, of this process or another, folds at its own end.
  if (run_lock_holder(path_, links_ == sqlite::Links::refuse ? identity_ : std::nullopt)) return;
  // Without waiting: a read under way in another program leaves it to the
  // next change, the close, or whoever next finds the file unheld.
  (void)writer.set_busy_timeout(0);
  (void)mark_written_back(writer, path_);
  auto quiet = checkpointer_->hold();
  auto busy = writer.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
  quiet.unlock();
  (void)writer.set_busy_timeout(kBusyMs);
  if (busy && *busy == 0) {
    folded_changes_ = changes;
    fold_owed_.store(false, std::memory_order_release);
  } else {
    fold_owed_.store(true, std::memory_order_release);
  }
}

std::uint64_t CrawlFile::next_serial() {
  static std::atomic<std::uint64_t> serial{0};
  return serial.fetch_add(1, std::memory_order_relaxed) + 1;
}

StoreResult<void> CrawlFile::ensure_index() {
  if (is_closed()) return core::fail(StoreError::storage(std::string(kClosed)));
  if (index_broken_.load(std::memory_order_acquire)) {
    return core::fail(StoreError::storage("the in-memory URL index is out of step with the file"));
  }
  if (index_loaded_.load(std::memory_order_acquire)) return {};
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  return load_index(writer->connection());
}

StoreResult<void> CrawlFile::load_index(sqlite::Connection& connection) {
  if (index_loaded_.load(std::memory_order_acquire)) return {};
  std::lock_guard lock(index_mutex_);
  if (auto loaded = index_.load(connection); !loaded) {
    index_.clear();
    return loaded;
  }
  publish_index_counts();
  index_loaded_.store(true, std::memory_order_release);
  return {};
}

void CrawlFile::publish_index_counts() {
  queued_count_.store(index_.queued(), std::memory_order_release);
  in_flight_count_.store(index_.in_flight(), std::memory_order_release);
}

bool CrawlFile::index_has_pending() const {
  std::lock_guard lock(index_mutex_);
  return index_.has_pending();
}

StoreResult<void> CrawlFile::write_pending_urls(sqlite::Connection& db) {
  std::vector<UrlIndex::Pending::NewUrl> urls;
  {
    std::lock_guard lock(index_mutex_);
    UrlIndex::Pending taken = index_.take_pending();
    urls = std::move(taken.urls);
    taken.urls.clear();
    index_.restore_pending(std::move(taken));
  }
  if (urls.empty()) return {};
  auto written = [&]() -> StoreResult<void> {
    auto transaction = sqlite::Transaction::begin(db);
    if (!transaction) return core::fail(storage_error(transaction.error()));
    auto insert = db.cached("INSERT INTO urls(id,url) VALUES(?1,?2)");
    if (!insert) return core::fail(storage_error(insert.error()));
    for (const auto& url : urls) {
      QUARNEL_TRY_STORE((*insert)->bind(1, url.id));
      QUARNEL_TRY_STORE((*insert)->bind(2, std::string_view(url.url)));
      QUARNEL_TRY_STORE((*insert)->run());
      (*insert)->reset();
    }
    QUARNEL_TRY_STORE(transaction->commit());
    return {};
  }();
  if (!written) {
    std::lock_guard lock(index_mutex_);
    UrlIndex::Pending back;
    back.urls = std::move(urls);
    index_.restore_pending(std::move(back));
  }
  return written;
}

void CrawlFile::adopt_new_urls(sqlite::Connection& db) {
  std::lock_guard lock(index_mutex_);
  auto rows = db.prepare("SELECT id, url FROM urls WHERE id>=?1 ORDER BY id");
  auto failed = [&](const std::string& message) {
    // The index can no longer tell which ids are free: every later use of the
    // frontier fails instead of writing a URL under another URL's id.
    spdlog::error("crawl file {}: the URL index is out of step: {}", path_.string(), message);
    index_.clear();
    index_broken_.store(true, std::memory_order_release);
  };
  if (!rows) return failed(rows.error().message);
  if (!(*rows)->bind(1, index_.next_id())) return failed("bind");
  for (;;) {
    auto row = (*rows)->step();
    if (!row) return failed(row.error().message);
    if (!*row) break;
    index_.adopt((*rows)->column_int64(0), (*rows)->column_text(1));
  }
}

StoreResult<void> CrawlFile::write_transaction(
    const std::function<StoreResult<void>(sqlite::Connection&)>& body,
    const std::function<void()>& after_commit) {
  auto writer = lock_writer();
  if (!writer) return core::fail(std::move(writer).error());
  if (auto r = flush(*writer); !r) return r;
  sqlite::Connection& db = writer->connection();
  auto transaction = sqlite::Transaction::begin(db);
  if (!transaction) return core::fail(storage_error(transaction.error()));
  if (auto r = body(db); !r) return r;  // the transaction rolls back as it goes
  QUARNEL_TRY_STORE(transaction->commit());
  if (after_commit) after_commit();
  return {};
}

// --- Configuration and meta values ------------------------------------------

core::CrawlConfig CrawlFile::config() const { return core::clone(*shared_config()); }

std::shared_ptr<const core::CrawlConfig> CrawlFile::shared_config() const {
  std::lock_guard lock(config_mutex_);
  return config_;
}

StoreResult<void> CrawlFile::set_config(const core::CrawlConfig& config) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  std::string text;
  if (auto written = core::write_crawl_config(core::redact_secrets(config), text); !written) {
    return core::fail(StoreError::config("crawl configuration: " + written.error()));
  }
  if (auto r = put_meta(writer->connection(), "config", text); !r) return r;
  store_html_.store(config.store_html, std::memory_order_release);
  auto copy = std::make_shared<const core::CrawlConfig>(core::clone(config));
  std::lock_guard lock(config_mutex_);
  config_ = std::move(copy);
  return {};
}

StoreResult<std::uint64_t> CrawlFile::error_page_count() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto count = (*connection)->query_int64(kErrorPagesSql);
  if (!count) return core::fail(storage_error(count.error()));
  return static_cast<std::uint64_t>(std::max<std::int64_t>(*count, 0));
}

StoreResult<std::optional<UtcTime>> CrawlFile::created_at() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, "created_at");
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return std::optional<UtcTime>();
  return parse_rfc3339(**text);
}

StoreResult<CrawlState> CrawlFile::state() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, "state");
  if (!text) return core::fail(std::move(text).error());
  return crawl_state_or_idle(*text);
}

StoreResult<CrawlFile::StoredProgress> CrawlFile::stored_progress() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  StoredProgress progress;
  auto pages = get_meta(**connection, "page_count");
  if (!pages) return core::fail(std::move(pages).error());
  if (*pages) progress.pages = parse_decimal_u64(**pages).value_or(0);
  auto pending = (*connection)->query_int64("SELECT COUNT(*) FROM frontier WHERE state IN (0, 1)");
  if (!pending) return core::fail(storage_error(pending.error()));
  progress.pending = static_cast<std::uint64_t>(std::max<std::int64_t>(*pending, 0));
  return progress;
}

StoreResult<void> CrawlFile::write_state_meta(CrawlState state) {
  // Set before the write, whose release then folds the log at a run's end.
  in_run_.store(state == CrawlState::running || state == CrawlState::analysing, std::memory_order_release);
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  if (auto r = flush(*writer); !r) return r;
  // Before the state: a reader never sees a running crawl's figures as done.
  const bool run = state == CrawlState::running || state == CrawlState::analysing;
  if (run) {
    if (auto r = put_meta(writer->connection(), kMetaAnalysis, "pending"); !r) return r;
  }
  if (auto r = put_meta(writer->connection(), "state", state_text(state)); !r) return r;
  if (run) {
    // Into the main file at once, without waiting on a reader: the file
    // alone (copied without its log, or its log set aside after a kill)
    // reads as a run begun and never finished, stopped and resumable with
    // its analysis pending, not as the state before the run.
    sqlite::Connection& db = writer->connection();
    (void)db.set_busy_timeout(0);
    (void)mark_written_back(db, path_);
    auto quiet = checkpointer_->hold();
    (void)db.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
    quiet.unlock();
    (void)db.set_busy_timeout(kBusyMs);
  }
  return {};
}

StoreResult<bool> CrawlFile::analysis_done() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto marker = get_meta(**connection, kMetaAnalysis);
  if (!marker) return core::fail(std::move(marker).error());
  auto state = get_meta(**connection, "state");
  if (!state) return core::fail(std::move(state).error());
  return analysis_done_of(*marker, crawl_state_or_idle(*state));
}

StoreResult<LinkFigures> CrawlFile::link_figures() {
  auto done = analysis_done();
  if (!done) return core::fail(std::move(done).error());
  return link_figures_of(*done, outlinks_counted_, external_counted_);
}

StoreResult<void> CrawlFile::set_analysis_done() {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  if (auto r = flush(*writer); !r) return r;
  return put_meta(writer->connection(), kMetaAnalysis, "done");
}

void CrawlFile::restore_config_secrets(const core::CrawlConfig& original) {
  std::lock_guard lock(config_mutex_);
  config_ = std::make_shared<const core::CrawlConfig>(core::restore_secrets(*config_, original));
}

StoreResult<std::optional<std::string>> CrawlFile::secrets_ref() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  return get_meta(**connection, "secrets_ref");
}

StoreResult<void> CrawlFile::set_secrets_ref(std::string_view ref) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  return put_meta(writer->connection(), "secrets_ref", ref);
}

StoreResult<std::optional<std::uint64_t>> CrawlFile::elapsed_secs() {
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  auto text = get_meta(**connection, "elapsed_secs");
  if (!text) return core::fail(std::move(text).error());
  if (!*text) return std::optional<std::uint64_t>();
  return parse_decimal_u64(**text);
}

StoreResult<void> CrawlFile::set_elapsed_secs(std::uint64_t seconds) {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  return put_meta(writer->connection(), "elapsed_secs", std::to_string(seconds));
}

StoreResult<std::vector<AcceptedFinding>> CrawlFile::accepted_findings() {
  if (auto r = flush_pending(); !r) return core::fail(std::move(r).error());
  auto connection = read_connection();
  if (!connection) return core::fail(std::move(connection).error());
  return read_accepted_findings(**connection);
}

// --- Sort indexes and the end of a crawl -------------------------------------

StoreResult<void> CrawlFile::ensure_sort_index(sqlite::Connection& connection,
                                               std::string_view column) {
  if (column == "url" || column == "id") return {};
  {
    std::lock_guard lock(sort_mutex_);
    if (sort_indexes_.contains(std::string(column))) return {};
  }
  // Column names come from the fixed table only, never from outside text.
  if (!resolve_page_column(column) || *resolve_page_column(column) != column) {
    return core::fail(StoreError::storage("no such pages column: " + std::string(column)));
  }
  QUARNEL_TRY_STORE(connection.exec(sort_index_sql(column)));
  std::lock_guard lock(sort_mutex_);
  sort_indexes_.emplace(column);
  return {};
}

std::set<std::string> CrawlFile::sort_indexes() const {
  std::lock_guard lock(sort_mutex_);
  return sort_indexes_;
}

StoreResult<void> CrawlFile::optimize() {
  {
    auto writer = lock_writer_internal();
    if (!writer) return core::fail(std::move(writer).error());
    if (auto r = flush(*writer); !r) return r;
    // The sort indexes are made by the first sort on their column.
    QUARNEL_TRY_STORE(writer->connection().exec("PRAGMA optimize"));
  }
  // The checkpoint as a fold: a read of another program under way is not
  // waited for through the whole busy timeout (the crawl's end would stand
  // still for it); the fold is then owed, and done later.
  auto folded = fold_log();
  if (!folded) return core::fail(std::move(folded).error());
  return {};
}

StoreResult<bool> CrawlFile::fold_log() {
  if (read_only_) return true;  // it writes nothing, so it holds nothing to fold
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  if (auto r = flush(*writer); !r) return core::fail(std::move(r).error());
  // A read under way is not waited for long: the last one given back folds.
  QUARNEL_TRY_STORE(writer->connection().set_busy_timeout(kFoldBusyMs));
  (void)mark_written_back(writer->connection(), path_);
  auto quiet = checkpointer_->hold();
  auto busy = writer->connection().query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
  quiet.unlock();
  QUARNEL_TRY_STORE(writer->connection().set_busy_timeout(kBusyMs));
  if (!busy) return core::fail(storage_error(busy.error()));
  const bool folded = *busy == 0;
  if (folded) folded_changes_ = static_cast<std::uint64_t>(sqlite3_total_changes64(writer->connection().handle()));
  fold_owed_.store(!folded, std::memory_order_release);
  // Given back meanwhile: nobody else would try again.
  if (!folded && readers_out_.load(std::memory_order_acquire) == 0) return false;
  return folded;
}

StoreResult<void> CrawlFile::defer_indexes() {
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  if (auto r = flush(*writer); !r) return r;
  for (std::size_t i = 0; i < std::size(kDeferredIndexes); ++i) {
    QUARNEL_TRY_STORE(writer->connection().exec("DROP INDEX IF EXISTS " + std::string(kDeferredIndexes[i].name)));
    indexes_missing_.fetch_or(1u << i, std::memory_order_acq_rel);
  }
  return {};
}

StoreResult<void> CrawlFile::build_deferred_indexes(unsigned mask) {
  if ((missing_indexes() & mask) == 0) return {};
  auto writer = lock_writer_internal();
  if (!writer) return core::fail(std::move(writer).error());
  if (auto r = flush(*writer); !r) return r;
  return build_indexes(writer->connection(), mask);
}

StoreResult<void> CrawlFile::build_indexes(sqlite::Connection& writer, unsigned mask) {
  for (std::size_t i = 0; i < std::size(kDeferredIndexes); ++i) {
    const unsigned bit = 1u << i;
    if ((mask & bit) == 0 || (missing_indexes() & bit) == 0) continue;
    // The index sorts in a temporary file: in memory the sort of a large
    // crawl's links would hold the whole index at once.
    QUARNEL_TRY_STORE(writer.exec("PRAGMA temp_store=FILE"));
    auto built = writer.exec(std::string(kDeferredIndexes[i].create_sql));
    QUARNEL_TRY_STORE(writer.exec("PRAGMA temp_store=MEMORY"));
    QUARNEL_TRY_STORE(built);
    indexes_missing_.fetch_and(~bit, std::memory_order_acq_rel);
  }
  return {};
}

std::uint64_t CrawlFile::file_size(const fs::path& path) {
  std::error_code ec;
  std::uint64_t total = 0;
  const auto main = fs::file_size(path, ec);
  if (!ec) total += main;
  const auto wal = fs::file_size(fs::path(path.string() + "-wal"), ec);
  if (!ec) total += wal;
  return total;
}

namespace {

StoreError not_a_file(const fs::path& target) {
  return StoreError::io(target.string() + ": not a regular file; no copy was written");
}

StoreResult<void> backup_into(sqlite::Connection& from, const fs::path& source, const fs::path& named) {
  // A copy is a database with side files beside it: it goes to the file a
  // link leads to, and only to a regular file or a free name. A device or
  // a FIFO would be written over (or waited on) and would leave its
  // journal beside it.
  auto resolved = core::fs::link_target(named);
  if (!resolved) return core::fail(StoreError::io(named.string() + ": " + resolved.error().message(), resolved.error()));
  const fs::path& target = *resolved;
  struct stat source_stat {};
  const mode_t mode = ::stat(source.c_str(), &source_stat) == 0 ? (source_stat.st_mode & 07777) : 0600;
  // The empty file comes first so that the copy and its side files never
  // have wider permissions than the source. Not blocking: a FIFO nothing
  // reads is refused below, not waited on.
  const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, mode);
  if (fd < 0) {
    if (errno == ENXIO || errno == ELOOP) return core::fail(not_a_file(named));
    const std::error_code ec(errno, std::generic_category());
    return core::fail(StoreError::io(ec.message(), ec));
  }
  struct stat target_stat {};
  const bool regular = ::fstat(fd, &target_stat) == 0 && S_ISREG(target_stat.st_mode);
  ::close(fd);
  if (!regular) return core::fail(not_a_file(named));
  auto to = open_connection(target, sqlite::OpenMode::read_write);
  if (!to) return core::fail(std::move(to).error());
  sqlite3_backup* backup = sqlite3_backup_init((*to)->handle(), "main", from.handle(), "main");
  if (backup == nullptr) return core::fail(storage_error((*to)->last_error()));
  const int stepped = sqlite3_backup_step(backup, -1);
  const int finished = sqlite3_backup_finish(backup);
  if (stepped != SQLITE_DONE || finished != SQLITE_OK) return core::fail(storage_error((*to)->last_error()));
  // Back in rollback-journal mode the copy needs no side file; closing the
  // last connection leaves none behind.
  if (auto r = (*to)->exec("PRAGMA journal_mode=DELETE"); !r) return core::fail(storage_error(r.error()));
  return {};
}

}  // namespace

StoreResult<void> copy_crawl_file(const fs::path& source, const fs::path& target) {
  auto from = open_connection(source, sqlite::OpenMode::read_only);
  if (!from) return core::fail(std::move(from).error());
  if (auto r = CrawlFile::check_version(**from); !r) return r;
  return backup_into(**from, source, target);
}

StoreResult<void> copy_database_file(const fs::path& source, const fs::path& target) {
  auto from = open_connection(source, sqlite::OpenMode::read_only);
  if (!from) return core::fail(std::move(from).error());
  return backup_into(**from, source, target);
}

StoreResult<void> delete_crawl_file(const fs::path& path) {
  for (const char* suffix : {"", "-wal", "-shm"}) {
    std::error_code ec;
    fs::remove(fs::path(path.string() + suffix), ec);  // false without error when missing
    if (ec) return core::fail(StoreError::io(ec.message(), ec));
  }
  // What was set aside beside it goes with it: kept until the crawl itself goes.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const core::fs::UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir) (void)remove_set_aside_files(dir.get(), path.filename().string());
  return {};
}

StoreResult<CrawlPeek> peek_crawl_file(const fs::path& path, const std::optional<FileIdentity>& expected) {
  // Even a reading connection creates -shm beside a write-ahead-log database.
  if (auto proved = prove_crawl_file(path, expected); !proved) {
    return core::fail(as_opened(path, expected, std::move(proved).error()));
  }
  before_open(path);
  auto connection = open_reading_connection(path, false, kOpenBusyMs, expected);
  if (!connection) return core::fail(as_opened(path, expected, std::move(connection).error()));
  sqlite::Connection& db = *connection->connection;
  if (auto r = CrawlFile::check_version(db); !r) return core::fail(std::move(r).error());
  CrawlPeek peek;
  auto config = read_config_meta(db);
  if (!config) return core::fail(std::move(config).error());
  peek.config = std::move(*config);
  auto count = get_meta(db, "page_count");
  if (!count) return core::fail(std::move(count).error());
  if (*count) peek.page_count = parse_decimal_u64(**count).value_or(0);
  auto ref = get_meta(db, "secrets_ref");
  if (!ref) return core::fail(std::move(ref).error());
  peek.secrets_ref = std::move(*ref);
  auto has_accepted = db.query_int64(
      "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='table' AND name='accepted')");
  if (!has_accepted) return core::fail(storage_error(has_accepted.error()));
  if (*has_accepted) {
    auto accepted = read_accepted_findings(db);
    if (!accepted) return core::fail(std::move(accepted).error());
    peek.accepted = std::move(*accepted);
  }
  if (!connection->immutable) fold_before_letting_go(db, path, path);
  return peek;
}

}  // namespace quarnel::store
