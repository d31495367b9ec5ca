/*
 * Compares files by device and inode, so a path and an open file can be matched even after
 * renames. An identity taken while the path was good is later handed to file_whereabouts, which
 * stats the path again and then searches this process's descriptors for the same inode. Its answer
 * feeds lost_crawl_file_message, which only words it. Nothing is kept between calls.
 */
#include "store/file_identity.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <string_view>

namespace quarnel::store {

namespace fs = std::filesystem;

std::optional<FileIdentity> file_identity(const fs::path& path) {
  struct stat st {};
  // stat follows links, so a link yields the identity of its target; regular_file_at uses lstat
  // and refuses the link instead.
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

std::optional<FileIdentity> regular_file_at(const fs::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{st.st_dev, st.st_ino};
}

fs::path folder_resolved(const fs::path& path) {
  std::error_code ec;
  // A bare name such as "a.db" has an empty parent, which canonical cannot resolve, so "." stands
  // in and the result becomes absolute.
  const fs::path folder = fs::canonical(path.parent_path().empty() ? fs::path(".") : path.parent_path(), ec);
  return ec ? path : folder / path.filename();
}

bool names_file(const fs::path& path, const FileIdentity& identity) {
  // A path that names nothing gives an empty optional, which never equals a filled one, so the
  // answer is false.
  return file_identity(path) == std::optional<FileIdentity>(identity);
}

void remove_if_named(const fs::path& path, const std::optional<FileIdentity>& identity) {
  if (!identity || !names_file(path, *identity)) return;
  std::error_code ignored;
  fs::remove(path, ignored);
}

namespace {

struct Descriptor {
  nlink_t links = 0;
  std::optional<fs::path> path;
};

// A descriptor of this process on the file, if any: its link count and
// the path the kernel shows for it.
std::optional<Descriptor> descriptor_on(const FileIdentity& identity) {
  DIR* dir = ::opendir("/proc/self/fd");
  if (!dir) return std::nullopt;
  std::optional<Descriptor> found;
  while (const dirent* entry = ::readdir(dir)) {
    int fd = -1;
    const char* name = entry->d_name;
    const auto [end, ec] = std::from_chars(name, name + std::char_traits<char>::length(name), fd);
    // Skips "." and "..", which are not numbers, and the descriptor opened for this listing
    // itself.
    if (ec != std::errc() || *end != '\0' || fd == ::dirfd(dir)) continue;
    // Through its /proc link rather than fstat: the descriptor is another
    // thread's, which may close it meanwhile.
    char link[32];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    struct stat st {};
    if (::stat(link, &st) != 0 || st.st_dev != identity.dev || st.st_ino != identity.ino) continue;
    found = Descriptor{st.st_nlink, std::nullopt};
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target);
    constexpr std::string_view kDeleted = " (deleted)";
    // readlink cuts a long target silently and adds no terminator; a result that fills the buffer
    // may be cut, so it is dropped.
    if (n > 0 && static_cast<std::size_t>(n) < sizeof target) {
      const std::string_view shown(target, static_cast<std::size_t>(n));
      // Linux appends the suffix once the opened name is gone, though a hard link may remain: the
      // link count is then above 0 with no path.
      if (!shown.ends_with(kDeleted) && shown.starts_with('/')) found->path = fs::path(std::string(shown));
    }
    break;
  }
  ::closedir(dir);
  return found;
}

}  // namespace

FileWhereabouts file_whereabouts(const fs::path& path, const FileIdentity& identity) {
  FileWhereabouts where;
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0) {
    if (st.st_dev == identity.dev && st.st_ino == identity.ino) return where;
  } else if (errno == ENOENT || errno == ENOTDIR) {
    where.path_free = true;
  } else {
    return where;  // cannot be told (a folder we may not search): taken as named
  }
  where.fate = where.path_free ? FileFate::moved : FileFate::replaced;
  if (auto held = descriptor_on(identity)) {
    // Without links, a free path means deleted. If another file was renamed over it, the fate
    // stays replaced and only unlinked is set.
    if (held->links == 0) {
      where.unlinked = true;
      if (where.path_free) where.fate = FileFate::deleted;
    } else {
      where.now_at = std::move(held->path);
    }
  }
  return where;
}

std::string lost_crawl_file_message(const fs::path& path, const FileWhereabouts& where) {
  const std::string subject = "crawl file " + path.string();
  switch (where.fate) {
    case FileFate::named: return "";
    case FileFate::deleted: return subject + " was deleted during the crawl";
    case FileFate::moved:
      if (where.now_at) return subject + " was moved to " + where.now_at->string() + " during the crawl";
      return subject + " was moved or deleted during the crawl";
    case FileFate::replaced:
      // now_at is set only when links remain, so a file without any name gets the shorter text.
      if (where.now_at) {
        return subject + " was moved to " + where.now_at->string() + " and replaced by another file during the crawl";
      }
      return subject + " was replaced by another file during the crawl";
  }
  return "";
}

std::string replaced_at_open_message(const fs::path& path) {
  return "crawl file " + path.string() + " was replaced by another file as it was opened";
}

}  // namespace quarnel::store
