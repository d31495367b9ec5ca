// The files that imports read on someone else's behalf (the MCP tools): the
// import folder's rule, the size limit, and a file opened once so that the
// checks and every later read see the same file, whatever is swapped in at
// its path meanwhile.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/fs/unique_fd.h"
#include "service/service_error.h"

namespace quarnel::service {

inline constexpr std::uint64_t kMaxImportFileBytes = 268435456;  // 256 MiB

// Without a folder every path passes. Otherwise the folder must resolve to an
// existing folder and the path, links resolved, must lie inside it (the folder
// itself counts). The refusal is the message to show.
std::optional<std::string> check_import_path(const std::string& path, const std::optional<std::string>& folder);
std::optional<std::string> check_import_size(std::uint64_t size);
// A file that is read only when it lies in the import folder (a URL list,
// for instance): without a folder it is refused, saying how to set one;
// otherwise check_import_path, then a regular file within the size limit.
std::optional<std::string> check_input_file(std::string_view what, const std::string& path,
                                            const std::optional<std::string>& folder);

struct ImportFile {
  std::filesystem::path path;  // as given: for messages and the file's kind
  core::fs::UniqueFd fd;
  std::uint64_t size = 0;
  // The opened file by its descriptor, for readers that take a path.
  std::filesystem::path read_path() const;
};

// Opens the file (a missing file or a folder: not found "{} does not exist:
// choose the file to import"), then holds the opened file's own path to the
// folder and, when `limit_size`, its size to the limit (invalid input with
// the messages above).
ServiceResult<ImportFile> open_import_file(const std::filesystem::path& path,
                                           const std::optional<std::string>& folder, bool limit_size);

}  // namespace quarnel::service
