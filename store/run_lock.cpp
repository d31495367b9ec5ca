#include "store/run_lock.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <charconv>
#include <list>
#include <mutex>
#include <string>
#include <system_error>
#include <variant>
#include <vector>

#include "core/fs/byte_range.h"

namespace quarnel::store {

namespace fs = std::filesystem;

namespace {

using core::fs::byte_range;

// Far past SQLite's lock bytes (512 bytes from 1 GiB on) and past any data a
// crawl file holds, which no advisory lock touches anyway; the process ids
// follow, one byte each.
constexpr off_t kHeldByte = off_t{1} << 40;
constexpr off_t kPidBase = kHeldByte + 1;
constexpr off_t kPidSpan = off_t{1} << 31;  // every positive pid_t

StoreError io_error(const fs::path& path, int error) {
  const std::error_code ec(error, std::generic_category());
  return StoreError::io("cannot lock " + path.string() + ": " + ec.message(), ec);
}

bool refused(int error) { return error == EAGAIN || error == EACCES; }

// Whether `fd` is still the file named `path`: a delete or a rename may
// have taken the name away between the open and the lock.
bool still_named(int fd, const fs::path& path) {
  struct stat held {};
  struct stat named {};
  return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
         held.st_ino == named.st_ino;
}

// One crawl file's descriptors in this process, kept open (see the header).
struct Descriptor {
  dev_t dev = 0;
  ino_t ino = 0;
  int fd = -1;
  bool writable = false;
  pid_t owner = 0;  // the opener: in a forked child the copy is its parent's
  bool held = false;
  std::vector<int> spares;  // more descriptors of the file, kept alike
};

struct Descriptors {
  std::mutex mutex;
  std::list<Descriptor> open;
};

// Never destroyed: a lock may be let go while statics are torn down.
Descriptors& descriptors() {
  static auto* all = new Descriptors();
  return *all;
}

Descriptor* find(Descriptors& all, dev_t dev, ino_t ino) {
  const pid_t self = ::getpid();
  for (Descriptor& d : all.open) {
    if (d.owner == self && d.dev == dev && d.ino == ino) return &d;
  }
  return nullptr;
}

// Whether a descriptor of this process other than those of `d` refers to
// its file (SQLite's, say); yes when that cannot be told.
bool referred_elsewhere(const Descriptor& d) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return true;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    int fd = -1;
    const char* name = entry->d_name;
    const auto [end, ec] = std::from_chars(name, name + std::char_traits<char>::length(name), fd);
    if (ec != std::errc() || *end != '\0' || fd == ::dirfd(dir) || fd == d.fd) continue;
    if (std::find(d.spares.begin(), d.spares.end(), fd) != d.spares.end()) continue;
    // Through its /proc link rather than fstat: the descriptor is another
    // thread's, which may close it meanwhile.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    struct stat st {};
    if (::stat(link, &st) == 0 && st.st_dev == d.dev && st.st_ino == d.ino) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

// Closes the descriptors of deleted files that nothing here holds any more.
void sweep(Descriptors& all) {
  const pid_t self = ::getpid();
  for (auto it = all.open.begin(); it != all.open.end();) {
    struct stat st {};
    const bool gone = it->owner == self && !it->held && ::fstat(it->fd, &st) == 0 && st.st_nlink == 0;
    if (gone && !referred_elsewhere(*it)) {
      ::close(it->fd);
      for (int fd : it->spares) ::close(fd);
      it = all.open.erase(it);
    } else {
      ++it;
    }
  }
}

// The kept descriptor of the file named `path`, opened for writing when
// `for_writing` (a lock needs it) and else where it can be; none with the
// errno when the file cannot be opened.
Descriptor* descriptor_of(Descriptors& all, const fs::path& path, bool for_writing, int& error) {
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) {
    error = errno;
    return nullptr;
  }
  if (Descriptor* known = find(all, named.st_dev, named.st_ino); known && (known->writable || !for_writing)) {
    return known;
  }
  bool writable = true;
  int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0 && !for_writing && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    writable = false;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  if (fd < 0) {
    error = errno;
    return nullptr;
  }
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) opened = named;
  Descriptor* same = find(all, opened.st_dev, opened.st_ino);
  if (!same) {
    all.open.push_back(Descriptor{opened.st_dev, opened.st_ino, fd, writable, ::getpid(), false, {}});
    return &all.open.back();
  }
  if (writable && !same->writable) {
    same->spares.push_back(same->fd);
    same->fd = fd;
    same->writable = true;
  } else {
    same->spares.push_back(fd);
  }
  if (for_writing && !same->writable) {
    error = EACCES;
    return nullptr;
  }
  return same;
}

// The holder's process id from the lock on its byte; 0 when there is none
// (a holder between its two locks).
std::int64_t holder_pid(int fd) {
  struct flock probe = byte_range(F_WRLCK, kPidBase, kPidSpan);
  if (::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK || probe.l_start < kPidBase) return 0;
  return static_cast<std::int64_t>(probe.l_start - kPidBase);
}

void unlock_all(int fd) {
  struct flock all = byte_range(F_UNLCK, kHeldByte, 0);
  (void)::fcntl(fd, F_OFD_SETLK, &all);
}

std::int64_t read_pid(int fd) {
  char text[32];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  std::int64_t pid = 0;
  if (n > 0) std::from_chars(text, text + n, pid);
  return pid > 0 ? pid : 0;
}

using LockFile = std::variant<int, RunLockHolder>;

// The lock on "{crawl file}-lock": its descriptor, or its holder (a program
// of an earlier version, which knows no other lock).
StoreResult<LockFile> lock_the_lock_file(const fs::path& path) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return core::fail(io_error(path, errno));
    struct flock lock = byte_range(F_WRLCK, 0, 0);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const int error = errno;
      if (refused(error)) {
        const RunLockHolder holder{read_pid(fd)};
        ::close(fd);
        return LockFile(holder);
      }
      ::close(fd);
      return core::fail(io_error(path, error));
    }
    if (!still_named(fd, path)) {
      ::close(fd);
      continue;
    }
    // The id is for the messages of older programs; a disk too full to take
    // it leaves the id unknown there, not the lock.
    const std::string pid = std::to_string(::getpid()) + "\n";
    if (::ftruncate(fd, 0) == 0) (void)!::pwrite(fd, pid.data(), pid.size(), 0);
    return LockFile(fd);
  }
  return core::fail(io_error(path, EBUSY));
}

std::optional<RunLockHolder> lock_file_holder(const fs::path& crawl_file) {
  const fs::path path = run_lock_path(crawl_file);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct flock probe = byte_range(F_WRLCK, 0, 0);
  std::optional<RunLockHolder> holder;
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) holder = RunLockHolder{read_pid(fd)};
  ::close(fd);
  return holder;
}

}  // namespace

fs::path run_lock_path(const fs::path& crawl_file) {
  fs::path out = crawl_file;
  out += "-lock";
  return out;
}

StoreResult<RunLock::Taken> RunLock::acquire(const fs::path& crawl_file) {
  Descriptors& all = descriptors();
  std::lock_guard guard(all.mutex);
  sweep(all);
  for (int attempt = 0; attempt < 16; ++attempt) {
    int error = 0;
    Descriptor* d = descriptor_of(all, crawl_file, true, error);
    if (!d) return core::fail(io_error(crawl_file, error));
    if (d->held) return Taken(RunLockHolder{::getpid()});
    struct flock held = byte_range(F_WRLCK, kHeldByte, 1);
    if (::fcntl(d->fd, F_OFD_SETLK, &held) != 0) {
      error = errno;
      if (refused(error)) return Taken(RunLockHolder{holder_pid(d->fd)});
      return core::fail(io_error(crawl_file, error));
    }
    struct flock pid = byte_range(F_WRLCK, kPidBase + ::getpid(), 1);
    if (::fcntl(d->fd, F_OFD_SETLK, &pid) != 0) {
      error = errno;
      unlock_all(d->fd);
      return core::fail(io_error(crawl_file, error));
    }
    if (!still_named(d->fd, crawl_file)) {
      unlock_all(d->fd);
      continue;
    }
    const fs::path lock_path = run_lock_path(crawl_file);
    auto lock_file = lock_the_lock_file(lock_path);
    if (!lock_file || std::holds_alternative<RunLockHolder>(*lock_file)) {
      unlock_all(d->fd);
      if (!lock_file) return core::fail(std::move(lock_file).error());
      return Taken(std::get<RunLockHolder>(*lock_file));
    }
    d->held = true;
    return Taken(std::unique_ptr<RunLock>(new RunLock(d->dev, d->ino, std::get<int>(*lock_file), crawl_file)));
  }
  return core::fail(io_error(crawl_file, EBUSY));
}

RunLock::~RunLock() {
  // The crawl file was deleted or moved away while the lock was held: its
  // lock file would be the only thing left under its name.
  struct stat named {};
  if (::stat(crawl_file_.c_str(), &named) != 0 && (errno == ENOENT || errno == ENOTDIR)) remove_file();
  // Closing the only descriptor of its description releases the lock file.
  if (lock_file_fd_ >= 0) ::close(lock_file_fd_);
  Descriptors& all = descriptors();
  std::lock_guard guard(all.mutex);
  if (Descriptor* d = find(all, dev_, ino_)) {
    unlock_all(d->fd);
    d->held = false;
  }
  sweep(all);
}

void RunLock::remove_file() {
  std::error_code ignored;
  fs::remove(lock_file_, ignored);
}

std::optional<RunLockHolder> run_lock_holder(const fs::path& crawl_file) {
  Descriptors& all = descriptors();
  std::lock_guard guard(all.mutex);
  sweep(all);
  int error = 0;
  const Descriptor* d = descriptor_of(all, crawl_file, false, error);
  if (!d) {
    if (error == ENOENT || error == ENOTDIR) return std::nullopt;
    return lock_file_holder(crawl_file);
  }
  if (d->held) return RunLockHolder{::getpid()};
  struct flock probe = byte_range(F_WRLCK, kHeldByte, 1);
  if (::fcntl(d->fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
    return RunLockHolder{holder_pid(d->fd)};
  }
  return lock_file_holder(crawl_file);
}

}  // namespace quarnel::store
