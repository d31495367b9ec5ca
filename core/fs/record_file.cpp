#include "core/fs/record_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>

#include <spdlog/spdlog.h>

#include "core/encoding/utf8.h"
#include "core/fs/durable_write.h"
#include "core/fs/link_target.h"
#include "core/fs/record_file_testing.h"

namespace quarnel::core::fs {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxBrokenNumber = 100000;
// A file that changes under a reader again and again is read this often
// before the reader gives up on it.
constexpr int kMaxRereads = 8;
// A file that does not read but was written this recently may be in the
// middle of an edit made in place (cut to nothing, then written): it is
// read again once this much after its change before it is moved aside, as
// the move would take the editor's file away, and its next writes with it.
constexpr std::chrono::nanoseconds kSetAsideGrace = std::chrono::milliseconds(250);

std::mutex g_grace_wait_mutex;
std::function<void(std::chrono::nanoseconds)> g_grace_wait;

// How long the file of this stamp is still within its grace; none once
// it is past. A change dated ahead of the clock waits the whole grace.
std::optional<std::chrono::nanoseconds> grace_left(const FileStamp& stamp) {
  const auto now = std::chrono::duration_cast<std::chrono::nanoseconds>(
      std::chrono::system_clock::now().time_since_epoch());
  const auto age = now - std::chrono::nanoseconds(stamp.modified_ns);
  if (age >= kSetAsideGrace) return std::nullopt;
  if (age < std::chrono::nanoseconds::zero()) return kSetAsideGrace;
  return kSetAsideGrace - age;
}

void wait_out_grace(std::chrono::nanoseconds left) {
  std::function<void(std::chrono::nanoseconds)> wait;
  {
    std::lock_guard lock(g_grace_wait_mutex);
    wait = g_grace_wait;
  }
  if (wait) {
    wait(left);
  } else {
    std::this_thread::sleep_for(left);
  }
}

std::error_code last_error() { return std::error_code(errno, std::generic_category()); }

struct FileText {
  bool found = false;
  std::string text;
  FileStamp stamp;
};

FileStamp stamp_of(const struct stat& st) {
  return FileStamp{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino),
                   static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
                   static_cast<std::uint64_t>(st.st_size)};
}

CoreError unreadable(const fs::path& path, const std::error_code& error) {
  return CoreError::io(unreadable_message(path, error), error);
}

Result<FileText, CoreError> read_text(const fs::path& path) {
  // Opened without waiting: a FIFO (or a link to one) would hold the open
  // until some other program writes to it.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (!fd) {
    if (errno == ENOENT || errno == ENOTDIR) return FileText{};
    return fail(unreadable(path, last_error()));
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return fail(unreadable(path, last_error()));
  if (S_ISDIR(st.st_mode)) return fail(unreadable(path, std::make_error_code(std::errc::is_a_directory)));
  // A device or a FIFO is no file of records: its reads may never end, and
  // moving it aside as broken would take away what other programs use.
  if (!S_ISREG(st.st_mode)) {
    return fail(CoreError::io(path.string() + " is not a regular file (a device or a FIFO)",
                              std::make_error_code(std::errc::invalid_argument)));
  }
  FileText out{true, {}, stamp_of(st)};
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(unreadable(path, last_error()));
    }
    if (n == 0) break;
    out.text.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

// A rename that never replaces what is at `to` (EEXIST instead).
int rename_no_replace(const fs::path& from, const fs::path& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return errno;
  // A file system without the flag: a second name, then the first one goes.
  if (::link(from.c_str(), to.c_str()) != 0) return errno;
  if (::unlink(from.c_str()) != 0) return errno;
  return 0;
}

bool exists_no_follow(const fs::path& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

bool same_file(const FileText& a, const FileText& b) {
  return a.found && b.found && a.stamp.device == b.stamp.device && a.stamp.inode == b.stamp.inode &&
         a.text == b.text;
}

std::optional<std::string> refusal(const FileText& file, const RecordTextReader& read) {
  if (!is_valid_utf8(file.text)) return std::string("stream did not contain valid UTF-8");
  return read(file.text);
}

}  // namespace

std::optional<FileStamp> file_stamp(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return stamp_of(st);
}

fs::path record_lock_path(const fs::path& file) {
  // Beside the file a write replaces: two names linked to one file (two
  // data folders sharing one settings file) take one lock.
  fs::path lock = record_write_target(file);
  lock.replace_extension(".lock");
  return lock;
}

Result<fs::path, std::error_code> move_aside(const fs::path& file, std::string_view suffix) {
  fs::path aside = file;
  aside += std::string(suffix);
  // The file is taken out of the way under a name of this move's own first:
  // when another process has moved it already, nothing set aside before is
  // shifted to make room for a file that is not there.
  static std::atomic<unsigned> moves{0};
  fs::path moving = aside;
  moving += ".moving." + std::to_string(::getpid()) + "." + std::to_string(moves.fetch_add(1));
  if (const int code = rename_no_replace(file, moving); code != 0) {
    return fail(std::error_code(code, std::generic_category()));
  }
  const auto put_back = [&](int code) {
    (void)rename_no_replace(moving, file);
    return fail(std::error_code(code, std::generic_category()));
  };
  for (int attempt = 0; attempt < 64; ++attempt) {
    if (exists_no_follow(aside)) {
      for (int n = 1; n <= kMaxBrokenNumber; ++n) {
        fs::path older = aside;
        older += "." + std::to_string(n);
        const int code = rename_no_replace(aside, older);
        if (code == 0 || code == ENOENT) break;
        if (code != EEXIST) return put_back(code);
      }
    }
    const int code = rename_no_replace(moving, aside);
    if (code == 0) {
      sync_folder(file.parent_path().empty() ? fs::path(".") : file.parent_path());
      return aside;
    }
    // Another process moved a file there meanwhile: make room again.
    if (code != EEXIST) return put_back(code);
  }
  return put_back(EEXIST);
}

fs::path broken_path(const fs::path& file) {
  fs::path broken = file;
  broken += ".broken";
  return broken;
}

std::string set_aside_message(const fs::path& file, std::string_view reason, const fs::path& aside) {
  return file.string() + " is invalid (" + std::string(reason) + "); kept as " + aside.filename().string();
}

std::string kept_value_message(const fs::path& file, std::string_view field, std::string_view reason) {
  return file.string() + ": " + std::string(field) + " is invalid (" + std::string(reason) +
         "); its value is kept in the file as it is and the default is used";
}

std::string unreadable_message(const fs::path& file, const std::error_code& error) {
  if (error == std::errc::is_a_directory) return file.string() + " is a folder, not a file";
  return file.string() + " cannot be read: " + error.message();
}

Result<RecordFileRead, CoreError> read_record_file(const fs::path& path, const RecordTextReader& read, LockHeld held,
                                                   RefusedFile refused) {
  RecordFileRead out;
  std::optional<RecordFileLock> lock;
  bool waited = false;
  for (int round = 0; round < kMaxRereads; ++round) {
    auto file = read_text(path);
    if (!file) return fail(std::move(file).error());
    if (!file->found) return out;
    std::optional<std::string> reason = refusal(*file, read);
    if (!reason || refused == RefusedFile::leave) {
      out.found = true;
      out.stamp = file->stamp;
      out.refused = std::move(reason);
      return out;
    }
    if (!waited) {
      if (const auto left = grace_left(file->stamp)) {
        // Once: a file rewritten again and again is still moved in the end.
        waited = true;
        wait_out_grace(*left);
        continue;
      }
    }
    if (held == LockHeld::no && !lock) {
      // The move waits for writers, and the file is read once more under
      // the lock: a file a writer has just put in its place is not moved.
      auto taken = lock_record_file(path);
      if (taken) {
        lock.emplace(std::move(*taken));
        continue;
      }
    }
    // Still the file that was read: the move takes that one aside.
    auto again = read_text(path);
    if (!again || !same_file(*file, *again)) continue;
    // The file a link leads to is the one set aside: the link stays, and
    // the next save writes through it.
    auto moved = move_aside(record_write_target(path), ".broken");
    if (!moved) {
      return fail(CoreError::io(path.string() + " is invalid (" + *reason + ") and cannot be moved aside: " +
                                    moved.error().message(),
                                moved.error()));
    }
    out.set_aside.push_back(set_aside_message(path, *reason, *moved));
    spdlog::warn("{}", out.set_aside.back());
    return out;
  }
  return fail(CoreError::io(path.string() + " changes too often to be read"));
}

void set_set_aside_grace_wait_for_testing(std::function<void(std::chrono::nanoseconds)> wait) {
  std::lock_guard lock(g_grace_wait_mutex);
  g_grace_wait = std::move(wait);
}

fs::path record_write_target(const fs::path& path) {
  // A chain that cannot be followed is written as named: the write then
  // fails or replaces the name, as it did before links were followed.
  auto target = link_target(path);
  return target ? *target : path;
}

Result<void, CoreError> write_record_file(const fs::path& named, std::string_view text, unsigned mode) {
  // The folder of the name given is made; a link's target folder is not:
  // a link into a folder that is gone is an error, never a new tree.
  const fs::path parent = named.parent_path().empty() ? fs::path(".") : named.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  if (ec) return fail(CoreError::io(parent.string() + ": " + ec.message(), ec));
  const fs::path path = record_write_target(named);
  if (std::error_code written = replace_file_durably(path, text, mode)) {
    return fail(CoreError::io(path.string() + ": " + written.message(), written));
  }
  return {};
}

std::string lock_wait_message(const fs::path& lock, std::chrono::milliseconds waited) {
  const std::string how_long = waited >= std::chrono::seconds(1)
                                   ? std::to_string(std::chrono::duration_cast<std::chrono::seconds>(waited).count()) + " s"
                                   : std::to_string(waited.count()) + " ms";
  return lock.string() + ": another program has held this lock for " + how_long + "; nothing was changed";
}

bool lock_timed_out(const CoreError& error) {
  return error.system_error == std::errc::timed_out;
}

Result<RecordFileLock, CoreError> lock_record_file(const fs::path& file, std::chrono::milliseconds wait) {
  const fs::path parent = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  std::error_code ec;
  fs::create_directories(parent, ec);
  const fs::path path = record_lock_path(file);
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
  if (!fd) return fail(CoreError::io(path.string() + ": " + std::strerror(errno), last_error()));
  // Asked without blocking, again and again, so that the wait has an end.
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::chrono::milliseconds pause{1};
  for (;;) {
    if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) return RecordFileLock(std::move(fd));
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return fail(CoreError::io(path.string() + ": " + std::strerror(errno), last_error()));
    const auto now = std::chrono::steady_clock::now();
    if (now >= deadline) {
      return fail(CoreError::io(lock_wait_message(path, wait), std::make_error_code(std::errc::timed_out)));
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
    pause = std::min(pause * 2, std::chrono::milliseconds{20});
  }
}

Result<RecordFileRead, CoreError> update_record_file(const fs::path& path, unsigned mode,
                                                     const RecordTextReader& read, const RecordFileChange& change,
                                                     RefusedFile refused, std::chrono::milliseconds wait) {
  auto lock = lock_record_file(path, wait);
  if (!lock && lock_timed_out(lock.error())) return fail(std::move(lock).error());
  auto current = read_record_file(path, read, lock ? LockHeld::yes : LockHeld::no, refused);
  if (!current) return current;
  auto text = change(*current);
  if (!text) return fail(std::move(text).error());
  if (*text) {
    if (auto written = write_record_file(path, **text, mode); !written) return fail(std::move(written).error());
    current->stamp = file_stamp(path);  // still under the lock: the version written
  }
  return current;
}

}  // namespace quarnel::core::fs
