// The third-party notices as one text file in the temporary folder that the
// system's default program opens: the same text and file name wherever the
// program offers them (the About dialog, the settings screen).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quarnel::app {

// Writes the notices into `folder`, replacing an earlier copy; the
// system's error text when that fails.
core::Result<std::filesystem::path, std::string> write_licence_notices(const std::filesystem::path& folder);
// Writes the notices into the temporary folder and asks the system to open
// them; the error text when the write fails.
std::optional<std::string> open_licence_notices();

}  // namespace quarnel::app
