#include "core/fs/folder_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "core/fs/byte_range.h"

namespace quarnel::core::fs {

namespace {

// A folder holds no bytes, so any offset will do; the id's byte is its
// value, which a probe over every positive pid_t finds.
constexpr off_t kPidSpan = off_t{1} << 31;
// A holder names itself just after it has taken the lock: a refused opener
// looks for the name this many times, a millisecond apart, before it gives
// up on it.
constexpr int kNameLooks = 200;

std::int64_t holder_pid(int fd) {
  struct flock probe = byte_range(F_WRLCK, 1, kPidSpan);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK || probe.l_start < 1) return 0;
  return static_cast<std::int64_t>(probe.l_start);
}

CoreError io_error(const ConfinedFolder& folder, std::string_view what, int code) {
  return CoreError::io(folder.path().string() + ": " + std::string(what) + ": " + std::strerror(code),
                       std::error_code(code, std::generic_category()));
}

}  // namespace

Result<FolderLock::Taken, CoreError> FolderLock::acquire(const ConfinedFolder& folder) {
  // The folder's descriptor is a path-only one, which takes no lock: a
  // readable opening of the same folder does.
  UniqueFd fd(::open(folder.descriptor_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd) return fail(io_error(folder, "cannot open", errno));
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    if (code != EWOULDBLOCK) return fail(io_error(folder, "cannot lock", code));
    std::int64_t pid = holder_pid(fd.get());
    for (int look = 1; pid == 0 && look < kNameLooks; ++look) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pid = holder_pid(fd.get());
    }
    return Taken(FolderLockHolder{pid});
  }
  // A file system that takes no record lock leaves the holder unnamed, not
  // the folder unlocked.
  struct flock name = byte_range(F_RDLCK, static_cast<off_t>(::getpid()), 1);
  (void)::fcntl(fd.get(), F_OFD_SETLK, &name);
  return Taken(std::unique_ptr<FolderLock>(new FolderLock(std::move(fd))));
}

}  // namespace quarnel::core::fs
