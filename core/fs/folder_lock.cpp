#include "core/fs/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/fs/byte_range.h"

namespace quarnel::core::fs {

namespace {

// A folder holds no bytes, so any offset will do; the id's byte is its
// value, which a probe over every positive pid_t finds. The holder of a
// folder names itself in the first span, the holder of a folder beneath it
// in the second.
constexpr off_t kPidSpan = off_t{1} << 31;
constexpr off_t kHolderBase = 0;
constexpr off_t kBeneathBase = kPidSpan;
// A holder names itself just after it has taken the lock: a refused opener
// looks for the name this many times, a millisecond apart, before it gives
// up on it.
constexpr int kNameLooks = 200;
// Containing folders walked at most (a loop of bind mounts aside, the
// root ends the walk long before).
constexpr int kMaxDepth = 4096;

// The process named in the span from `base` on the folder of `fd`; 0 when none is.
std::int64_t named_pid(int fd, off_t base) {
  struct flock probe = byte_range(F_WRLCK, base + 1, kPidSpan - 1);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK || probe.l_start <= base) return 0;
  return static_cast<std::int64_t>(probe.l_start - base);
}

// Looks for a name in the spans given, in order, until one appears.
std::int64_t wait_for_name(int fd, std::initializer_list<off_t> bases) {
  for (int look = 0; look < kNameLooks; ++look) {
    if (look > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (off_t base : bases) {
      if (std::int64_t pid = named_pid(fd, base); pid != 0) return pid;
    }
  }
  return 0;
}

void name_self(int fd, off_t base) {
  // A file system that takes no record lock leaves the holder unnamed, not
  // the folder unlocked.
  struct flock name = byte_range(F_RDLCK, base + static_cast<off_t>(::getpid()), 1);
  (void)::fcntl(fd, F_OFD_SETLK, &name);
}

CoreError io_error(const ConfinedFolder& folder, std::string_view what, int code) {
  return CoreError::io(folder.path().string() + ": " + std::string(what) + ": " + std::strerror(code),
                       std::error_code(code, std::generic_category()));
}

bool same_folder(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// The folders that contain the folder of `fd`, nearest first, each opened
// for reading (a lock needs that); one that cannot be read is passed
// through, unopened for locking.
std::vector<UniqueFd> containing_folders(int fd) {
  std::vector<UniqueFd> out;
  struct stat here {};
  if (::fstat(fd, &here) != 0) return out;
  UniqueFd walk;  // the folder reached, as a path-only descriptor
  int at = fd;
  for (int depth = 0; depth < kMaxDepth; ++depth) {
    UniqueFd parent(::openat(at, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat up {};
    if (!parent || ::fstat(parent.get(), &up) != 0 || same_folder(up, here)) break;
    UniqueFd readable(::openat(parent.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (readable) out.push_back(std::move(readable));
    walk = std::move(parent);
    at = walk.get();
    here = up;
  }
  return out;
}

}  // namespace

std::int64_t FolderLock::holder_of(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return 0;
  return named_pid(fd.get(), kHolderBase);
}

Result<FolderLock::Taken, CoreError> FolderLock::acquire(const ConfinedFolder& folder) {
  // The folder's descriptor is a path-only one, which takes no lock: a
  // readable opening of the same folder does.
  UniqueFd fd(::open(folder.descriptor_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(io_error(folder, "cannot open", errno));
  // A holder of a folder above this one holds it exclusively.
  std::vector<UniqueFd> above = containing_folders(fd.get());
  for (const UniqueFd& up : above) {
    if (::flock(up.get(), LOCK_SH | LOCK_NB) == 0) continue;
    // A folder above that cannot be locked at all takes no part.
    if (errno != EWOULDBLOCK) continue;
    return Taken(FolderLockHolder{wait_for_name(up.get(), {kHolderBase})});
  }
  // Held exclusively by a holder of this folder, or shared by holders of
  // folders beneath it.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (code != EWOULDBLOCK) return fail(io_error(folder, "cannot lock", code));
    return Taken(FolderLockHolder{wait_for_name(fd.get(), {kHolderBase, kBeneathBase})});
  }
  name_self(fd.get(), kHolderBase);
  for (const UniqueFd& up : above) name_self(up.get(), kBeneathBase);
  return Taken(std::unique_ptr<FolderLock>(new FolderLock(std::move(fd), std::move(above))));
}

}  // namespace quarnel::core::fs
