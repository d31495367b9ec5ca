#include "store/kept_descriptors.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string>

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

}  // namespace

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

// Whether the descriptor may go: this process opened it, no run lock is on
// it, and no other descriptor of the process (SQLite's) refers to the file.
bool unused(const Descriptor& d) {
  return d.owner == ::getpid() && !d.held && !referred_elsewhere(d.dev, d.ino, d.fd, d.spares);
}

void close_all(const Descriptor& d) {
  ::close(d.fd);
  for (int fd : d.spares) ::close(fd);
}

}  // namespace

void sweep(Descriptors& all) {
  for (auto it = all.open.begin(); it != all.open.end();) {
    struct stat st {};
    const bool gone = ::fstat(it->fd, &st) == 0 && st.st_nlink == 0;
    if (gone && unused(*it)) {
      close_all(*it);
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
    if (unused(*it)) {
      close_all(*it);
      all.open.erase(it);
    }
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

int with_descriptor(const fs::path& path, const std::function<void(int fd)>& use) {
  Descriptors& all = descriptors();
  std::lock_guard guard(all.mutex);
  sweep(all);
  struct stat named {};
  if (::stat(path.c_str(), &named) != 0) return errno;
  if (const Descriptor* known = find(all, named.st_dev, named.st_ino)) {
    use(known->fd);
    return 0;
  }
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  use(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0 || !referred_elsewhere(opened.st_dev, opened.st_ino, fd, {})) {
    ::close(fd);
    return 0;
  }
  // Found under another identity than the name gave a moment ago, and
  // kept under the one it has.
  if (Descriptor* same = find(all, opened.st_dev, opened.st_ino)) {
    same->spares.push_back(fd);
  } else {
    all.open.push_back(Descriptor{opened.st_dev, opened.st_ino, fd, opened_for_writing(fd), ::getpid(), false, {}});
  }
  return 0;
}

}  // namespace quarnel::store::kept
