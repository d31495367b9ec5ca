/*
 * Replaces a file in one step and reads files whole. A write goes to a new file in the target's
 * folder, is synced, and is then renamed over the target, so a reader opening the path finds
 * either the old content or the new, not a part. The folder is synced last, as the rename is an
 * entry in it. If a step fails, the temporary file is removed and the first error is returned.
 */
#include "service/data_dir/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/encoding/utf8.h"
#include "core/fs/durable_write.h"
#include "core/os_random.h"

namespace quarnel::service {

namespace {

constexpr mode_t kPrivateMode = 0600;

// Has to be called straight after the failing call, since a later one may overwrite errno.
std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

std::error_code write_synced(const std::filesystem::path& path, std::string_view bytes) {
  return core::fs::write_file_synced(path, bytes, kPrivateMode);
}

void sync_folder(const std::filesystem::path& folder) { core::fs::sync_folder(folder); }

}  // namespace

// In the same folder, because rename does not work across file systems. The random part keeps
// simultaneous writers apart: a.json becomes .a.json.<random hex>.tmp.
std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
  std::string name = path.filename().string();
  if (!core::is_valid_utf8(name)) name = "file";
  return path.parent_path() / ("." + name + "." + core::random_uuid_hex() + ".tmp");
}

namespace {

// Through `temporary`, which is left behind when the rename fails.
ServiceResult<void> write_file_via(const std::filesystem::path& path,
                                   const std::filesystem::path& temporary, std::string_view bytes) {
  const std::filesystem::path parent = path.parent_path();
  if (parent.empty()) return core::fail(ServiceError::invalid_input("path has no parent"));
  std::error_code ec;
  std::filesystem::create_directories(parent, ec);
  if (ec) return core::fail(ServiceError::from_io(ec, parent));
  // The file named is the one meant: the temporary one is an inner step.
  if (std::error_code written = write_synced(temporary, bytes)) {
    return core::fail(ServiceError::from_io(written, path));
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    return core::fail(ServiceError::from_io(last_error(), path));
  }
  sync_folder(parent);
  return {};
}

}  // namespace

ServiceResult<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes) {
  // A bare name such as a.json is refused, even though it would be valid relative to the working
  // directory.
  if (path.parent_path().empty()) return core::fail(ServiceError::invalid_input("path has no parent"));
  const std::filesystem::path temporary = temporary_path_for(path);
  auto written = write_file_via(path, temporary, bytes);
  if (!written) {
    std::error_code ignored;
    // The outcome of the removal is dropped, so it cannot hide the write error.
    std::filesystem::remove(temporary, ignored);
  }
  return written;
}

ServiceResult<std::string> read_whole_file(const std::filesystem::path& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return core::fail(ServiceError::from_io(last_error(), path));
  std::string out;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A signal interrupted the read before any data arrived, so it is tried again.
      if (errno == EINTR) continue;
      // Saved before the close, which may change errno.
      const std::error_code error = last_error();
      ::close(fd);
      return core::fail(ServiceError::from_io(error, path));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

}  // namespace quarnel::service
