// Writing a mirror file over its own name rather than through a new file
// and a rename: the file is written from its first byte and then cut to the
// new length, never first cut to nothing. A file written again with the
// same or a larger size frees no storage, which on some file systems costs
// a flush or a discard per file. A write stopped halfway leaves a file
// whose size or content no record vouches for, which the engine treats as
// of unknown state.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "core/core_error.h"
#include "core/fs/confined_folder.h"

namespace quarnel::mirror {

// `bytes` from offset 0 of the open file `fd`, then (with `cut`, for a file
// that may be longer) its length set to theirs. `shown` names the file in
// errors.
std::optional<core::CoreError> overwrite_file(int fd, std::string_view bytes, const std::string& shown,
                                              bool cut = true);

// The modification time of the open file `fd`; failures are ignored.
void stamp_file(int fd, std::chrono::system_clock::time_point time);

// Writes `bytes` as the whole of `path` beneath `folder`, creating it and
// its missing folders, and gives it `stamp` as its modification time when
// set.
std::optional<core::CoreError> write_in_place(const core::fs::ConfinedFolder& folder, const std::string& path,
                                              std::string_view bytes,
                                              std::optional<std::chrono::system_clock::time_point> stamp);

}  // namespace quarnel::mirror
