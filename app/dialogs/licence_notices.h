// The licence notices of the software the program is built with, as one
// text file in the temporary folder that the system's default program opens.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/result.h"

namespace quarnel::app {

std::string licence_notices_text();
// Writes the notices and asks the system to open them; the error text when
// either fails.
core::Result<std::filesystem::path, std::string> write_licence_notices(const std::filesystem::path& folder);
std::optional<std::string> open_licence_notices();

}  // namespace quarnel::app
