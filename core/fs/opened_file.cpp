/*
 * Opens a file once and takes its type and size from the descriptor; the path methods go through
 * that descriptor's /proc/self/fd entry, so they hold only while fd stays open.
 */
#include "core/fs/opened_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace quarnel::core::fs {

std::filesystem::path OpenedFile::read_path() const {
  return std::filesystem::path("/proc/self/fd") / std::to_string(fd.get());
}

Result<std::filesystem::path, std::error_code> OpenedFile::real_path() const {
  std::error_code ec;
  // The kernel keeps this link current: it follows a rename, and ends in " (deleted)" once the
  // name is removed.
  std::filesystem::path real = std::filesystem::read_symlink(read_path(), ec);
  if (ec) return fail(ec);
  return real;
}

Result<OpenedFile, std::error_code> open_for_reading(const std::filesystem::path& path) {
  OpenedFile file;
  // O_NOCTTY keeps a terminal opened here from becoming the process's controlling one.
  file.fd = UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!file.fd) return fail(std::error_code(errno, std::generic_category()));
  struct stat info {};
  if (::fstat(file.fd.get(), &info) != 0) return fail(std::error_code(errno, std::generic_category()));
  file.regular = S_ISREG(info.st_mode);
  file.directory = S_ISDIR(info.st_mode);
  file.size = static_cast<std::uint64_t>(info.st_size);
  ::fcntl(file.fd.get(), F_SETFL, ::fcntl(file.fd.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

// Compares whole components, not characters: /data/ab is not inside /data/a, because "ab" differs
// from "a".
bool lies_inside(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto f = folder.begin();
  auto p = path.begin();
  for (; f != folder.end(); ++f, ++p) {
    if (f->empty()) continue;  // a trailing separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

}  // namespace quarnel::core::fs
