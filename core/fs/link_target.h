// Where a name that is a symbolic link leads: the program replaces a file
// by writing a new one beside it and renaming it over the name, which would
// turn a link into a plain file and leave the file it names as it was. The
// writers replace the file a link leads to instead, so the link stays.
#pragma once

#include <filesystem>
#include <system_error>

#include "core/result.h"

namespace quarnel::core::fs {

// The path the chain of symbolic links at `path` leads to, each relative
// link taken from its own folder as the kernel reaches it (its links
// followed, a ".." leading out of the real folder); the last one may name
// nothing yet.
// `path` itself when it is no link (or not there). Errors: ELOOP past 40
// links, or the system's error reading one.
Result<std::filesystem::path, std::error_code> link_target(const std::filesystem::path& path);

}  // namespace quarnel::core::fs
