// A folder that files are written into on behalf of someone else (a mirrored
// site, exported pages): every file opened, created, renamed, removed or
// stamped through it lies beneath the folder, whatever the relative path
// says and whatever links the folder holds. Paths are resolved from the
// folder's own descriptor, never as text: with openat2 and RESOLVE_BENEATH
// where the kernel has it (links that stay inside are followed), else one
// component at a time with O_NOFOLLOW (every link is refused). A link as
// the last component is never followed, so a file is never written, read or
// stamped through one; a rename replaces the link itself.
//
// Relative paths are '/'-separated; empty and "." components are skipped,
// and an absolute path or a ".." component is refused before any look-up.
// The folder is safe to share between threads: every call is independent.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_error.h"
#include "core/fs/unique_fd.h"
#include "core/result.h"

namespace quarnel::core::fs {

using FsStatus = Result<void, CoreError>;

// How paths beneath the folder are resolved. `automatic` takes openat2 when
// the kernel offers it; the other two force one way (tests use both).
enum class Resolution : std::uint8_t { automatic, beneath, per_component };

// The text of the refusal of a path that would leave the folder.
inline constexpr std::string_view kLeavesFolder = "path leads outside the folder";

struct FileStatus {
  bool regular = false;
  bool directory = false;
  bool symlink = false;  // the last component is a link (not followed)
  bool socket = false;
  mode_t mode = 0;       // the permission bits
  std::uint64_t size = 0;
  std::chrono::system_clock::time_point modified;
};

// Writes all of `bytes` to the open file `fd` at its offset: 0, or the
// errno of the failure.
int write_all(int fd, std::string_view bytes);

// Sets the modification time of the open file `fd`, leaving its access
// time: 0, or the errno of the failure.
int stamp_open_file(int fd, std::chrono::system_clock::time_point time);

class ConfinedFolder {
 public:
  // Opens an existing folder. The folder's own path is the caller's choice
  // and is resolved normally. Errors: io naming the folder.
  static Result<ConfinedFolder, CoreError> open(const std::filesystem::path& folder,
                                                Resolution resolution = Resolution::automatic);
  // The same after creating the folder and its missing ancestors.
  static Result<ConfinedFolder, CoreError> create(const std::filesystem::path& folder,
                                                  Resolution resolution = Resolution::automatic);

  ConfinedFolder(ConfinedFolder&&) noexcept = default;
  ConfinedFolder& operator=(ConfinedFolder&&) noexcept = default;

  const std::filesystem::path& path() const { return path_; }
  // Whether paths are resolved by openat2 (false: component by component).
  bool resolves_beneath() const { return beneath_; }
  // The folder's path joined with `relative`, for messages and events.
  std::filesystem::path path_of(std::string_view relative) const;

  // The existing folder `relative` (empty: this folder) as a folder of its
  // own, resolved beneath this one and held by its own descriptor; its path
  // is path_of(relative).
  Result<ConfinedFolder, CoreError> subfolder(std::string_view relative) const;
  // The held folder named through this process's descriptor table
  // (/proc/self/fd/N): for code that takes paths, so that what it opens
  // beneath this name lies in the held folder, whatever is renamed or
  // linked at path() meanwhile. Valid while this object lives.
  std::filesystem::path descriptor_path() const;

  // Opens `relative` with `flags` (O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC,
  // ...); O_NOFOLLOW and O_CLOEXEC are always added. The parent folder must
  // exist.
  Result<UniqueFd, CoreError> open_file(std::string_view relative, int flags,
                                        mode_t mode = 0666) const;
  // Opens `relative` (a file or a folder) for reading only. Unlike every
  // other call, links are followed, the last one too, as long as each stays
  // beneath the folder: a person's own folder may link within itself.
  // Component by component every link is refused. A FIFO does not hold
  // the open up.
  Result<UniqueFd, CoreError> open_for_reading(std::string_view relative) const;
  // Where the link (or chain of links) `relative` leads, as a path relative
  // to this folder, each link followed only while it stays beneath the
  // folder; for a link to nothing, the name it gives. Errors: kLeavesFolder
  // for a link leading out, for the folder itself and for a name that is no
  // link.
  Result<std::string, CoreError> followed_beneath(std::string_view relative) const;
  // Creates `relative` as a folder with its missing ancestors; an existing
  // folder is fine, an existing file or link in the way is an error.
  FsStatus create_folders(std::string_view relative) const;
  // The same for the folder that holds `relative`.
  FsStatus create_parent_folders(std::string_view relative) const;
  // Renames `from` onto `to`, replacing a file there. Both stay beneath.
  FsStatus rename(std::string_view from, std::string_view to) const;
  // Swaps `a` and `b`, both existing, in one step: each name holds what the
  // other held, and no moment has either name missing or half-written.
  // Where the system or the file system cannot (EINVAL, ENOSYS, ENOTSUP)
  // the error says so and nothing has changed.
  FsStatus exchange(std::string_view a, std::string_view b) const;
  // Removes the file (or link) `relative`; a missing file is no error.
  FsStatus remove_file(std::string_view relative) const;
  // Forces the folder itself to disk: the renames done in it survive a
  // crash of the machine.
  FsStatus sync() const;
  // What `relative` is, without following a last link; none when missing.
  Result<std::optional<FileStatus>, CoreError> status(std::string_view relative) const;
  // Sets the last-modification time of the existing file, leaving its
  // access time; the file is opened for writing to do it.
  FsStatus set_modified_time(std::string_view relative,
                             std::chrono::system_clock::time_point time) const;
  // The whole file, or its first `limit` bytes.
  Result<std::string, CoreError> read_file(
      std::string_view relative, std::size_t limit = std::numeric_limits<std::size_t>::max()) const;
  // Writes `bytes` to `relative`, created or truncated.
  FsStatus write_file(std::string_view relative, std::string_view bytes, mode_t mode = 0666) const;
  // Writes `bytes` to `temporary` (whatever held that name is removed
  // first) and renames it onto `relative`, so a reader sees the old file or
  // the new one, whole, and so does whoever looks after a stop at any
  // moment. The new file gets `modified` as its modification time when
  // given. A failed write or rename leaves `temporary` behind and
  // `relative` untouched. Nothing is forced to disk: a crash of the machine
  // may still lose the new bytes.
  FsStatus replace_file(std::string_view relative, std::string_view temporary,
                        std::string_view bytes, mode_t mode = 0666,
                        std::optional<std::chrono::system_clock::time_point> modified = std::nullopt) const;

 private:
  ConfinedFolder(std::filesystem::path path, UniqueFd root, bool beneath)
      : path_(std::move(path)), root_(std::move(root)), beneath_(beneath) {}

  struct Parent {
    UniqueFd folder;   // the folder holding the last component
    std::string name;  // the last component ("." for the folder itself)
  };
  Result<Parent, CoreError> open_parent(std::string_view relative) const;
  Result<UniqueFd, CoreError> open_folder_path(std::string_view relative,
                                               std::string_view shown) const;
  CoreError error(std::string_view relative, int code) const;

  std::filesystem::path path_;
  UniqueFd root_;
  bool beneath_ = false;
};

// Whether `path` names something beneath a held folder's descriptor path
// (/proc/self/fd/N/name, not the descriptor /proc/self/fd/N itself): a
// writer given such a path never follows a link out of the folder.
bool is_beneath_descriptor_path(const std::filesystem::path& path);

}  // namespace quarnel::core::fs
