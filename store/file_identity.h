// Which file a path names, by device and inode, and what became of an open
// file whose path no longer names it. A crawl file moved away or deleted
// while it is open keeps taking writes, but they reach no file under its
// name: the crawl has to notice, say so, and leave nothing behind there.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace quarnel::store {

struct FileIdentity {
  dev_t dev = 0;
  ino_t ino = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

// The file `path` names now; none when it names none.
std::optional<FileIdentity> file_identity(const std::filesystem::path& path);

enum class FileFate : std::uint8_t {
  named,    // the path still names it, or that cannot be told
  moved,    // the path names nothing or another file; the file lives on elsewhere (or is gone unseen)
  deleted,  // the file has no name left
};

struct FileWhereabouts {
  FileFate fate = FileFate::named;
  // Where a moved file is now, when a descriptor of this process tells.
  std::optional<std::filesystem::path> now_at;
  // The path names no file at all: what was beside the file under its name
  // is nobody's now.
  bool path_free = false;
};

// What became of the file `identity` that `path` named when it was opened.
// A descriptor of this process on the file (SQLite's, say) tells a deleted
// file from a moved one and where the moved one went.
FileWhereabouts file_whereabouts(const std::filesystem::path& path, const FileIdentity& identity);

// Why `path` no longer names the crawl's file: "crawl file {path} was
// deleted during the crawl", "... was moved to {now} during the crawl" or
// "... was moved or deleted during the crawl". Empty for a file still named.
std::string lost_crawl_file_message(const std::filesystem::path& path, const FileWhereabouts& where);

}  // namespace quarnel::store
