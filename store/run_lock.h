// The run lock of a crawl file: while a process runs a crawl (fetching or
// analysing), it holds the lock, so that no other process resumes, pauses,
// stops, renames or deletes the crawl under it.
//
// The lock lives on the crawl file itself, where nothing that can be deleted
// while the crawl is open takes it away: open-file-description locks (fcntl
// F_OFD_SETLK) on bytes far past SQLite's own lock bytes, one that says the
// crawl is held and one whose offset is the holder's process id, so that the
// others can name the holder from the kernel's lock table alone. The kernel
// drops both when the process ends however it ends: a crash never leaves a
// stale lock. The file "{crawl file}-lock" beside it is locked as well and
// carries the process id, for the programs of earlier versions, which look
// only there; deleting it lifts nothing. It stays after the run: its first
// 512 bytes name the crawl it was last taken for, and the bytes after them
// record the state of the file each of the crawl's logs was started on
// (store/wal_continuity.h), which ties a log left by a killed run to its file.
//
// Closing any descriptor of a file drops the classic fcntl locks the process
// holds on it, SQLite's among them. So this process keeps one descriptor per
// crawl file it locked or tested, and closes it once no other descriptor of
// the process refers to it (store/kept_descriptors.h). Testing for a
// holder takes no lock, so a test never stands in a run's way.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "store/file_identity.h"
#include "store/store_error.h"

namespace quarnel::store {

// The run lock file's first bytes say what the lock says of its run; the
// record of the logs its writers start follows from here.
inline constexpr std::size_t kRunLockRecordsAt = 512;

std::filesystem::path run_lock_path(const std::filesystem::path& crawl_file);

// What the lock file of `crawl_file` says of the crawl it was last taken
// for, whether held or not: the file (device and inode, which no copy
// keeps) and the crawl's id (store/crawl_uid.h, which every copy keeps).
// Each is none when there is no lock file or it does not name it (one of an
// earlier version, a crawl without an id). `earlier_version`: the lock
// file is shorter than what a lock of this version writes, so it holds no
// record of the crawl's logs (store/wal_continuity.h).
struct RunLockFileNames {
  std::optional<FileIdentity> file;
  std::optional<std::string> uid;
  bool earlier_version = false;
};
RunLockFileNames run_lock_file_names(const std::filesystem::path& crawl_file);

// Who holds a run lock: its process id, 0 when it is not known.
struct RunLockHolder {
  std::int64_t pid = 0;
};

class RunLock {
 public:
  // The lock taken, or its holder when another process (or another RunLock
  // of this one) has it. A crawl file that is not there, or a lock file
  // that cannot be made, is an io error. `uid`, the crawl's id, is written
  // into the lock file beside the file's identity.
  using Taken = std::variant<std::unique_ptr<RunLock>, RunLockHolder>;
  static StoreResult<Taken> acquire(const std::filesystem::path& crawl_file,
                                    const std::optional<std::string>& uid = std::nullopt);

  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // Removes the lock file while the lock is still held, when the name is
  // still the lock file's own: for a crawl whose file is deleted or moved
  // away. Letting go of the lock does it too when the crawl file's name no
  // longer names the file locked (moved, deleted or replaced).
  void remove_file();

 private:
  RunLock(dev_t dev, ino_t ino, int lock_file_fd, std::filesystem::path crawl_file);
  dev_t dev_;
  ino_t ino_;
  int lock_file_fd_;
  std::filesystem::path crawl_file_;
  std::filesystem::path lock_file_;
  std::optional<FileIdentity> lock_file_identity_;  // of the lock file taken
};

// The holder of the run lock of `crawl_file`; none when nobody holds it or
// there is no such file. Takes no lock and writes nothing: works on a
// read-only or full disk. With `expected`, the lock looked at is that
// file's, never that of what a link at the name leads to; a name that holds
// another file now is answered from the lock file beside it.
std::optional<RunLockHolder> run_lock_holder(const std::filesystem::path& crawl_file,
                                             const std::optional<FileIdentity>& expected = std::nullopt);

}  // namespace quarnel::store
