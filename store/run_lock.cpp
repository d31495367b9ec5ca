#include "store/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <string>
#include <system_error>

namespace quarnel::store {

namespace fs = std::filesystem;

namespace {

struct flock whole_file(short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = 0;
  lock.l_len = 0;
  return lock;
}

std::int64_t read_pid(int fd) {
  char text[32];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  std::int64_t pid = 0;
  if (n > 0) std::from_chars(text, text + n, pid);
  return pid > 0 ? pid : 0;
}

StoreError io_error(const fs::path& path, int error) {
  const std::error_code ec(error, std::generic_category());
  return StoreError::io("cannot lock " + path.string() + ": " + ec.message(), ec);
}

// Whether `fd` is still the file named `path`: a delete or a rename may
// have taken the name away between the open and the lock.
bool still_named(int fd, const fs::path& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

}  // namespace

fs::path run_lock_path(const fs::path& crawl_file) {
  fs::path out = crawl_file;
  out += "-lock";
  return out;
}

StoreResult<RunLock::Taken> RunLock::acquire(const fs::path& crawl_file) {
  const fs::path path = run_lock_path(crawl_file);
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return core::fail(io_error(path, errno));
    struct flock lock = whole_file(F_WRLCK);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const int error = errno;
      if (error == EAGAIN || error == EACCES) {
        const RunLockHolder holder{read_pid(fd)};
        ::close(fd);
        return Taken(holder);
      }
      ::close(fd);
      return core::fail(io_error(path, error));
    }
    if (!still_named(fd, path)) {
      ::close(fd);
      continue;
    }
    // The holder's id is for the messages of the others; a disk too full to
    // take it leaves the id unknown, not the lock.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return Taken(std::unique_ptr<RunLock>(new RunLock(fd, path)));
  }
  return core::fail(io_error(path, EBUSY));
}

RunLock::~RunLock() {
  // Closing the only descriptor of the description releases the lock.
  ::close(fd_);
}

void RunLock::remove_file() {
  std::error_code ignored;
  fs::remove(path_, ignored);
}

std::optional<RunLockHolder> run_lock_holder(const fs::path& crawl_file) {
  const fs::path path = run_lock_path(crawl_file);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct flock probe = whole_file(F_WRLCK);
  std::optional<RunLockHolder> holder;
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) holder = RunLockHolder{read_pid(fd)};
  ::close(fd);
  return holder;
}

}  // namespace quarnel::store
