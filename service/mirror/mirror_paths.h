// The paths of a download's options as they are kept (a job's record, a
// schedule): absolute, from the folder they were typed in (core/fs/
// typed_path.h), so that every program that reads them later, from
// whatever folder it runs in, finds the same folders and files. The output
// folder "." (or none) keeps its meaning, the job's default folder in the
// data directory, and is left as it is.
#pragma once

#include "mirror/options.h"
#include "service/service_error.h"

namespace quarnel::service {

// directory_prefix and load_cookies made absolute against the working
// folder. Errors: I/O, the working folder cannot be read.
ServiceResult<void> make_mirror_paths_absolute(mirror::MirrorOptions& options);

// Whether the output folder is the job's default one: none, or ".".
bool is_default_mirror_folder(const std::filesystem::path& prefix);

}  // namespace quarnel::service
