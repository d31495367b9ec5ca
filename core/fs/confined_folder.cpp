/*
 * Turns '/'-separated relative paths into file operations that start at one held folder
 * descriptor. Each path is first split into components, which refuses absolute paths and ".."; the
 * folder holding the last component is then opened, either by one openat2 call or by a walk of
 * single openat calls. Most operations act on that last name relative to the parent descriptor
 * just opened, so the parent's path is not looked up a second time. Failures pass through one
 * function that turns errno values into messages and gives every refusal the same code. Calls
 * share only the root descriptor, the stored path and the chosen way of resolving.
 */
#include "core/fs/confined_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/fs/injected_failures.h"

namespace quarnel::core::fs {

namespace {

// Where a held folder is named by its descriptor.
constexpr std::string_view kDescriptorFolder = "/proc/self/fd";

// The kernel fails with EXDEV when a path or link would climb above the starting descriptor, and
// with ELOOP on a magic link such as those under /proc/self/fd.
constexpr std::uint64_t kBeneath = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
// Our own code for a refused path; reported with kLeavesFolder.
constexpr int kRefused = -1;

// Returns a descriptor, or -1 with errno set, like openat. The kernel rejects a non-zero mode when
// the flags create nothing, so callers that only open pass 0.
int openat2_call(int dirfd, const char* path, std::uint64_t flags, std::uint64_t mode,
                 std::uint64_t resolve) {
  // Zeroed first, so that no field is handed to the kernel with a stray value.
  open_how how{};
  how.flags = flags;
  how.mode = mode;
  how.resolve = resolve;
  return static_cast<int>(::syscall(SYS_openat2, dirfd, path, &how, sizeof how));
}

// The components of a relative path, or kRefused for an absolute path or a
// ".." anywhere.
struct Components {
  // Views into the string given to split(), which must outlive them.
  std::vector<std::string_view> parts;
  // When set, parts holds only what came before the refusal ("a/../b" leaves just "a"), so callers
  // test this before using parts.
  bool refused = false;
};

// Works on the text alone, without touching the file system. "a//./b/" gives "a" and "b"; "", "."
// and "./" give no parts, which callers take as the folder itself.
Components split(std::string_view relative) {
  Components out;
  if (!relative.empty() && relative.front() == '/') {
    out.refused = true;
    return out;
  }
  std::size_t start = 0;
  // The last round sets slash to the size and start to one past it, which ends the loop; an empty
  // path makes one round with an empty part.
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    if (slash == std::string_view::npos) slash = relative.size();
    const std::string_view part = relative.substr(start, slash - start);
    // Refused even where it would stay inside, as in "a/../b": if "a" is a link, dropping the pair
    // from the text can name another place than the kernel would reach.
    if (part == "..") {
      out.refused = true;
      return out;
    }
    if (!part.empty() && part != ".") out.parts.push_back(part);
    start = slash + 1;
  }
  return out;
}

// Joins the first count components: of "a", "b", "c", a count of 2 gives "a/b". A count of 0 gives
// "", which open_folder_path() takes as the root.
std::string join(const std::vector<std::string_view>& parts, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i) out += '/';
    out += parts[i];
  }
  return out;
}

// Gives the caller a descriptor of its own to keep or replace while the root stays open. On
// failure the result is invalid and errno tells why.
UniqueFd duplicate(int fd) {
  return UniqueFd(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
}

// Asked after a failed open to tell a link from a plain file. It may change errno, so callers save
// theirs first.
bool is_link(int dirfd, const std::string& name) {
  struct stat st {};
  return ::fstatat(dirfd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

// Whether a resolution error means the path was refused rather than absent.
bool is_refusal(int code) {
  // EXDEV comes from RESOLVE_BENEATH, ELOOP from O_NOFOLLOW meeting a link as the last component.
  // A true loop of links also gives ELOOP and is reported the same way.
  return code == EXDEV || code == ELOOP;
}

// The generic category lets remove_file() and status() compare the code with std::errc values.
std::error_code system_code(int code) {
  return std::error_code(code, std::generic_category());
}

}  // namespace

int write_all(int fd, std::string_view bytes) {
  // An injected failure returns before any byte is written.
  if (const int injected = injected_fs_failure(FsCall::write)) return injected;
  std::size_t written = 0;
  // write may take fewer bytes than asked: if 4 of 10 are taken, the next round offers the
  // remaining 6 from offset 4.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    written += static_cast<std::size_t>(n);
  }
  return 0;
}

// Refusals found in the text (kRefused) and by the kernel both come out as EXDEV with
// kLeavesFolder, so callers need to know one code only. kRefused is negative and so cannot clash
// with an errno value.
CoreError ConfinedFolder::error(std::string_view relative, int code) const {
  const std::string shown = path_of(relative).string();
  if (code == kRefused || is_refusal(code)) {
    return CoreError::io(shown + ": " + std::string(kLeavesFolder), system_code(EXDEV));
  }
  return CoreError::io(shown + ": " + std::strerror(code), system_code(code));
}

std::filesystem::path ConfinedFolder::path_of(std::string_view relative) const {
  std::filesystem::path out = path_;
  const Components split_path = split(relative);
  // A refused path is shown as it was given; an absolute one replaces the folder in the join, so
  // "/etc/hostname" appears as itself. The result is therefore not proof of lying beneath the
  // folder.
  if (split_path.refused) return out / std::string(relative);
  for (std::string_view part : split_path.parts) out /= std::string(part);
  return out;
}

Result<ConfinedFolder, CoreError> ConfinedFolder::open(const std::filesystem::path& folder,
                                                       Resolution resolution) {
  // O_PATH yields a descriptor that only names the folder: enough as a starting point for the *at
  // calls, but not for reading or fsync.
  UniqueFd root(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!root) {
    // Saved before the message is built, since building it may change errno.
    const int code = errno;
    return fail(CoreError::io(folder.string() + ": " + std::strerror(code), system_code(code)));
  }
  bool beneath = false;
  if (resolution != Resolution::per_component) {
    // Opening "." tries out the very call and flags used later. Under automatic any failure here,
    // such as ENOSYS from a kernel without openat2, selects the walk by component; only a forced
    // beneath reports it.
    UniqueFd probe(openat2_call(root.get(), ".", O_PATH | O_DIRECTORY | O_CLOEXEC, 0, kBeneath));
    beneath = probe.valid();
    if (!beneath && resolution == Resolution::beneath) {
      const int code = errno;
      return fail(
          CoreError::io(folder.string() + ": openat2: " + std::strerror(code), system_code(code)));
    }
  }
  return ConfinedFolder(folder, std::move(root), beneath);
}

Result<ConfinedFolder, CoreError> ConfinedFolder::create(const std::filesystem::path& folder,
                                                         Resolution resolution) {
  // A folder that already exists is no error here, so this also serves to open one.
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return fail(CoreError::io(folder.string() + ": " + ec.message(), ec));
  return open(folder, resolution);
}

// The relative path is what gets opened, while shown is what errors name: open_parent() passes
// only the parent part but wants the caller's full path in the message.
Result<UniqueFd, CoreError> ConfinedFolder::open_folder_path(std::string_view relative,
                                                             std::string_view shown) const {
  const Components split_path = split(relative);
  if (split_path.refused) return fail(error(shown, kRefused));
  if (split_path.parts.empty()) {
    UniqueFd copy = duplicate(root_.get());
    if (!copy) return fail(error(shown, errno));
    return copy;
  }
  // The kernel resolves the whole path in one call and checks every link on the way, so links that
  // stay inside work here.
  if (beneath_) {
    const std::string text = join(split_path.parts, split_path.parts.size());
    UniqueFd fd(
        openat2_call(root_.get(), text.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC, 0, kBeneath));
    if (!fd) return fail(error(shown, errno));
    return fd;
  }
  // The walk starts from a copy, since current is replaced at each step and root_ must stay open.
  UniqueFd current = duplicate(root_.get());
  if (!current) return fail(error(shown, errno));
  for (std::string_view part : split_path.parts) {
    const std::string name(part);
    // O_NOFOLLOW guards only the last component of a path, so each call is given a single name.
    UniqueFd next(
        ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) {
      const int code = errno;
      // With O_DIRECTORY and O_NOFOLLOW a link fails with ENOTDIR, just as a plain file does.
      // Looking at the name again tells a refusal from a file in the way.
      if (code == ENOTDIR && is_link(current.get(), name)) return fail(error(shown, kRefused));
      return fail(error(shown, code));
    }
    current = std::move(next);
  }
  return current;
}

// Takes over the parent's way of resolving without a new probe. Later paths are confined to the
// subfolder, not merely to this folder.
Result<ConfinedFolder, CoreError> ConfinedFolder::subfolder(std::string_view relative) const {
  auto fd = open_folder_path(relative, relative);
  if (!fd) return fail(std::move(fd).error());
  return ConfinedFolder(path_of(relative), std::move(*fd), beneath_);
}

std::filesystem::path ConfinedFolder::descriptor_path() const {
  return std::filesystem::path(kDescriptorFolder) / std::to_string(root_.get());
}

bool is_beneath_descriptor_path(const std::filesystem::path& path) {
  // Beneath a held folder's descriptor: /proc/self/fd/N/name. The
  // descriptor itself (/proc/self/fd/1, a program's standard output as a
  // local user may name it) is nothing held.
  const std::string text = path.lexically_normal().string();
  // The closing slash keeps a name such as /proc/self/fdx/7/x from matching.
  const std::string prefix = std::string(kDescriptorFolder) + "/";
  if (!text.starts_with(prefix)) return false;
  // Looks for the slash after the number and requires text behind it. "/proc/self/fd/7/x" has it
  // at index 15 of 17 characters and passes; "/proc/self/fd/1/" has nothing after index 15 and
  // fails.
  const std::size_t slash = text.find('/', prefix.size());
  return slash != std::string::npos && slash + 1 < text.size();
}

// Resolves everything but the last component, which is left unexamined: it may be missing or a
// link, and each caller decides what that means.
Result<ConfinedFolder::Parent, CoreError> ConfinedFolder::open_parent(
    std::string_view relative) const {
  const Components split_path = split(relative);
  if (split_path.refused) return fail(error(relative, kRefused));
  if (split_path.parts.empty()) {
    UniqueFd copy = duplicate(root_.get());
    if (!copy) return fail(error(relative, errno));
    return Parent{std::move(copy), "."};
  }
  // "a/b/c" gives the parent "a/b" and the name "c"; a lone "c" gives the parent "", hence a copy
  // of the root.
  const std::string parent = join(split_path.parts, split_path.parts.size() - 1);
  auto folder = open_folder_path(parent, relative);
  if (!folder) return fail(std::move(folder).error());
  return Parent{std::move(*folder), std::string(split_path.parts.back())};
}

Result<UniqueFd, CoreError> ConfinedFolder::open_file(std::string_view relative, int flags,
                                                      mode_t mode) const {
  auto parent = open_parent(relative);
  if (!parent) return fail(std::move(parent).error());
  // A link as the last component makes this fail with ELOOP, which error() reports as a refusal.
  // The mode counts only when the flags create a file, and the umask still applies.
  UniqueFd fd(
      ::openat(parent->folder.get(), parent->name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, mode));
  if (!fd) return fail(error(relative, errno));
  return fd;
}

Result<UniqueFd, CoreError> ConfinedFolder::open_for_reading(std::string_view relative) const {
  // O_NONBLOCK lets the open of a FIFO return without a writer; O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  constexpr int kFlags = O_RDONLY | O_NOCTTY | O_NONBLOCK;
  if (!beneath_) return open_file(relative, kFlags);
  const Components split_path = split(relative);
  if (split_path.refused) return fail(error(relative, kRefused));
  // An empty path would fail with ENOENT, so the folder itself is asked for as ".".
  const std::string text = split_path.parts.empty() ? "." : join(split_path.parts, split_path.parts.size());
  UniqueFd fd(openat2_call(root_.get(), text.c_str(), kFlags | O_CLOEXEC, 0, kBeneath));
  if (!fd) return fail(error(relative, errno));
  return fd;
}

Result<std::string, CoreError> ConfinedFolder::followed_beneath(std::string_view relative) const {
  constexpr int kMaxLinks = 40;  // as the kernel's own limit
  // Each link is read and taken lexically from its own folder; what it
  // names is then reached as any name here is, so a link further along
  // (in a folder's name) gets this folder's own rules.
  std::filesystem::path at(relative);
  // Reads up to 41 links (hops 0 to 40); a longer chain or a loop ends in ELOOP below.
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    auto parent = open_parent(at.generic_string());
    if (!parent) return fail(std::move(parent).error());
    std::string target(PATH_MAX, '\0');
    const ssize_t n = ::readlinkat(parent->folder.get(), parent->name.c_str(), target.data(), target.size());
    // readlinkat gives EINVAL for a name that is no link, the folder itself included; that is
    // reported as a refusal.
    if (n < 0) return fail(error(relative, errno == EINVAL ? kRefused : errno));
    // readlinkat adds no terminator, so the count alone gives the target's length.
    target.resize(static_cast<std::size_t>(n));
    std::filesystem::path next;
    if (std::filesystem::path(target).is_absolute()) {
      // The kernel's own name of this folder: an absolute link stays inside
      // only beneath it.
      std::error_code ec;
      const auto root = std::filesystem::read_symlink(descriptor_path(), ec);
      if (ec) return fail(error(relative, ec.value()));
      // With the folder at /srv/out, "/srv/out/inside/page.html" becomes "inside/page.html", while
      // "/srv/secret" becomes "../secret" and is refused below.
      next = std::filesystem::path(target).lexically_normal().lexically_relative(root);
    } else {
      // The link "inside/back.txt" to "../inside/page.html" gives "inside/../inside/page.html",
      // which normalizes to "inside/page.html".
      next = (at.parent_path() / target).lexically_normal();
    }
    // After normalizing, a path that climbs out keeps its ".." at the front, so the first
    // component is enough to test. A link back to the folder itself comes out as "." and is
    // refused too.
    if (next.empty() || next == "." || *next.begin() == ".." || next.is_absolute()) {
      return fail(error(relative, kRefused));
    }
    // A target such as "inside/" keeps its slash through normalizing; it is cut off so that
    // parent_path() in the next round drops the name and not just the slash.
    std::string text = next.generic_string();
    while (text.ends_with('/')) text.pop_back();
    at = text;
    auto reached = status(text);
    if (!reached) return fail(std::move(reached).error());
    if (!*reached || !(*reached)->symlink) return text;  // a link to nothing names where a file would go
  }
  return fail(error(relative, ELOOP));
}

FsStatus ConfinedFolder::create_folders(std::string_view relative) const {
  const Components split_path = split(relative);
  if (split_path.refused) return fail(error(relative, kRefused));
  UniqueFd current = duplicate(root_.get());
  if (!current) return fail(error(relative, errno));
  for (std::size_t i = 0; i < split_path.parts.size(); ++i) {
    const std::string name(split_path.parts[i]);
    // EEXIST is accepted whatever holds the name; the open that follows requires a folder and so
    // rejects a file. Folders made before a later failure stay.
    if (::mkdirat(current.get(), name.c_str(), 0777) != 0 && errno != EEXIST) {
      return fail(error(relative, errno));
    }
    if (beneath_) {
      // Resolves again from the root, for "a/b/c" first "a", then "a/b", so that an existing link
      // staying inside may serve as a folder on the way.
      auto next = open_folder_path(join(split_path.parts, i + 1), relative);
      if (!next) return fail(std::move(next).error());
      current = std::move(*next);
    } else {
      UniqueFd next(
          ::openat(current.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (!next) {
        const int code = errno;
        if (code == ENOTDIR && is_link(current.get(), name)) return fail(error(relative, kRefused));
        return fail(error(relative, code));
      }
      current = std::move(next);
    }
  }
  return {};
}

FsStatus ConfinedFolder::create_parent_folders(std::string_view relative) const {
  const Components split_path = split(relative);
  if (split_path.refused) return fail(error(relative, kRefused));
  // A single component lies directly in this folder, which already exists.
  if (split_path.parts.size() <= 1) return {};
  return create_folders(join(split_path.parts, split_path.parts.size() - 1));
}

FsStatus ConfinedFolder::sync() const {
  // The held descriptor only names the folder (O_PATH): sync through one
  // opened for reading.
  UniqueFd folder(::openat(root_.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder) return fail(error(".", errno));
  if (::fsync(folder.get()) != 0) return fail(error(".", errno));
  return {};
}

FsStatus ConfinedFolder::rename(std::string_view from, std::string_view to) const {
  auto source = open_parent(from);
  if (!source) return fail(std::move(source).error());
  auto target = open_parent(to);
  if (!target) return fail(std::move(target).error());
  // "." stands for the folder itself, which cannot be renamed from within.
  if (source->name == "." || target->name == ".") return fail(error(to, EINVAL));
  if (::renameat(source->folder.get(), source->name.c_str(), target->folder.get(),
                 target->name.c_str()) != 0) {
    return fail(error(to, errno));
  }
  return {};
}

FsStatus ConfinedFolder::exchange(std::string_view a, std::string_view b) const {
  auto first = open_parent(a);
  if (!first) return fail(std::move(first).error());
  auto second = open_parent(b);
  if (!second) return fail(std::move(second).error());
  if (first->name == "." || second->name == ".") return fail(error(b, EINVAL));
  // Comes after both parents are resolved and before the swap, so an injected failure leaves both
  // names as they were.
  if (const int injected = injected_fs_failure(FsCall::exchange)) return fail(error(b, injected));
  if (::renameat2(first->folder.get(), first->name.c_str(), second->folder.get(), second->name.c_str(),
                  RENAME_EXCHANGE) != 0) {
    return fail(error(b, errno));
  }
  return {};
}

FsStatus ConfinedFolder::remove_file(std::string_view relative) const {
  auto parent = open_parent(relative);
  if (!parent) {
    // A missing parent folder means the file is missing too, which counts as success.
    if (parent.error().system_error == std::errc::no_such_file_or_directory) return {};
    return fail(std::move(parent).error());
  }
  if (parent->name == ".") return fail(error(relative, EISDIR));
  // With flags 0 a link is removed itself, not its target, and a folder is an error.
  if (::unlinkat(parent->folder.get(), parent->name.c_str(), 0) != 0 && errno != ENOENT) {
    return fail(error(relative, errno));
  }
  return {};
}

Result<std::optional<FileStatus>, CoreError> ConfinedFolder::status(
    std::string_view relative) const {
  auto parent = open_parent(relative);
  if (!parent) {
    const std::error_code code = parent.error().system_error;
    // A missing parent, or a file where a folder should be, means nothing can exist at this name.
    // Refusals carry EXDEV and are still returned as errors.
    if (code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory) {
      return std::optional<FileStatus>();
    }
    return fail(std::move(parent).error());
  }
  struct stat st {};
  if (::fstatat(parent->folder.get(), parent->name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno == ENOENT) return std::optional<FileStatus>();
    return fail(error(relative, errno));
  }
  FileStatus out;
  out.regular = S_ISREG(st.st_mode);
  out.directory = S_ISDIR(st.st_mode);
  out.symlink = S_ISLNK(st.st_mode);
  out.socket = S_ISSOCK(st.st_mode);
  // Keeps the set-user-ID, set-group-ID and sticky bits along with the nine access bits.
  out.mode = st.st_mode & 07777;
  out.size = static_cast<std::uint64_t>(st.st_size);
  out.modified = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  return std::optional<FileStatus>(out);
}

int stamp_open_file(int fd, std::chrono::system_clock::time_point time) {
  const auto since_epoch = time.time_since_epoch();
  // Rounds down so that the nanoseconds are never negative, as futimens requires: 1.5 s before the
  // epoch becomes -2 s and 500000000 ns, where truncation would give -1 s and -500000000 ns.
  auto seconds = std::chrono::floor<std::chrono::seconds>(since_epoch);
  const auto nanoseconds =
      std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch - seconds);
  timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_sec = static_cast<time_t>(seconds.count());
  times[1].tv_nsec = static_cast<long>(nanoseconds.count());
  return ::futimens(fd, times) == 0 ? 0 : errno;
}

FsStatus ConfinedFolder::set_modified_time(std::string_view relative,
                                           std::chrono::system_clock::time_point time) const {
  // Without O_CREAT a missing file is an error and is not created.
  auto fd = open_file(relative, O_WRONLY);
  if (!fd) return fail(std::move(fd).error());
  if (const int code = stamp_open_file(fd->get(), time)) return fail(error(relative, code));
  return {};
}

Result<std::string, CoreError> ConfinedFolder::read_file(std::string_view relative,
                                                         std::size_t limit) const {
  auto fd = open_file(relative, O_RDONLY);
  if (!fd) return fail(std::move(fd).error());
  std::string out;
  char buffer[65536];
  while (out.size() < limit) {
    // Never asks for more than the limit leaves: with a limit of 70000, at most 65536 bytes and
    // then the last 4464. A limit of 0 opens the file but reads nothing.
    const std::size_t want = std::min(sizeof buffer, limit - out.size());
    const ssize_t n = ::read(fd->get(), buffer, want);
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail(error(relative, errno));
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  return out;
}

FsStatus ConfinedFolder::write_file(std::string_view relative, std::string_view bytes,
                                    mode_t mode) const {
  // The old content is gone once this succeeds, so a failed write leaves the file short;
  // replace_file() avoids that.
  auto fd = open_file(relative, O_WRONLY | O_CREAT | O_TRUNC, mode);
  if (!fd) return fail(std::move(fd).error());
  if (const int code = write_all(fd->get(), bytes)) return fail(error(relative, code));
  // Some file systems report a write error only at close, so its result counts. The descriptor is
  // released first so that it is not closed twice.
  if (::close(fd->release()) != 0) return fail(error(relative, errno));
  return {};
}

FsStatus ConfinedFolder::replace_file(std::string_view relative, std::string_view temporary,
                                      std::string_view bytes, mode_t mode,
                                      std::optional<std::chrono::system_clock::time_point> modified) const {
  // Whatever holds the temporary name (a stale file, a planted link) is
  // removed first, and the file is then created afresh.
  if (auto removed = remove_file(temporary); !removed) return removed;
  // O_EXCL makes this fail with EEXIST if anything has taken the name again since the removal,
  // rather than open it.
  auto fd = open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, mode);
  if (!fd) return fail(std::move(fd).error());
  if (const int code = write_all(fd->get(), bytes)) return fail(error(temporary, code));
  // Stamped after the last write, which would itself change the time, and before the rename, so
  // the file appears under its final name with its time already set.
  if (modified) {
    if (const int code = stamp_open_file(fd->get(), *modified)) return fail(error(temporary, code));
  }
  if (::close(fd->release()) != 0) return fail(error(temporary, errno));
  return rename(temporary, relative);
}

}  // namespace quarnel::core::fs
