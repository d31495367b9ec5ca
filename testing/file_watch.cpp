/*
 * Sets one inotify watch on the file and one on its folder, both feeding a single non-blocking
 * descriptor that seen() empties and turns into short words.
 */
#include "testing/file_watch.h"

#include <sys/inotify.h>
#include <unistd.h>

namespace quarnel::testing {

FileWatch::FileWatch(const std::filesystem::path& file) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ < 0) return;
  file_watch_ = ::inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS | IN_MODIFY | IN_ATTRIB);
  folder_watch_ = ::inotify_add_watch(fd_, file.parent_path().c_str(), IN_CREATE | IN_MOVED_TO);
}

FileWatch::~FileWatch() {
  if (fd_ >= 0) ::close(fd_);
}

std::vector<std::string> FileWatch::seen() {
  std::vector<std::string> out;
  if (fd_ < 0) return out;
  alignas(inotify_event) char buffer[8192];
  // An empty queue makes read() fail instead of waiting, which ends the loop.
  for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
    for (char* at = buffer; at < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(at);
      if (event->mask & IN_OPEN) out.emplace_back("open");
      if (event->mask & IN_ACCESS) out.emplace_back("read");
      if (event->mask & IN_MODIFY) out.emplace_back("write");
      if (event->mask & IN_ATTRIB) out.emplace_back("attributes");
      if (event->mask & (IN_CREATE | IN_MOVED_TO)) out.emplace_back("created " + std::string(event->name));
      // Events vary in size: a folder event is followed by `len` bytes of padded name, so the step
      // to the next one must include them.
      at += sizeof(inotify_event) + event->len;
    }
  }
  return out;
}

}  // namespace quarnel::testing
