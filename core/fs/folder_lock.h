// An exclusive lock on a folder, held for as long as the lock object lives:
// one writer per folder (a mirror's output, say), across processes and
// within one.
//
// The lock is on the folder itself, not on a file in it, so deleting or
// renaming anything inside lifts nothing: flock on the folder's own open
// description (two openings in one process exclude each other as two
// processes do), and beside it an open-file-description read lock whose
// offset is the holder's process id, so that whoever is refused can name
// the holder from the kernel's lock table alone. The kernel drops both when
// the holder ends however it ends: a crash never leaves a stale lock.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>

#include "core/core_error.h"
#include "core/fs/confined_folder.h"
#include "core/fs/unique_fd.h"
#include "core/result.h"

namespace quarnel::core::fs {

// Who holds a folder lock: its process id, 0 when it cannot be told.
struct FolderLockHolder {
  std::int64_t pid = 0;
};

class FolderLock {
 public:
  // The lock taken, or its holder when another process (or another lock of
  // this one) has it; never waits. Errors: io, for a folder that cannot be
  // opened or a file system that cannot lock (the code says which).
  using Taken = std::variant<std::unique_ptr<FolderLock>, FolderLockHolder>;
  static Result<Taken, CoreError> acquire(const ConfinedFolder& folder);

  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() = default;  // closing the only descriptor lets both locks go

 private:
  explicit FolderLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

}  // namespace quarnel::core::fs
