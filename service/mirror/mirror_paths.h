// The paths of a download's options as they are kept (a job's record, a
// schedule): absolute, from the folder they were typed in (core/fs/
// typed_path.h), so that every program that reads them later, from
// whatever folder it runs in, finds the same folders and files. The output
// folder "." (or none) keeps its meaning, the job's default folder in the
// data directory, and is left as it is.
#pragma once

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

// The same paths as a file of the data directory `data_dir` keeps them
// (mirrors.json, a schedule in settings.json): one inside the data
// directory relative to it, so that a copy of the folder downloads into
// its own (core/fs/typed_path.h); and back, as read from such a file. The
// default output folder stays as it is both ways.
mirror::MirrorOptions mirror_paths_stored(mirror::MirrorOptions options, const core::fs::DataDirPlace& data_dir);
void read_mirror_paths(mirror::MirrorOptions& options, const std::filesystem::path& data_dir);

// The same for the files a finished download's report names (its output
// folder, root index and state file), so that a copy's record opens the
// copy's files.
mirror::MirrorReport mirror_report_paths_stored(mirror::MirrorReport report, const core::fs::DataDirPlace& data_dir);
void read_mirror_report_paths(mirror::MirrorReport& report, const std::filesystem::path& data_dir);

// Whether the output folder is the job's default one: none, or ".".
bool is_default_mirror_folder(const std::filesystem::path& prefix);

}  // namespace quarnel::service
