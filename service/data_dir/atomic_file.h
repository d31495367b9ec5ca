// Replacing a data-directory file so that a reader (or a crash) only ever sees
// the old file or the new one, whole: the bytes go to a temporary file in the
// same folder, reach the disk, and the temporary file is renamed over the
// target; the folder is then synced so the rename itself survives a crash.
// The files hold tokens and crawl credentials, so they are readable by their
// owner only (mode 0600).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "service/service_error.h"

namespace quarnel::service {

// ".{name}.{uuid}.tmp" beside `path` (the word "file" for a name that is not
// valid UTF-8).
std::filesystem::path temporary_path_for(const std::filesystem::path& path);

// Creates the parent folder when missing. Errors: invalid input "path has no
// parent"; file-system failures converted as I/O errors.
ServiceResult<void> write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

// Reads a whole file; I/O errors as the system reports them.
ServiceResult<std::string> read_whole_file(const std::filesystem::path& path);

}  // namespace quarnel::service
