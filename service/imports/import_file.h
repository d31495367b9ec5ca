// The files that are read on a caller's behalf: where a caller may read
// from, the size limit, and a file opened once so that the checks and every
// later read see the same file, whatever is swapped in at its path meanwhile.
//
// This is the one door for a file or folder a caller names to be read (a
// data file, server logs, a URL list, a cookies file): every tool, command
// and screen that reads one goes through it. For a remote caller (the MCP
// tools) the place is decided from the path's text before anything at the
// path is looked at, and the opening then resolves the path beneath the
// import folder's own descriptor, so no answer tells what lies outside it:
// a path outside, and a link leading out, are refused alike, present or not.
#pragma once

#include <cstdint>
#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/fs/opened_file.h"
#include "core/fs/read_cap.h"
#include "core/fs/unique_fd.h"
#include "service/service_error.h"

namespace quarnel::service {

// Where the files a caller names may be read from. A local user's (the
// console, the window): anywhere, relative paths from the working folder.
// Someone else's: only inside the import folder (mcp.import_dir), relative
// paths from that folder, and nowhere while none is set.
struct ImportScope {
  bool confined = false;
  std::string what;  // the argument the refusals name: "import_data", "list_file", ...
  std::optional<std::string> folder;

  static ImportScope anywhere() { return {}; }
  static ImportScope import_folder(std::string what, std::optional<std::string> folder) {
    return ImportScope{true, std::move(what), std::move(folder)};
  }
};

// "{what}: files are read only from the import folder, and none is set:
// choose one in Settings > MCP (mcp.import_dir) and put the file there".
std::string no_import_folder_message(std::string_view what);
// The refusal of an import folder kept relative ("the import folder {folder}
// set in Settings > MCP is not a full path: ..."); none for a full one.
std::optional<std::string> relative_import_folder_message(const std::string& folder);
std::optional<std::string> check_import_size(std::uint64_t size);
// "the file grew past 256 MB while it was read: ...": a file within the cap
// when it was opened is read no further than the cap.
std::string import_grew_message();
// "{path} has no rows: export the file with one row per URL and import it again".
std::string import_no_rows_message(const std::filesystem::path& path);

// Where a reader takes an import's bytes from, and how many it may take: the
// opened file by its descriptor path and the cap it was opened under. A path
// alone (a local reader's) has no cap.
struct ImportRead {
  std::filesystem::path read_from;         // empty: the file's own path
  std::optional<std::uint64_t> max_bytes;  // none: no cap
  ImportRead() = default;
  ImportRead(std::filesystem::path path) : read_from(std::move(path)) {}
  ImportRead(std::filesystem::path path, std::optional<std::uint64_t> cap)
      : read_from(std::move(path)), max_bytes(cap) {}
};

// The bytes of `path` (or of the source's file) as a stream that ends at the
// source's cap however far the file grows while it is read; `passed_cap`
// tells that end from the file's own.
class ImportStream {
 public:
  // Fails (io) when the file cannot be opened.
  static ServiceResult<ImportStream> open(const std::filesystem::path& path, const ImportRead& source);
  ImportStream(ImportStream&&) noexcept;
  ImportStream& operator=(ImportStream&&) noexcept;
  ~ImportStream();

  std::istream& stream();
  bool passed_cap() const;

 private:
  struct Buffer;
  ImportStream();
  std::unique_ptr<Buffer> buffer_;
  std::unique_ptr<std::istream> stream_;
};

struct ImportFile {
  std::filesystem::path path;  // as given: for messages and the file's kind
  core::fs::UniqueFd fd;
  std::uint64_t size = 0;
  // The cap the file was opened under (open_import_file with `limit_size`).
  std::optional<std::uint64_t> max_bytes;
  // The opened file by its descriptor, for readers that take a path.
  std::filesystem::path read_path() const;
  // The same with the cap, for the readers that read through ImportStream.
  ImportRead source() const { return ImportRead(read_path(), max_bytes); }
};

// What `path` names, opened for reading under the scope's rule (a file or a
// folder). Errors, in the order they are decided: no folder set, a folder
// that is not one ("the import folder {} set in Settings > MCP does not
// exist or is not a folder: ..."), a path outside it or a link leading out
// ("{path} is outside the allowed import folder {folder}: move it there, or
// change the folder in Settings > MCP"), all invalid input; then a missing
// path, not found "{path} does not exist: choose the file to import".
ServiceResult<core::fs::OpenedFile> open_in_import_scope(const std::filesystem::path& path, const ImportScope& scope);

// The same for a file to read: a folder is not found as above; only a
// regular file passes ("{path} is not a regular file"), opened without
// waiting for a pipe's writer, and with `limit_size` one within
// core::fs::kMaxReadFileBytes.
ServiceResult<ImportFile> open_import_file(const std::filesystem::path& path, const ImportScope& scope,
                                           bool limit_size);

// What a path names, for a caller that takes a file or a folder of them.
struct ImportEntry {
  // Where the path lies: under the import folder, the folder's canonical
  // path joined with the place the path names in it (so a relative path
  // is the folder's, never the working folder's); else the path as given.
  std::filesystem::path placed;
  bool regular = false;
  bool directory = false;
  std::uint64_t size = 0;  // of what was opened
  // A folder's regular files (links followed), as `placed` joined with
  // their names, in name order; nested folders are not entered.
  std::vector<std::filesystem::path> files;
};
// Errors as open_in_import_scope; a folder whose entries cannot be read:
// io "cannot read the folder {}: {}".
ServiceResult<ImportEntry> look_up_import_entry(const std::filesystem::path& path, const ImportScope& scope);

}  // namespace quarnel::service
