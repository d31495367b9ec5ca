// Which file a path names, by device and inode, and what became of an open
// file whose path no longer names it. A crawl file moved away, deleted or
// replaced by another file while it is open keeps taking writes, but they
// reach no file under its name: the crawl has to notice, say so, and leave
// nothing of its own behind there.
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

// The regular file the name `path` holds itself, a link there not followed:
// none when it holds nothing, a link or anything but a regular file. A
// canonical path holds no link: one found there was put in the file's place
// since, and leads to another file.
std::optional<FileIdentity> regular_file_at(const std::filesystem::path& path);

// `path` with the links of its folder resolved and its last part as it is:
// a name that an opening refusing links (sqlite::Links::refuse) takes when
// only a link at the name itself is to be refused. `path` as it is when its
// folder does not resolve.
std::filesystem::path folder_resolved(const std::filesystem::path& path);

enum class FileFate : std::uint8_t {
  named,     // the path still names it, or that cannot be told
  moved,     // the path names nothing; the file lives on elsewhere (or is gone unseen)
  deleted,   // the path names nothing and the file has no name left
  replaced,  // the path names another file (put there by a rename, say)
};

struct FileWhereabouts {
  FileFate fate = FileFate::named;
  // Where the file is now, when a descriptor of this process tells.
  std::optional<std::filesystem::path> now_at;
  // The path names no file at all.
  bool path_free = false;
  // The file has no name left anywhere: deleted, or replaced by a rename
  // over it. What was its own beside it has nothing to go with.
  bool unlinked = false;
};

// Whether `path` names the file `identity` now: false when it names none,
// names another, or that cannot be told. The one test before anything
// under a name is taken for a file's own (its side files, its lock file).
bool names_file(const std::filesystem::path& path, const FileIdentity& identity);

// Removes `path` when it names the file `identity`, and only then: a name
// that has passed to another file keeps that file.
void remove_if_named(const std::filesystem::path& path, const std::optional<FileIdentity>& identity);

// What became of the file `identity` that `path` named when it was opened.
// A descriptor of this process on the file (SQLite's, say) tells a deleted
// file from a moved one and where the moved one went.
FileWhereabouts file_whereabouts(const std::filesystem::path& path, const FileIdentity& identity);

// Why `path` no longer names the crawl's file: "crawl file {path} was
// deleted during the crawl", "... was moved to {now} during the crawl",
// "... was moved or deleted during the crawl", "... was replaced by another
// file during the crawl" or "... was moved to {now} and replaced by another
// file during the crawl". Empty for a file still named.
std::string lost_crawl_file_message(const std::filesystem::path& path, const FileWhereabouts& where);

// "crawl file {path} was replaced by another file as it was opened": an
// opening by name that found, by the descriptor it opened, another file
// than the one the name held when it was checked.
std::string replaced_at_open_message(const std::filesystem::path& path);

}  // namespace quarnel::store
