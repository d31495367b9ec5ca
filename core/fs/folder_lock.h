// A lock on a folder together with everything beneath it, held for as long
// as the lock object lives: one writer per tree of folders (a mirror's
// output, say), across processes and within one. A folder is refused while
// a lock is held on it, on a folder inside it, or on a folder that
// contains it.
//
// The lock is on the folders themselves, not on a file in them, so
// deleting or renaming anything inside lifts nothing: flock, exclusive on
// the folder's own open description and shared on each folder that
// contains it, found by walking ".." from the folder's descriptor (so
// every spelling of its path, through links or "..", meets the same
// folders). Two openings in one process exclude each other as two
// processes do. Beside each flock an open-file-description read lock whose
// offset is the holder's process id (in one span on the folder, in another
// on the folders above it), so that whoever is refused can name the holder
// from the kernel's lock table alone. The kernel drops them all when the
// holder ends however it ends: a crash never leaves a stale lock.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <variant>
#include <vector>

#include "core/core_error.h"
#include "core/fs/confined_folder.h"
#include "core/fs/unique_fd.h"
#include "core/result.h"

namespace quarnel::core::fs {

// Who holds a folder lock that stands in the way: its process id, 0 when
// it cannot be told.
struct FolderLockHolder {
  std::int64_t pid = 0;
};

class FolderLock {
 public:
  // The process that holds a lock on the folder at `path` itself, found in
  // the kernel's lock table without taking anything; 0 when none does, when
  // the folder cannot be opened or its file system names no holder.
  static std::int64_t holder_of(const std::filesystem::path& path);

  // The lock taken, or the holder of a lock on the folder, on one inside it
  // or on one containing it, when another process (or another lock of this
  // one) has it; never waits. A containing folder that cannot be opened for
  // reading takes no part. Errors: io, for a folder that cannot be opened
  // or a file system that cannot lock (the code says which).
  using Taken = std::variant<std::unique_ptr<FolderLock>, FolderLockHolder>;
  static Result<Taken, CoreError> acquire(const ConfinedFolder& folder);

  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;
  ~FolderLock() = default;  // closing the descriptors lets every lock go

 private:
  FolderLock(UniqueFd fd, std::vector<UniqueFd> above) : fd_(std::move(fd)), above_(std::move(above)) {}
  UniqueFd fd_;
  std::vector<UniqueFd> above_;  // the containing folders, nearest first
};

}  // namespace quarnel::core::fs
