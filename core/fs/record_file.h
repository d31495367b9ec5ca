// A file of records: a document the program keeps in its data folder (the
// settings, the mirror jobs, a plug-in's state, the cookie jar, ...), read
// whole, replaced whole, and shared with other processes, some of them other
// versions of the program. Whatever happens to it, nothing it holds is lost
// unseen:
//
// - A file that is not there reads as no file.
// - A file that cannot be read at all (a folder, no permission, no
//   descriptor left) stays where it is and is an error: whoever meant to
//   save over it must not, or its contents would go without anyone seeing
//   them.
// - A file that reads but is not the document (not UTF-8 text, or refused by
//   its own reader: not JSON, cut short, a value this version cannot take)
//   is moved aside to NAME.broken (beside the file a link leads to, the
//   link kept), an older NAME.broken first moving on to
//   the first free NAME.broken.N, so that no copy is ever replaced; the move
//   is logged and given back to the caller, and the file then reads as
//   absent. A file the user names and mends by hand (a crawl profile) is
//   instead left where it is, its reason given back, for the caller to
//   refuse what it meant to do with it.
// - Writes replace the file through a temporary file forced to disk and a
//   rename, with the mode given; a file that is a symbolic link has the
//   file it leads to replaced, and stays a link.
// - A file that several processes change is changed under an exclusive lock
//   on its lock file (the file's name without its extension, then ".lock":
//   settings.lock beside settings.json), re-read under the lock, so that a
//   change another process saved meanwhile is kept.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/core_error.h"
#include "core/fs/unique_fd.h"
#include "core/result.h"

namespace quarnel::core::fs {

// One version of a file that is replaced by renames: each version is a file
// of its own, so a reader that kept the stamp of what it read can tell
// cheaply whether another process has written since.
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t modified_ns = 0;
  std::uint64_t size = 0;
  friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// None when there is no file at `path`.
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

// Reads the text of the file; the reason it does not read, or none.
using RecordTextReader = std::function<std::optional<std::string>(std::string_view text)>;

struct RecordFileRead {
  bool found = false;                  // a file was there and its text read
  std::vector<std::string> set_aside;  // one sentence for each file moved aside
  // Why the file, left where it was (RefusedFile::leave), did not read.
  std::optional<std::string> refused;
  // The version read; after a change that wrote, the version written.
  std::optional<FileStamp> stamp;
};

// Whether the caller already holds the file's lock (a read inside a change).
enum class LockHeld : bool { no, yes };

// What becomes of a file that does not read.
enum class RefusedFile : bool { move_aside, leave };

// "settings.json" -> "settings.lock", "a.state.json" -> "a.state.lock",
// beside the file a link leads to (record_write_target), so that every
// name of one file takes one lock.
std::filesystem::path record_lock_path(const std::filesystem::path& file);

// The name a file that does not read was moved to: NAME.broken.
std::filesystem::path broken_path(const std::filesystem::path& file);

// Moves NAME to NAME{suffix} (".broken"), a file there before moving on to
// the first free NAME{suffix}.N, so that no copy set aside is ever replaced.
// Gives the new name, or the system's error (no such file: nothing there).
Result<std::filesystem::path, std::error_code> move_aside(const std::filesystem::path& file,
                                                          std::string_view suffix);

// "{path} is invalid ({reason}); kept as {aside}".
std::string set_aside_message(const std::filesystem::path& file, std::string_view reason,
                              const std::filesystem::path& aside);

// "{path}: {field} is invalid ({reason}); its value is kept in the file as
// it is and the default is used": a value of one field that this version
// cannot read, kept aside (core/json/set_aside.h).
std::string kept_value_message(const std::filesystem::path& file, std::string_view field, std::string_view reason);

// "{path} is a folder, not a file", "{path} cannot be read: {reason}".
std::string unreadable_message(const std::filesystem::path& file, const std::error_code& error);

// Reads the whole file through `read`, as the header says. A file moved
// aside without the lock held takes the lock for the move, so that it never
// moves a file another process has just written. Errors: io, naming the
// file, for a file that cannot be read or a refused file that cannot be
// moved aside.
Result<RecordFileRead, CoreError> read_record_file(const std::filesystem::path& path, const RecordTextReader& read,
                                                   LockHeld held = LockHeld::no,
                                                   RefusedFile refused = RefusedFile::move_aside);

// The file a write of `path` replaces: where `path` is a symbolic link (a
// chain of them), the file it leads to, so that the link stays a link and
// the file it names takes the new text; else `path` itself.
std::filesystem::path record_write_target(const std::filesystem::path& path);

// Replaces the file with `text`, creating the folder of the name given; a
// link is kept (record_write_target), and one into a folder that is not
// there fails. Errors: io, naming the file, with the system's
// reason.
Result<void, CoreError> write_record_file(const std::filesystem::path& path, std::string_view text, unsigned mode);

// How long a change waits for another program to let go of a file's lock.
// Holders keep it only for a read, a change in memory and a write (never
// across a script, a fetch or a crawl), so a wait this long means a holder
// that is stuck.
inline constexpr std::chrono::milliseconds kRecordLockWait{30000};

// "{lock path}: another program has held this lock for {N} s; nothing was
// changed" (in ms below a second).
std::string lock_wait_message(const std::filesystem::path& lock, std::chrono::milliseconds waited);

// A held exclusive lock on a file's lock file; released when it goes.
class RecordFileLock {
 public:
  RecordFileLock(RecordFileLock&&) noexcept = default;
  RecordFileLock& operator=(RecordFileLock&&) noexcept = default;

 private:
  friend Result<RecordFileLock, CoreError> lock_record_file(const std::filesystem::path& file,
                                                            std::chrono::milliseconds wait);
  explicit RecordFileLock(UniqueFd fd) : fd_(std::move(fd)) {}
  UniqueFd fd_;
};

// Waits up to `wait` for other holders. Errors: io, when the lock file
// cannot be created or locked (a read-only folder): the caller decides
// whether to go on without it; io with std::errc::timed_out and
// lock_wait_message when the wait ran out, which no caller may go on
// without (lock_timed_out).
Result<RecordFileLock, CoreError> lock_record_file(const std::filesystem::path& file,
                                                   std::chrono::milliseconds wait = kRecordLockWait);

// Whether a lock_record_file error is the wait running out.
bool lock_timed_out(const CoreError& error);

// What a change of the file decides, given the file as read under the lock:
// the new text, or none to leave the file as it is.
using RecordFileChange = std::function<Result<std::optional<std::string>, CoreError>(const RecordFileRead& read)>;

// The locked read-change-write: lock, read through `read`, `change`, write.
// A file that cannot be read fails it before `change` runs. Where the lock
// cannot be had (a read-only folder) the change runs without it; a wait
// for it that runs out fails it.
Result<RecordFileRead, CoreError> update_record_file(const std::filesystem::path& path, unsigned mode,
                                                     const RecordTextReader& read, const RecordFileChange& change,
                                                     RefusedFile refused = RefusedFile::move_aside,
                                                     std::chrono::milliseconds wait = kRecordLockWait);

}  // namespace quarnel::core::fs
