/*
 * Replaces a file through a synced temporary sibling and a rename, passing failures up as codes
 * taken from errno. Renaming before the data is synced could leave the target's name on incomplete
 * contents after a crash. The folder is synced last because the rename is a change to the folder
 * itself.
 */
#include "core/fs/durable_write.h"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

namespace quarnel::core::fs {

namespace {
std::error_code last_error() {
  return std::error_code(errno, std::generic_category());
}
}  // namespace

std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, static_cast<mode_t>(mode));
  if (fd < 0) return last_error();
  std::error_code error;
  // An existing file keeps its mode through O_CREAT; set it anyway.
  if (::fchmod(fd, static_cast<mode_t>(mode)) != 0) error = last_error();
  std::size_t written = 0;
  // write may take fewer bytes than asked: if it takes 4 of 10, the next call starts at offset 4
  // with 6 left. EINTR means nothing was written, so the same span is tried again.
  while (!error && written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = last_error();
    } else {
      written += static_cast<std::size_t>(n);
    }
  }
  if (!error && ::fsync(fd) != 0) error = last_error();
  // Reached after a failure too, so the descriptor is always released; the earlier error wins over
  // one from close.
  if (::close(fd) != 0 && !error) error = last_error();
  return error;
}

void sync_folder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

std::filesystem::path unique_temporary_path(const std::filesystem::path& path) {
  std::uint64_t r = 0;
  if (::getrandom(&r, sizeof r, 0) != static_cast<ssize_t>(sizeof r)) {
    r = static_cast<std::uint64_t>(::getpid()) * 0x9E3779B97F4A7C15ull ^ static_cast<std::uint64_t>(::time(nullptr));
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string suffix;
  // Lowest four bits first: r = 0x2F gives "f2" and then fourteen zeros.
  for (int i = 0; i < 16; ++i) suffix.push_back(kHex[(r >> (i * 4)) & 0xF]);
  return path.parent_path() / ("." + path.filename().string() + "." + suffix + ".tmp");
}

std::error_code replace_file_durably(const std::filesystem::path& path, std::string_view bytes, unsigned mode) {
  const std::filesystem::path temporary = unique_temporary_path(path);
  std::error_code error = write_file_synced(temporary, bytes, mode);
  if (!error && ::rename(temporary.c_str(), path.c_str()) != 0) error = last_error();
  if (error) {
    std::error_code ignored;
    // A separate code keeps a failed removal from hiding the error returned.
    std::filesystem::remove(temporary, ignored);
    return error;
  }
  sync_folder(path.parent_path());
  return {};
}

}  // namespace quarnel::core::fs
