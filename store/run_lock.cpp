#include "store/run_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cerrno>
#include <charconv>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#include "core/fs/byte_range.h"
#include "store/crawl_uid.h"
#include "store/file_identity.h"
#include "store/kept_descriptors.h"

namespace quarnel::store {

namespace fs = std::filesystem;

namespace {

using core::fs::byte_range;
using kept::Descriptor;
using kept::Descriptors;
using kept::descriptor_of;
using kept::descriptors;
using kept::find;
using kept::sweep;

// Far past SQLite's lock bytes (512 bytes from 1 GiB on) and past any data a
// crawl file holds, which no advisory lock touches anyway; the process ids
// follow, one byte each.
constexpr off_t kHeldByte = off_t{1} << 40;
constexpr off_t kPidBase = kHeldByte + 1;
constexpr off_t kPidSpan = off_t{1} << 31;  // every positive pid_t
// What the lock file says of its run; the record of the logs follows.
constexpr std::size_t kLockTextBytes = kRunLockRecordsAt;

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

// What a lock file names, from its second line ("{dev} {ino}") and its
// third ("{uid}"); a lock file of an earlier version names neither, one
// taken for a crawl without an id no uid.
RunLockFileNames named_in(int fd) {
  RunLockFileNames names;
  char text[160];
  const ssize_t n = ::pread(fd, text, sizeof text, 0);
  if (n <= 0) return names;
  const std::string_view all(text, static_cast<std::size_t>(n));
  const std::size_t line = all.find('\n');
  if (line == std::string_view::npos) return names;
  const std::string_view rest = all.substr(line + 1);
  std::uint64_t dev = 0;
  std::uint64_t ino = 0;
  const char* end = rest.data() + rest.size();
  auto [after_dev, dev_ec] = std::from_chars(rest.data(), end, dev);
  if (dev_ec != std::errc() || after_dev == end || *after_dev != ' ') return names;
  auto [after_ino, ino_ec] = std::from_chars(after_dev + 1, end, ino);
  if (ino_ec != std::errc() || after_ino == end || *after_ino != '\n') return names;
  names.file = FileIdentity{static_cast<dev_t>(dev), static_cast<ino_t>(ino)};
  const std::string_view third(after_ino + 1, static_cast<std::size_t>(end - (after_ino + 1)));
  const std::size_t uid_end = third.find('\n');
  if (uid_end != std::string_view::npos && is_crawl_uid(third.substr(0, uid_end))) {
    names.uid = std::string(third.substr(0, uid_end));
  }
  return names;
}

std::optional<FileIdentity> named_file(int fd) { return named_in(fd).file; }

using LockFile = std::variant<int, RunLockHolder>;

// The lock on "{crawl file}-lock" for the crawl file `crawl`: its
// descriptor, or its holder (a program of an earlier version, which knows
// no other lock). A lock file held for another file that had the name (one
// replaced since) gives way to this file's own.
StoreResult<LockFile> lock_the_lock_file(const fs::path& path, const FileIdentity& crawl,
                                         const std::optional<std::string>& uid) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return core::fail(io_error(path, errno));
    struct flock lock = byte_range(F_WRLCK, 0, 0);
    if (::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
      const int error = errno;
      if (refused(error)) {
        const std::optional<FileIdentity> names = named_file(fd);
        if (names && *names != crawl && still_named(fd, path)) {
          (void)::unlink(path.c_str());
          ::close(fd);
          continue;
        }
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
    // The process id is for the messages of older programs; the file's
    // identity and the crawl's id for whoever finds the lock file beside a
    // file that has replaced it since, or beside a copy, which keeps only
    // the id. A disk too full to take them leaves them unknown there, not
    // the lock.
    std::string text = std::to_string(::getpid()) + "\n" + std::to_string(crawl.dev) + " " +
                       std::to_string(crawl.ino) + "\n";
    if (uid && is_crawl_uid(*uid)) text += *uid + "\n";
    // Written over what was there, up to the record of the logs that
    // follows it (store/wal_continuity.h), which a log not started again
    // since still needs.
    text.resize(kLockTextBytes, '\0');
    (void)!::pwrite(fd, text.data(), text.size(), 0);
    return LockFile(fd);
  }
  return core::fail(io_error(path, EBUSY));
}

// A lock file that names another file than the one `crawl_file` names is
// not this file's: its holder runs a file that had the name before.
std::optional<RunLockHolder> lock_file_holder(const fs::path& crawl_file,
                                              const std::optional<FileIdentity>& expected = std::nullopt) {
  const fs::path path = run_lock_path(crawl_file);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return std::nullopt;
  struct flock probe = byte_range(F_WRLCK, 0, 0);
  std::optional<RunLockHolder> holder;
  if (::fcntl(fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK) {
    const std::optional<FileIdentity> names = named_file(fd);
    if (!names || names == (expected ? expected : file_identity(crawl_file))) holder = RunLockHolder{read_pid(fd)};
  }
  ::close(fd);
  return holder;
}

}  // namespace

fs::path run_lock_path(const fs::path& crawl_file) {
  fs::path out = crawl_file;
  out += "-lock";
  return out;
}

RunLockFileNames run_lock_file_names(const fs::path& crawl_file) {
  const fs::path path = run_lock_path(crawl_file);
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return {};
  RunLockFileNames names = named_in(fd);
  struct stat st {};
  names.earlier_version = ::fstat(fd, &st) == 0 && st.st_size < static_cast<off_t>(kLockTextBytes);
  ::close(fd);
  return names;
}

StoreResult<RunLock::Taken> RunLock::acquire(const fs::path& crawl_file, const std::optional<std::string>& uid) {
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
    auto lock_file = lock_the_lock_file(lock_path, FileIdentity{d->dev, d->ino}, uid);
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

RunLock::RunLock(dev_t dev, ino_t ino, int lock_file_fd, fs::path crawl_file)
    : dev_(dev), ino_(ino), lock_file_fd_(lock_file_fd), crawl_file_(std::move(crawl_file)),
      lock_file_(run_lock_path(crawl_file_)) {
  struct stat st {};
  if (::fstat(lock_file_fd_, &st) == 0) lock_file_identity_ = FileIdentity{st.st_dev, st.st_ino};
}

RunLock::~RunLock() {
  // The crawl file was deleted, moved away or replaced while the lock was
  // held: its lock file must not stay under a name that is not its own.
  if (!names_file(crawl_file_, FileIdentity{dev_, ino_})) remove_file();
  // Closing the only descriptor of its description releases the lock file.
  if (lock_file_fd_ >= 0) ::close(lock_file_fd_);
  Descriptors& all = descriptors();
  std::lock_guard guard(all.mutex);
  if (Descriptor* d = find(all, dev_, ino_)) {
    unlock_all(d->fd);
    d->held = false;
  }
  // Kept on while the crawl file is open here; else it goes now.
  kept::let_go(all, dev_, ino_);
  sweep(all);
}

void RunLock::remove_file() { remove_if_named(lock_file_, lock_file_identity_); }

std::optional<RunLockHolder> run_lock_holder(const fs::path& crawl_file, const std::optional<FileIdentity>& expected) {
  Descriptors& all = descriptors();
  std::lock_guard guard(all.mutex);
  sweep(all);
  int error = 0;
  const Descriptor* d = descriptor_of(all, crawl_file, false, error, expected);
  if (!d) {
    if (error == ENOENT || error == ENOTDIR) return std::nullopt;
    return lock_file_holder(crawl_file, expected);
  }
  if (d->held) return RunLockHolder{::getpid()};
  const dev_t dev = d->dev;
  const ino_t ino = d->ino;
  struct flock probe = byte_range(F_WRLCK, kHeldByte, 1);
  const bool locked = ::fcntl(d->fd, F_OFD_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
  const std::optional<RunLockHolder> holder =
      locked ? RunLockHolder{holder_pid(d->fd)} : lock_file_holder(crawl_file, expected);
  // A test of a file this process does not hold leaves no descriptor on it.
  kept::let_go(all, dev, ino);
  return holder;
}

}  // namespace quarnel::store
