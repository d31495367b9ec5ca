/*
 * Makes a folder refuse new files for the lifetime of an object, first through its mode bits and,
 * for root, through the immutable flag. A real attempt to create a file decides whether that
 * worked.
 */
#include "testing/unwritable_folder.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

namespace quarnel::testing {
namespace {

namespace fs = std::filesystem;

bool can_create_in(const fs::path& folder) {
  const fs::path probe = folder / ".quarnel-write-probe";
  // O_EXCL fails on an existing name, so the file unlinked below is one this call created.
  const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::close(fd);
  ::unlink(probe.c_str());
  return true;
}

bool set_immutable(const fs::path& folder, bool on) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  int flags = 0;
  bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (done) {
    // Changes one bit of the flags just read, so the folder's other attributes survive.
    flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  ::close(fd);
  return done;
}

}  // namespace

UnwritableFolder::UnwritableFolder(fs::path folder) : folder_(std::move(folder)) {
  std::error_code ec;
  perms_ = fs::status(folder_, ec).permissions();
  if (ec) return;
  fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, ec);
  // Root bypasses mode bits but not the immutable flag.
  if (can_create_in(folder_) && ::geteuid() == 0) immutable_ = set_immutable(folder_, true);
  held_ = !can_create_in(folder_);
}

UnwritableFolder::~UnwritableFolder() {
  // The flag goes first, since an immutable folder rejects permission changes.
  if (immutable_) set_immutable(folder_, false);
  std::error_code ec;
  fs::permissions(folder_, perms_, ec);
}

}  // namespace quarnel::testing
