// The paths of a download's options as they are kept (a job's record, a
// schedule): absolute, from the folder they were typed in (core/fs/
// typed_path.h), so that every program that reads them later, from
// whatever folder it runs in, finds the same folders and files. The output
// folder "." (or none) keeps its meaning, the job's default folder in the
// data directory, and is left as it is.
#pragma once

#include <functional>

#include "core/fs/typed_path.h"
#include "mirror/events.h"
#include "mirror/options.h"
#include "service/service_error.h"

namespace quarnel::service {

// directory_prefix and load_cookies made absolute against the working
// folder. Errors: I/O, the working folder cannot be read.
ServiceResult<void> make_mirror_paths_absolute(mirror::MirrorOptions& options);

// A kept download's paths (a job's record, a schedule's) as every reader
// takes them: full. One kept relative (by an older version, or by hand)
// would mean another folder to each program that reads it, so it is
// refused, named, with what to do instead. Errors: invalid input "the
// {what} {path} is not a full path: {again}".
ServiceResult<void> refuse_relative_mirror_paths(const mirror::MirrorOptions& options, std::string_view again);

// Each path a kept download names, as `convert` gives it: its options'
// output folder (the default one stays as it is) and cookies file, and the
// files a finished run's report names (its output folder, root index and
// state file). A file of the data directory reads them so
// (service/data_dir/saved_data_dir.h), that a copy's record names its own.
using MirrorPathConvert = std::function<std::filesystem::path(const std::filesystem::path&)>;
void convert_mirror_paths(mirror::MirrorOptions& options, const MirrorPathConvert& convert);
void convert_mirror_report_paths(mirror::MirrorReport& report, const MirrorPathConvert& convert);

// Whether the output folder is the job's default one: none, or ".".
bool is_default_mirror_folder(const std::filesystem::path& prefix);

}  // namespace quarnel::service
