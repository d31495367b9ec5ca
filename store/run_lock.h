// The run lock of a crawl file: while a process runs a crawl (fetching or
// analysing), it holds an exclusive lock on the file "{crawl file}-lock"
// beside it, so that no other process resumes, pauses, stops, renames or
// deletes the crawl under it. The lock belongs to an open file description
// (fcntl F_OFD_SETLK), so the kernel drops it when the process ends however
// it ends: a crash leaves the small file behind, never a stale lock. Testing
// for a holder takes no lock, so a test never stands in a run's way.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <variant>

#include "store/store_error.h"

namespace quarnel::store {

std::filesystem::path run_lock_path(const std::filesystem::path& crawl_file);

// Who holds a run lock: the process id it wrote, 0 when it is not known.
struct RunLockHolder {
  std::int64_t pid = 0;
};

class RunLock {
 public:
  // The lock taken, or its holder when another process (or another RunLock
  // of this one) has it. A lock file that cannot be made is an io error.
  using Taken = std::variant<std::unique_ptr<RunLock>, RunLockHolder>;
  static StoreResult<Taken> acquire(const std::filesystem::path& crawl_file);

  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

  // Removes the lock file while the lock is still held: for a crawl whose
  // file is deleted or moved away.
  void remove_file();

 private:
  RunLock(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  int fd_;
  std::filesystem::path path_;
};

// The holder of the run lock of `crawl_file`; none when nobody holds it or
// there is no lock file. Reads only: works on a read-only or full disk.
std::optional<RunLockHolder> run_lock_holder(const std::filesystem::path& crawl_file);

}  // namespace quarnel::store
