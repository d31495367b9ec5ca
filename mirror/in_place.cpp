/*
 * Writes a whole file through a descriptor opened beneath a confined folder. write_in_place first
 * tries to create the file, makes missing folders or opens the existing file as the error demands,
 * then writes, stamps and closes in that order. Errors come back as values that carry the file's
 * shown path.
 */
#include "mirror/in_place.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace quarnel::mirror {

namespace {

core::CoreError failure(const std::string& shown, int code) {
  return core::CoreError::io(shown + ": " + std::strerror(code), std::error_code(code, std::generic_category()));
}

}  // namespace

std::optional<core::CoreError> overwrite_file(int fd, std::string_view bytes, const std::string& shown,
                                              bool cut) {
  off_t at = 0;
  // pwrite may take fewer bytes than asked, so the rest goes out at the advanced offset; an
  // interrupted call is repeated. at ends as the full length, which the cut uses.
  while (!bytes.empty()) {
    const ssize_t n = ::pwrite(fd, bytes.data(), bytes.size(), at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return failure(shown, errno);
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
    at += n;
  }
  if (cut && ::ftruncate(fd, at) != 0) return failure(shown, errno);
  return std::nullopt;
}

void stamp_file(int fd, std::chrono::system_clock::time_point time) {
  const auto since = time.time_since_epoch();
  // Rounding down keeps the nanoseconds from going negative: half a second before 1970 becomes -1
  // s and 500000000 ns. UTIME_OMIT leaves the access time alone.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
  const timespec times[2] = {
      {0, UTIME_OMIT},
      {static_cast<time_t>(seconds.count()),
       static_cast<long>(std::chrono::duration_cast<std::chrono::nanoseconds>(since - seconds).count())}};
  (void)::futimens(fd, times);
}

std::optional<core::CoreError> write_in_place(const core::fs::ConfinedFolder& folder, const std::string& path,
                                              std::string_view bytes,
                                              std::optional<std::chrono::system_clock::time_point> stamp) {
  // A new file needs no cut; the folders are made only when the first try
  // finds them missing.
  bool fresh = true;
  // O_EXCL makes success mean that the file is new, so fresh can be trusted to skip the cut.
  auto fd = folder.open_file(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  if (!fd && fd.error().system_error == std::errc::no_such_file_or_directory) {
    if (auto made = folder.create_parent_folders(path); !made) return made.error();
    fd = folder.open_file(path, O_WRONLY | O_CREAT | O_EXCL, 0644);
  }
  if (!fd && fd.error().system_error == std::errc::file_exists) {
    fresh = false;
    fd = folder.open_file(path, O_WRONLY);
  }
  if (!fd) return fd.error();
  const std::string shown = folder.path_of(path).string();
  if (auto failed = overwrite_file(fd->get(), bytes, shown, !fresh)) return failed;
  // Stamped after the writing, which would itself set a newer modification time.
  if (stamp) stamp_file(fd->get(), *stamp);
  // The handle gives up the descriptor so that the result of close can be reported.
  if (::close(fd->release()) != 0) return failure(shown, errno);
  return std::nullopt;
}

}  // namespace quarnel::mirror
