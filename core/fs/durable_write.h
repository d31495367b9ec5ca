// Writing a file so that it survives a crash and readers only ever see the
// old contents or the new ones, whole: the bytes go to a temporary file of a
// unique name in the same folder, reach the disk, the temporary file is
// renamed over the target and the folder is synced. Two processes writing
// the same file at once never share a temporary file.
#pragma once

#include <filesystem>
#include <string_view>
#include <system_error>

namespace quarnel::core::fs {

// Writes `bytes` to a new or truncated file with `mode` and forces them to disk.
std::error_code write_file_synced(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

// Makes a rename inside `folder` durable (errors are ignored).
void sync_folder(const std::filesystem::path& folder);

// ".<name>.<16 random hex digits>.tmp" beside `path`.
std::filesystem::path unique_temporary_path(const std::filesystem::path& path);

// The whole sequence; the parent folder must exist. A failed write leaves
// the target as it was and removes the temporary file.
std::error_code replace_file_durably(const std::filesystem::path& path, std::string_view bytes, unsigned mode);

}  // namespace quarnel::core::fs
