/*
 * Maps a schedule id to a lock file, tries a non-blocking flock on it, and wraps that try in a
 * short retry loop. The descriptor returned is the lock: it lasts until the caller closes it.
 */
#include "service/schedules/schedule_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "core/text/fnv1a.h"

namespace quarnel::service {

std::filesystem::path schedule_lock_path(const std::filesystem::path& data_dir, const std::string& id) {
  const std::uint64_t hash = core::text::fnv1a_64(id);
  char name[48];
  std::snprintf(name, sizeof name, "schedule-%016llx.lock", static_cast<unsigned long long>(hash));
  return data_dir / name;
}

int take_schedule_lock(const std::filesystem::path& data_dir, const std::string& id) {
  const int fd = ::open(schedule_lock_path(data_dir, id).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return -2;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Kept before close, which may overwrite errno.
    const int error = errno;
    ::close(fd);
    return error == EWOULDBLOCK ? -1 : -2;
  }
  return fd;
}

int take_schedule_lock_soon(const std::filesystem::path& data_dir, const std::string& id,
                            const std::function<void(std::chrono::milliseconds)>& pause) {
  for (int attempt = 1;; ++attempt) {
    const int fd = take_schedule_lock(data_dir, id);
    // Only -1 is worth waiting for: a descriptor or -2 returns at once, and the last attempt
    // returns without a pause.
    if (fd != -1 || attempt == kBriefLockAttempts) return fd;
    pause(std::chrono::milliseconds(1 << (attempt - 1)));
  }
}

}  // namespace quarnel::service
