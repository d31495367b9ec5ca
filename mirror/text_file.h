// Reading a whole local text file the user named (a URL list, a cookie
// file): UTF-8 only, the operating system's reason on failure.
#pragma once

#include <filesystem>
#include <string>

#include "core/result.h"

namespace quarnel::mirror {

// The file's text, or why it cannot be read ("No such file or directory",
// "stream did not contain valid UTF-8").
core::Result<std::string, std::string> read_text_file(const std::filesystem::path& path);

}  // namespace quarnel::mirror
