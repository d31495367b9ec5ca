#include "store/side_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include <spdlog/spdlog.h>

#include "core/fs/byte_range.h"
#include "core/fs/record_file.h"
#include "store/crawl_uid.h"
#include "store/kept_descriptors.h"
#include "store/run_lock.h"
#include "store/set_aside_notices.h"
#include "store/side_files_testing.h"
#include "store/wal_continuity.h"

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

// A log that is not this file's, for sure, which nobody uses: kept aside,
// never applied to this file nor lost. True when it is gone from beside `db`.
bool set_aside(const fs::path& db, SetAsideKind why) {
  const fs::path wal = side_file(db, "-wal");
  auto moved = core::fs::move_aside(wal, ".foreign");
  if (!moved) {
    if (moved.error() == std::errc::no_such_file_or_directory) return true;  // another process set it aside
    spdlog::warn("{}: it is not applied to {}, and it could not be moved aside: {}", wal.string(), db.string(),
                 moved.error().message());
    return false;
  }
  tell_set_aside(SetAsideNotice{why, wal, db, *moved});
  return true;
}

}  // namespace

fs::path side_file(const fs::path& db, const char* suffix) {
  fs::path out = db;
  out += suffix;
  return out;
}

std::optional<fs::path> crawl_file_of_plugin_store(const fs::path& db) {
  constexpr std::string_view kSuffix = "-plugins.db";
  const std::string name = db.string();
  if (name.size() <= kSuffix.size() || !name.ends_with(kSuffix)) return std::nullopt;
  return fs::path(name.substr(0, name.size() - kSuffix.size()));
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
  // A plug-in store's crawl is named in the crawl's run lock file, and in
  // the store under a key of its own.
  const std::optional<fs::path> crawl = crawl_file_of_plugin_store(db);
  const RunLockFileNames named = run_lock_file_names(crawl ? *crawl : db);
  const std::optional<std::string> mine =
      named.uid ? main_file_uid(db, expected, crawl ? kPluginStoreUid : kMetaUid) : std::nullopt;
  if (named.uid && mine && *mine != *named.uid) return !set_aside(db, SetAsideKind::another_crawls_log);
  // Applied only to the state of the file it was written on; none when
  // nothing ties the log to the file, which each case below settles.
  const auto by_its_record = [&]() -> std::optional<bool> {
    switch (log_fit(db, expected)) {
      case LogFit::nothing_to_apply:
      case LogFit::continues:
        return false;
      case LogFit::another_state:
        return !set_aside(db, SetAsideKind::another_states_log);
      case LogFit::untied:
        return std::nullopt;
    }
    return true;
  };
  if (!crawl && (!named.uid || !mine) && named.file && named.file != (expected ? expected : file_identity(db))) {
    // The run named its crawl, but the file alone may not say which it is
    // (a write-back the kill cut short leaves it readable only with its
    // log): a copy of it is another file than the one the run named, and
    // the log's record, kept beside it, still ties the log to the state it
    // holds.
    if (named.uid) {
      if (const std::optional<bool> elsewhere = by_its_record()) return *elsewhere;
    }
    spdlog::warn("{}: its run named another file than {} (one that had its name): it is not applied to it",
                 wal.string(), db.string());
    return true;
  }
  // A lock file of an earlier version records no log: its run's word that
  // the log is this crawl's, written on this very file, ties it as that
  // version did (a run killed before the upgrade keeps its writes). A
  // plug-in store goes with its crawl file, which the lock file names: the
  // store may hold the crawl's id in its log alone, and one that names
  // another crawl is set aside above.
  const bool earlier_runs_word =
      named.earlier_version && named.uid && named.file &&
      (crawl ? named.file == file_identity(*crawl) && main_file_uid(*crawl) == named.uid
             : mine && named.file == (expected ? expected : file_identity(db)));
  if (earlier_runs_word) {
    spdlog::info("{}: applied to {}: the run lock file of an earlier version names this crawl and this file",
                 wal.string(), db.string());
    return false;
  }
  // The crawl's own, or nothing says whose.
  if (const std::optional<bool> elsewhere = by_its_record()) return *elsewhere;
  return !set_aside(db, SetAsideKind::untied_log);
}

namespace {

constexpr std::string_view kSetAsideSuffixes[] = {"-wal.foreign", "-plugins.db.foreign", "-plugins.db-wal.foreign"};

// What follows a crawl file's name in the name of a file set aside beside it.
bool is_set_aside_tail(std::string_view tail) {
  for (const std::string_view suffix : kSetAsideSuffixes) {
    if (!tail.starts_with(suffix)) continue;
    const std::string_view number = tail.substr(suffix.size());
    if (number.empty()) return true;
    if (number.size() < 2 || number[0] != '.') continue;
    if (std::all_of(number.begin() + 1, number.end(), [](char c) { return c >= '0' && c <= '9'; })) return true;
  }
  return false;
}

std::vector<fs::path> set_aside_where(const fs::path& folder, const std::function<bool(const std::string&)>& whose) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (whose(name) && fs::is_regular_file(it->symlink_status(ec))) out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

std::vector<fs::path> set_aside_files_of(const fs::path& crawl_file) {
  const std::string own = crawl_file.filename().string();
  if (own.empty()) return {};
  const fs::path folder = crawl_file.has_parent_path() ? crawl_file.parent_path() : fs::path(".");
  return set_aside_where(folder, [&](const std::string& name) {
    return name.size() > own.size() && name.starts_with(own) && is_set_aside_tail(std::string_view(name).substr(own.size()));
  });
}

int remove_set_aside_files(int folder_fd, const std::string& crawl_name) {
  if (crawl_name.empty()) return 0;
  const int listing = ::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return errno;
  DIR* folder = ::fdopendir(listing);
  if (folder == nullptr) {
    const int failed = errno;
    ::close(listing);
    return failed;
  }
  ::rewinddir(folder);
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string_view name = entry->d_name;
    if (name.size() > crawl_name.size() && name.starts_with(crawl_name) &&
        is_set_aside_tail(name.substr(crawl_name.size()))) {
      names.emplace_back(name);
    }
  }
  ::closedir(folder);
  int first_error = 0;
  for (const std::string& name : names) {
    struct stat st {};
    if (::fstatat(folder_fd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) continue;
    if (::unlinkat(folder_fd, name.c_str(), 0) != 0 && errno != ENOENT && first_error == 0) first_error = errno;
  }
  return first_error;
}

std::vector<fs::path> set_aside_files_in(const fs::path& folder) {
  // Told by their ends: a crawl's name may hold ".quarnel-" itself.
  return set_aside_where(folder, [](const std::string& name) {
    std::string_view rest = name;
    if (const std::size_t dot = rest.rfind('.'); dot != std::string_view::npos && dot + 1 < rest.size() &&
        std::all_of(rest.begin() + static_cast<std::ptrdiff_t>(dot) + 1, rest.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      rest = rest.substr(0, dot);
    }
    constexpr std::string_view kCrawlEnd = ".quarnel";
    for (const std::string_view suffix : kSetAsideSuffixes) {
      if (!rest.ends_with(suffix)) continue;
      const std::string_view crawl = rest.substr(0, rest.size() - suffix.size());
      if (crawl.size() > kCrawlEnd.size() && crawl.ends_with(kCrawlEnd)) return true;
    }
    return false;
  });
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

bool mark_written_back(sqlite::Connection& connection, const fs::path& db) {
  if (!holds_frames(side_file(db, "-wal"))) return true;
  const auto query_only = connection.query_int64("PRAGMA query_only");
  const auto version = connection.query_int64("PRAGMA user_version");
  if (!query_only || !version) return false;
  if (*query_only != 0 && !connection.exec("PRAGMA query_only=0")) return false;
  const bool marked = static_cast<bool>(connection.exec("PRAGMA user_version=" + std::to_string(*version)));
  if (*query_only != 0) (void)connection.exec("PRAGMA query_only=1");
  return marked;
}

bool mark_left_log(sqlite::Connection& connection, const fs::path& db, const std::optional<FileIdentity>& own) {
  const std::optional<std::uint64_t> salts = log_salts(db);
  if (!mark_written_back(connection, db)) return false;
  if (log_salts(db) != salts) LogBaseWatch(db).record(own);
  return true;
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
  if (!mark_left_log(**connection, db, own)) return;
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
  if (!mark_left_log(reader, db, reader.opened_file() ? reader.opened_file() : file_identity(db))) return;
  (void)reader.query_int64("PRAGMA wal_checkpoint(TRUNCATE)");
}

}  // namespace quarnel::store
