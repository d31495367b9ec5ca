/*
 * Decides whether a path a caller names may be read, opens it once, and hands back either the open
 * descriptor or a refusal worded for the user. A confined scope is settled first from the path's
 * text and then by an opening beneath the canonical import folder; an unconfined one opens the
 * path directly. Both ways give the same kind of opened file, on which the type and size checks
 * and the folder listing are built. Later reads go back through the descriptor, so an ImportFile
 * has to stay alive while its read path is in use. ImportStream adds the cap for files that grow
 * after the size check.
 */
#include "service/imports/import_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "core/fs/confined_folder.h"

namespace quarnel::service {

namespace fs = std::filesystem;

namespace {

std::string folder_message(const std::string& folder) {
  return "the import folder " + folder +
         " set in Settings > MCP does not exist or is not a folder: choose an existing folder there, or clear "
         "it to allow any local file";
}

std::string outside_message(const fs::path& path, const fs::path& folder) {
  return path.string() + " is outside the allowed import folder " + folder.string() +
         ": move it there, or change the folder in Settings > MCP";
}

ServiceError missing(const fs::path& path) {
  return ServiceError::not_found(path.string() + " does not exist: choose the file to import");
}

// Drops an empty last component, so "/srv/in/" becomes "/srv/in" and compares equal to the folder
// written without the slash. The root "/" has no relative part and is kept, as its parent is
// itself.
fs::path without_trailing_separator(fs::path path) {
  if (path.has_relative_path() && path.filename().empty()) path = path.parent_path();
  return path;
}

// `path` relative to the folder, from the text alone ("" for the folder
// itself); none when it lies outside. The folder is known by its canonical
// form and as it was set.
std::optional<std::string> place_in_folder(const fs::path& path, const fs::path& canonical, const std::string& set) {
  const fs::path given = path.is_absolute() ? path.lexically_normal() : (canonical / path).lexically_normal();
  // Both spellings are tried because the caller may use either: with a folder set as "/srv/linked"
  // that links to "/srv/in", "/srv/linked/a.csv" matches the second base and "/srv/in/a.csv" the
  // first.
  const std::array<fs::path, 2> bases = {canonical, fs::absolute(fs::path(set)).lexically_normal()};
  for (const fs::path& base : bases) {
    const fs::path relative = without_trailing_separator(given).lexically_relative(without_trailing_separator(base));
    // The comparison goes by component, not by characters: "/srv/in-not" against "/srv/in" gives
    // "../in-not" and is turned away, where a plain prefix test would let it pass. An empty result
    // means that no relative form exists.
    if (relative.empty() || *relative.begin() == "..") continue;
    return relative == "." ? std::string() : relative.generic_string();
  }
  return std::nullopt;
}

// Takes over the descriptor and fills in type and size by fstat on it, so they describe the file
// that was opened and not whatever its path names by now. O_NONBLOCK is cleared at the end, so
// later reads through this descriptor block as usual.
ServiceResult<core::fs::OpenedFile> described(core::fs::UniqueFd fd) {
  core::fs::OpenedFile file;
  file.fd = std::move(fd);
  struct stat info {};
  if (::fstat(file.fd.get(), &info) != 0) return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category())));
  file.regular = S_ISREG(info.st_mode);
  file.directory = S_ISDIR(info.st_mode);
  file.size = static_cast<std::uint64_t>(info.st_size);
  ::fcntl(file.fd.get(), F_SETFL, ::fcntl(file.fd.get(), F_GETFL) & ~O_NONBLOCK);
  return file;
}

// A path that goes on below a plain file, such as "in.csv/x", fails with not_a_directory; for the
// caller that is as missing as an absent name.
bool is_absent(const std::error_code& code) {
  return code == std::errc::no_such_file_or_directory || code == std::errc::not_a_directory;
}

// `placed`, when given, receives where the path lies: the canonical folder
// joined with the place found in it.
ServiceResult<core::fs::OpenedFile> open_confined(const fs::path& path, const ImportScope& scope,
                                                  fs::path* placed = nullptr) {
  if (!scope.folder) return core::fail(ServiceError::invalid_input(no_import_folder_message(scope.what)));
  if (auto relative = relative_import_folder_message(*scope.folder)) {
    return core::fail(ServiceError::invalid_input(std::move(*relative)));
  }
  std::error_code ec;
  const fs::path canonical = fs::canonical(*scope.folder, ec);
  if (ec || !fs::is_directory(canonical, ec) || ec) {
    return core::fail(ServiceError::invalid_input(folder_message(*scope.folder)));
  }
  const auto relative = place_in_folder(path, canonical, *scope.folder);
  if (!relative) return core::fail(ServiceError::invalid_input(outside_message(path, canonical)));
  auto folder = core::fs::ConfinedFolder::open(canonical);
  if (!folder) return core::fail(ServiceError::invalid_input(folder_message(*scope.folder)));
  // Joining an empty place would leave a trailing separator ("/srv/in/"), so the folder itself is
  // given as its canonical path alone.
  if (placed) *placed = relative->empty() ? canonical : canonical / *relative;
  auto fd = folder->open_for_reading(*relative);
  if (!fd) {
    const core::CoreError& error = fd.error();
    // This refusal is told by its text, so kLeavesFolder has to stay part of the message
    // ConfinedFolder gives. It is tested before absence so that a link leading out reads as
    // outside even when its target does not exist.
    if (error.message.find(core::fs::kLeavesFolder) != std::string::npos) {
      return core::fail(ServiceError::invalid_input(outside_message(path, canonical)));
    }
    if (is_absent(error.system_error)) return core::fail(missing(path));
    return core::fail(ServiceError::from_io(error.system_error));
  }
  return described(std::move(*fd));
}

std::string cap_text() { return std::to_string(core::fs::kMaxReadFileBytes / 1048576) + " MB"; }

}  // namespace

std::optional<std::string> relative_import_folder_message(const std::string& folder) {
  // A folder kept relative (by an older version) would be the server's
  // working folder's: never taken for the one the user chose.
  if (!fs::path(folder).is_relative()) return std::nullopt;
  return "the import folder " + folder + " set in Settings > MCP is not a full path: choose it again there";
}

std::string no_import_folder_message(std::string_view what) {
  return std::string(what) +
         ": files are read only from the import folder, and none is set: choose one in Settings > MCP "
         "(mcp.import_dir) and put the file there";
}

std::optional<std::string> check_import_size(std::uint64_t size) {
  if (size <= core::fs::kMaxReadFileBytes) return std::nullopt;
  // The size is rounded up so that the message can't contradict itself: 268435457 bytes, one past
  // the cap, reads as 257 MB and not as the 256 MB that is accepted.
  return "the file is " + std::to_string(core::fs::megabytes_up(size)) + " MB: the import accepts at most " +
         cap_text() + ", split it by source or export fewer rows";
}

std::string import_no_rows_message(const fs::path& path) {
  return path.string() + " has no rows: export the file with one row per URL and import it again";
}

std::string import_grew_message() {
  return "the file grew past " + cap_text() + " while it was read: the import accepts at most " + cap_text() +
         ", split it by source or export fewer rows";
}

// Opening this path reaches the file held by the descriptor even after its name was removed or
// replaced. It is good only in this process and while `fd` stays open: once closed, the number may
// belong to another file.
fs::path ImportFile::read_path() const { return fs::path("/proc/self/fd") / std::to_string(fd.get()); }

// Reads the file a block at a time and hands out no byte past the cap: the
// block that passes it is kept only to the cap, and the stream ends there.
struct ImportStream::Buffer final : std::streambuf {
  core::fs::UniqueFd fd;
  std::optional<std::uint64_t> cap;
  // Bytes handed out so far. It stays at or below the cap, so `*cap - taken` can't wrap around.
  std::uint64_t taken = 0;
  bool passed = false;
  std::array<char, 64 * 1024> block{};

  int_type underflow() override {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    if (passed) return traits_type::eof();
    ssize_t n = 0;
    do {
      n = ::read(fd.get(), block.data(), block.size());
    } while (n < 0 && errno == EINTR);
    if (n <= 0) return traits_type::eof();
    auto kept = static_cast<std::uint64_t>(n);
    // With a cap of 100000, the first full block brings `taken` to 65536; a second full block
    // would make 131072, so 34464 bytes of it are kept and `passed` is set. A file that ends
    // exactly at the cap leaves `passed` false, because the next read returns 0 bytes; a single
    // byte more sets it with nothing kept.
    if (cap && taken + kept > *cap) {
      passed = true;
      kept = *cap - taken;
      if (kept == 0) return traits_type::eof();
    }
    taken += kept;
    setg(block.data(), block.data(), block.data() + kept);
    return traits_type::to_int_type(*gptr());
  }
};

// The special members are defined here, where Buffer is complete: the unique_ptr needs the whole
// type to destroy it.
ImportStream::ImportStream() = default;
ImportStream::ImportStream(ImportStream&&) noexcept = default;
ImportStream& ImportStream::operator=(ImportStream&&) noexcept = default;
ImportStream::~ImportStream() = default;

ServiceResult<ImportStream> ImportStream::open(const fs::path& path, const ImportRead& source) {
  const fs::path& from = source.read_from.empty() ? path : source.read_from;
  ImportStream out;
  out.buffer_ = std::make_unique<Buffer>();
  out.buffer_->fd = core::fs::UniqueFd(::open(from.c_str(), O_RDONLY | O_CLOEXEC));
  if (!out.buffer_->fd) return core::fail(ServiceError::from_io(std::error_code(errno, std::generic_category())));
  out.buffer_->cap = source.max_bytes;
  // The stream holds a plain pointer to the buffer. The buffer lives on the heap, so moving an
  // ImportStream doesn't change its address and the pointer stays good.
  out.stream_ = std::make_unique<std::istream>(out.buffer_.get());
  return out;
}

std::istream& ImportStream::stream() { return *stream_; }
bool ImportStream::passed_cap() const { return buffer_->passed; }

namespace {

ServiceResult<core::fs::OpenedFile> open_placed(const fs::path& path, const ImportScope& scope, fs::path* placed) {
  if (scope.confined) return open_confined(path, scope, placed);
  if (placed) *placed = path;
  auto opened = core::fs::open_for_reading(path);
  if (!opened) {
    if (is_absent(opened.error())) return core::fail(missing(path));
    return core::fail(ServiceError::from_io(opened.error()));
  }
  return std::move(*opened);
}

}  // namespace

ServiceResult<core::fs::OpenedFile> open_in_import_scope(const fs::path& path, const ImportScope& scope) {
  return open_placed(path, scope, nullptr);
}

ServiceResult<ImportFile> open_import_file(const fs::path& path, const ImportScope& scope, bool limit_size) {
  auto opened = open_in_import_scope(path, scope);
  if (!opened) return core::fail(std::move(opened).error());
  if (opened->directory) return core::fail(missing(path));
  // A pipe or a device is read again through its descriptor's path, an
  // open that waits for a writer however the program is asked to stop: a
  // file to import is a regular one wherever it lies.
  if (!opened->regular) return core::fail(ServiceError::invalid_input(path.string() + " is not a regular file"));
  // This judges the size at opening only; `max_bytes`, set below under the same flag, carries the
  // cap on to the reader for growth after that.
  if (limit_size) {
    if (auto refused = check_import_size(opened->size)) return core::fail(ServiceError::invalid_input(*refused));
  }
  ImportFile file;
  file.path = path;
  file.fd = std::move(opened->fd);
  file.size = opened->size;
  if (limit_size) file.max_bytes = core::fs::kMaxReadFileBytes;
  return file;
}

ServiceResult<ImportEntry> look_up_import_entry(const fs::path& path, const ImportScope& scope) {
  ImportEntry entry;
  auto opened = open_placed(path, scope, &entry.placed);
  if (!opened) return core::fail(std::move(opened).error());
  entry.regular = opened->regular;
  entry.directory = opened->directory;
  entry.size = opened->size;
  if (!entry.directory) return entry;
  auto unreadable = [&](int code) {
    return core::fail(ServiceError::io("cannot read the folder " + path.string() + ": " + std::strerror(code)));
  };
  // Listed through the opened folder, so its entries are the ones checked.
  const int listing = ::fcntl(opened->fd.get(), F_DUPFD_CLOEXEC, 0);
  if (listing < 0) return unreadable(errno);
  DIR* dir = ::fdopendir(listing);
  if (!dir) {
    const int code = errno;
    ::close(listing);
    return unreadable(code);
  }
  std::vector<std::string> names;
  // readdir returns null both at the end and on failure, and only errno tells them apart. It is
  // cleared before each call, since fstatat may have set it, for example on a link to nothing.
  errno = 0;
  while (const dirent* item = ::readdir(dir)) {
    const std::string name = item->d_name;
    if (name == "." || name == "..") continue;
    struct stat st {};
    // Flag 0 follows links, so a link to a regular file is listed under its own name, even if it
    // leads out of the folder. An entry that can't be looked up is left out without failing the
    // listing.
    if (::fstatat(::dirfd(dir), name.c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) names.push_back(name);
    errno = 0;
  }
  const int code = errno;
  ::closedir(dir);
  if (code != 0) return unreadable(code);
  // readdir promises no order. Names sort by byte, so "B.log" comes before "a.log".
  std::sort(names.begin(), names.end());
  for (const std::string& name : names) entry.files.push_back(entry.placed / name);
  return entry;
}

}  // namespace quarnel::service
