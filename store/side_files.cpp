#include "store/side_files.h"

#include <fcntl.h>

#include "core/fs/byte_range.h"
#include "store/kept_descriptors.h"
#include "store/run_lock.h"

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
std::optional<bool> range_locked(const fs::path& path, off_t start, off_t length) {
  std::optional<bool> locked;
  const int error = kept::with_descriptor(path, [&](int fd) {
    struct flock probe = core::fs::byte_range(F_WRLCK, start, length);
    if (::fcntl(fd, F_OFD_GETLK, &probe) == 0) locked = probe.l_type != F_UNLCK;
  });
  if (error != 0) return std::nullopt;
  return locked;
}

bool holds_frames(const fs::path& wal) {
  std::error_code ec;
  const auto size = fs::file_size(wal, ec);
  return !ec && size > 0;
}

}  // namespace

fs::path side_file(const fs::path& db, const char* suffix) {
  fs::path out = db;
  out += suffix;
  return out;
}

bool log_belongs_elsewhere(const fs::path& db) {
  const fs::path shm = side_file(db, "-shm");
  const fs::path wal = side_file(db, "-wal");
  const std::optional<FileIdentity> file = file_identity(db);
  if (file_identity(shm)) {
    if (range_locked(shm, kIndexInUseByte, 1) == std::optional<bool>(true)) {
      if (!file) return true;
      return range_locked(db, kDatabaseLockBytes, kDatabaseLockSpan) == std::optional<bool>(false);
    }
  }
  // Nobody uses the log: a run that ended without closing it (killed, say)
  // left the name of the file it was for in its lock file.
  if (!holds_frames(wal)) return false;
  const std::optional<FileIdentity> named = run_lock_file_names(db);
  return named && named != file;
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

}  // namespace quarnel::store
