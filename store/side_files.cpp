#include "store/side_files.h"

#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/fs/byte_range.h"
#include "core/fs/record_file.h"
#include "store/crawl_uid.h"
#include "store/kept_descriptors.h"
#include "store/run_lock.h"
#include "store/side_files_testing.h"

namespace quarnel::store {

namespace fs = std::filesystem;

namespace {

// SQLite's lock bytes (os_unix.c): every connection that uses a log holds a
// read lock on the "DMS" byte of its index for as long as it is open, and,
// in write-ahead-log mode, a lock within the database's shared range for as
// long as it is open too.
constexpr off_t kIndexInUseByte = 128;
constexpr off_t kDatabaseLockBytes = off_t{0x40000000};
constexpr off_t kDatabaseLockSpan = 512;

// Whether any process, this one included, holds a lock on a byte of the
// range; none when that cannot be told. The probe is an open-file-description
// lock test: it sees this process's own classic locks too, and takes none.
std::optional<bool> range_locked(const fs::path& path, off_t start, off_t length,
                                 const std::optional<FileIdentity>& expected = std::nullopt) {
  std::optional<bool> locked;
  const int error = kept::with_descriptor(
      path,
      [&](int fd) {
        struct flock probe = core::fs::byte_range(F_WRLCK, start, length);
        if (::fcntl(fd, F_OFD_GETLK, &probe) == 0) locked = probe.l_type != F_UNLCK;
      },
      expected);
  if (error != 0) return std::nullopt;
  return locked;
}

bool holds_frames(const fs::path& wal) {
  std::error_code ec;
  const auto size = fs::file_size(wal, ec);
  return !ec && size > 0;
}

enum class Use { none, with_the_file, without_the_file };

// Whether connections use the log's index, and whether they hold a lock on
// the file `db` names as well (none named: without it).
Use use_of_index(const fs::path& db, const std::optional<FileIdentity>& expected) {
  const fs::path shm = side_file(db, "-shm");
  if (!file_identity(shm) || range_locked(shm, kIndexInUseByte, 1) != std::optional<bool>(true)) return Use::none;
  if (!file_identity(db)) return Use::without_the_file;
  const bool file_locked =
      range_locked(db, kDatabaseLockBytes, kDatabaseLockSpan, expected) != std::optional<bool>(false);
  return file_locked ? Use::with_the_file : Use::without_the_file;
}

constexpr int kLooks = 4;
constexpr auto kBetweenLooks = std::chrono::milliseconds(10);

std::atomic<bool> look_hook_set{false};
std::mutex& look_hook_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::function<void(int)>& look_hook() {
  static auto* hook = new std::function<void(int)>();
  return *hook;
}

void between_looks(int look) {
  if (look_hook_set.load(std::memory_order_relaxed)) {
    std::function<void(int)> hook;
    {
      std::lock_guard lock(look_hook_mutex());
      hook = look_hook();
    }
    if (hook) hook(look);
  }
  std::this_thread::sleep_for(kBetweenLooks);
}

// Another crawl's log, for sure, which nobody uses: kept aside, never
// applied to this file nor lost. True when it is gone from beside `db`.
bool set_aside(const fs::path& db) {
  const fs::path wal = side_file(db, "-wal");
  auto moved = core::fs::move_aside(wal, ".foreign");
  if (!moved) {
    if (moved.error() == std::errc::no_such_file_or_directory) return true;  // another process set it aside
    spdlog::warn("{} is the write-ahead log of another crawl than {}: it is not applied to it, and it could not be "
                 "moved aside: {}",
                 wal.string(), db.string(), moved.error().message());
    return false;
  }
  spdlog::warn("{} was the write-ahead log of another crawl than {}: it is not applied to it and is kept as {}",
               wal.string(), db.string(), moved->string());
  return true;
}

}  // namespace

fs::path side_file(const fs::path& db, const char* suffix) {
  fs::path out = db;
  out += suffix;
  return out;
}

bool log_belongs_elsewhere(const fs::path& db, const std::optional<FileIdentity>& expected) {
  // One look can meet a connection of this file between its two locks (it
  // takes the file's before the index's and lets go of them the other way
  // round): its index lock seen, and its file lock gone a moment later as it
  // closes. A log in use for another file stays in use without a lock here,
  // so it is another's only when a few looks in a row all say so.
  for (int look = 1;; ++look) {
    const Use use = use_of_index(db, expected);
    if (use == Use::with_the_file) return false;
    if (use == Use::none) break;
    if (look == kLooks) return true;
    between_looks(look);
  }
  // Nobody uses the log: a run that ended without closing it (killed, say)
  // left the crawl it was for named in its lock file.
  const fs::path wal = side_file(db, "-wal");
  if (!holds_frames(wal)) return false;
  const RunLockFileNames named = run_lock_file_names(db);
  if (named.uid) {
    if (const std::optional<std::string> mine = main_file_uid(db, expected)) {
      if (*mine == *named.uid) return false;
      return !set_aside(db);
    }
  }
  if (!named.file || named.file == (expected ? expected : file_identity(db))) return false;
  spdlog::warn("{}: its run named another file than {} (one that had its name): it is not applied to it", wal.string(),
               db.string());
  return true;
}

void set_between_log_looks_hook(std::function<void(int look)> hook) {
  std::lock_guard lock(look_hook_mutex());
  look_hook_set.store(static_cast<bool>(hook), std::memory_order_relaxed);
  look_hook() = std::move(hook);
}

std::string foreign_log_message(const fs::path& db) {
  return side_file(db, "-wal").string() + " is the write-ahead log of another file than " + db.string() +
         " (one that had its name): it is not applied to " + db.string();
}

LogIdentity log_identity(const fs::path& db) {
  return LogIdentity{file_identity(side_file(db, "-wal")), file_identity(side_file(db, "-shm"))};
}

void remove_own_log(const fs::path& db, const LogIdentity& mine) {
  remove_if_named(side_file(db, "-wal"), mine.wal);
  remove_if_named(side_file(db, "-shm"), mine.shm);
}

bool log_index_in_use(const fs::path& db) {
  const fs::path shm = side_file(db, "-shm");
  return file_identity(shm) && range_locked(shm, kIndexInUseByte, 1) != std::optional<bool>(false);
}

void fold_unheld_log(const fs::path& db, const fs::path& crawl_file, const std::optional<FileIdentity>& expected) {
  if (!holds_frames(side_file(db, "-wal"))) return;
  const std::optional<FileIdentity> own = expected ? expected : regular_file_at(db);
  if (!own) return;
  if (crawl_file.empty()) {
    if (log_index_in_use(db)) return;
  } else {
    // The crawl's run lock is looked at through the file its name holds
    // itself: a link put there leads to another crawl, never to be opened.
    const std::optional<FileIdentity> crawl = regular_file_at(crawl_file);
    if (!crawl || run_lock_holder(crawl_file, crawl).has_value()) return;
  }
  if (log_belongs_elsewhere(db, own)) return;
  auto connection =
      sqlite::Connection::open(folder_resolved(db).string(), sqlite::OpenMode::read_write, 0, sqlite::Links::refuse);
  if (!connection) return;
  const auto& opened = (*connection)->opened_file();
  if (opened ? *opened != *own : !names_file(db, *own)) return;
  // Closing it, when it is the only connection, also removes the log and
  // its index.
  (void)(*connection)->query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
}

void fold_before_letting_go(sqlite::Connection& reader, const fs::path& db, const fs::path& crawl_file) {
  if (!holds_frames(side_file(db, "-wal"))) return;
  if (!crawl_file.empty()) {
    const std::optional<FileIdentity> crawl = regular_file_at(crawl_file);
    if (!crawl || run_lock_holder(crawl_file, crawl)) return;
  }
  (void)reader.set_busy_timeout(0);
  (void)reader.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace quarnel::store
