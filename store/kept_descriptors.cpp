#include "store/kept_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

#include "store/kept_descriptors_testing.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::store::kept {

namespace fs = std::filesystem;

namespace {

// Whether a descriptor of this process other than `except` and those of
// `spares` refers to the file (dev, ino) (SQLite's, say); yes when that
// cannot be told.
bool referred_elsewhere(dev_t dev, ino_t ino, int except, const std::vector<int>& spares) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return true;
  bool found = false;
  while (const dirent* entry = ::readdir(dir)) {
    int fd = -1;
    const char* name = entry->d_name;
    const auto [end, ec] = std::from_chars(name, name + std::char_traits<char>::length(name), fd);
    if (ec != std::errc() || *end != '\0' || fd == ::dirfd(dir) || fd == except) continue;
    if (std::find(spares.begin(), spares.end(), fd) != spares.end()) continue;
    // Through its /proc link rather than fstat: the descriptor is another
    // thread's, which may close it meanwhile.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    struct stat st {};
    if (::stat(link, &st) == 0 && st.st_dev == dev && st.st_ino == ino) {
      found = true;
      break;
    }
  }
  ::closedir(dir);
  return found;
}

bool opened_for_writing(int fd) {
  const int flags = ::fcntl(fd, F_GETFL);
  return flags >= 0 && (flags & O_ACCMODE) != O_RDONLY;
}

std::atomic<bool> before_close_set{false};
std::mutex& before_close_mutex() {
  static auto* mutex = new std::mutex();
  return *mutex;
}
std::function<void(int)>& before_close_hook() {
  static auto* hook = new std::function<void(int)>();
  return *hook;
}

void before_close(int fd) {
  if (!before_close_set.load(std::memory_order_relaxed)) return;
  std::function<void(int)> hook;
  {
    std::lock_guard lock(before_close_mutex());
    hook = before_close_hook();
  }
  if (hook) hook(fd);
}

}  // namespace

void set_before_close_hook(std::function<void(int fd)> hook) {
  std::lock_guard lock(before_close_mutex());
  before_close_set.store(static_cast<bool>(hook), std::memory_order_relaxed);
  before_close_hook() = std::move(hook);
}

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

namespace {

// Closes the descriptor and its spares when it may go: this process opened
// it, no run lock is on it, and no other descriptor of the process (SQLite's)
// refers to the file. The look and the close are one step for SQLite's
// openings: a connection opened in between would lose its locks.
bool close_if_unused(const Descriptor& d) {
  if (d.owner != ::getpid() || d.held) return false;
  std::lock_guard opening(sqlite::opening_mutex());
  if (referred_elsewhere(d.dev, d.ino, d.fd, d.spares)) return false;
  before_close(d.fd);
  ::close(d.fd);
  for (int fd : d.spares) ::close(fd);
  return true;
}

// A descriptor opened here for one look: closed when nothing else of this
// process refers to its file, else kept, as one step for SQLite's openings.
void keep_or_close(Descriptors& all, int fd) {
  std::lock_guard opening(sqlite::opening_mutex());
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !referred_elsewhere(opened.st_dev, opened.st_ino, fd, {})) {
    before_close(fd);
    ::close(fd);
    return;
  }
  if (Descriptor* same = find(all, opened.st_dev, opened.st_ino)) {
    same->spares.push_back(fd);
  } else {
    all.open.push_back(Descriptor{opened.st_dev, opened.st_ino, fd, opened_for_writing(fd), ::getpid(), false, {}});
  }
}

// A new descriptor of the file `path` names, and its identity; with
// `expected`, only of that file, a link at the name not followed.
int open_named(const fs::path& path, int flags, const std::optional<FileIdentity>& expected, struct stat& opened) {
  const int fd = ::open(path.c_str(), flags | (expected ? O_NOFOLLOW : 0));
  if (fd < 0) return -errno;
  if (::fstat(fd, &opened) != 0) {
    const int error = errno;
    ::close(fd);  // does not happen to a descriptor just opened; its file could not be told
    return -error;
  }
  return fd;
}

bool is_expected(const struct stat& opened, const std::optional<FileIdentity>& expected) {
  return !expected || (opened.st_dev == expected->dev && opened.st_ino == expected->ino);
}

}  // namespace

void sweep(Descriptors& all) {
  for (auto it = all.open.begin(); it != all.open.end();) {
    struct stat st {};
    const bool gone = ::fstat(it->fd, &st) == 0 && st.st_nlink == 0;
    if (gone && close_if_unused(*it)) {
      it = all.open.erase(it);
    } else {
      ++it;
    }
  }
}

void let_go(Descriptors& all, dev_t dev, ino_t ino) {
  const pid_t self = ::getpid();
  for (auto it = all.open.begin(); it != all.open.end(); ++it) {
    if (it->owner != self || it->dev != dev || it->ino != ino) continue;
    if (close_if_unused(*it)) all.open.erase(it);
    return;
  }
}

void let_go_of(const std::vector<fs::path>& paths, const std::vector<std::pair<dev_t, ino_t>>& identities) {
  Descriptors& all = descriptors();
  std::lock_guard guard(all.mutex);
  for (const fs::path& path : paths) {
    struct stat named {};
    if (::stat(path.c_str(), &named) == 0) let_go(all, named.st_dev, named.st_ino);
  }
  for (const auto& [dev, ino] : identities) let_go(all, dev, ino);
  sweep(all);
}

Descriptor* descriptor_of(Descriptors& all, const fs::path& path, bool for_writing, int& error,
                          const std::optional<FileIdentity>& expected) {
  const auto usable = [&](Descriptor* d) { return d && (d->writable || !for_writing); };
  if (expected) {
    if (Descriptor* known = find(all, expected->dev, expected->ino); usable(known)) return known;
  } else {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) {
      error = errno;
      return nullptr;
    }
    if (Descriptor* known = find(all, named.st_dev, named.st_ino); usable(known)) return known;
  }
  bool writable = true;
  struct stat opened {};
  int fd = open_named(path, O_RDWR | O_CLOEXEC, expected, opened);
  if (fd < 0 && !for_writing && (-fd == EACCES || -fd == EROFS || -fd == EPERM)) {
    writable = false;
    fd = open_named(path, O_RDONLY | O_CLOEXEC, expected, opened);
  }
  if (fd < 0) {
    error = -fd;
    return nullptr;
  }
  if (!is_expected(opened, expected)) {
    keep_or_close(all, fd);
    error = ESTALE;
    return nullptr;
  }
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

int with_descriptor(const fs::path& path, const std::function<void(int fd)>& use,
                    const std::optional<FileIdentity>& expected) {
  Descriptors& all = descriptors();
  std::lock_guard guard(all.mutex);
  sweep(all);
  if (expected) {
    if (const Descriptor* known = find(all, expected->dev, expected->ino)) {
      use(known->fd);
      return 0;
    }
  } else {
    struct stat named {};
    if (::stat(path.c_str(), &named) != 0) return errno;
    if (const Descriptor* known = find(all, named.st_dev, named.st_ino)) {
      use(known->fd);
      return 0;
    }
  }
  struct stat opened {};
  const int fd = open_named(path, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, expected, opened);
  if (fd < 0) return -fd;
  if (!is_expected(opened, expected)) {
    keep_or_close(all, fd);
    return ESTALE;
  }
  use(fd);
  // Found under another identity than the name gave a moment ago, it is
  // kept, when it is, under the one it has.
  keep_or_close(all, fd);
  return 0;
}

}  // namespace quarnel::store::kept
