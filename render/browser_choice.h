// Turning a BrowserChoice into one executable path: the managed build, a
// browser installed on the machine, or an explicit path. Nothing found is
// executed or inspected beyond its file metadata.
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/result.h"
#include "render/render_options.h"

namespace quarnel::render {

// The places searched for an installed browser, in order: QUARNEL_CHROME;
// under each of PROGRAMFILES, PROGRAMFILES(X86) and LOCALAPPDATA the Chrome,
// Edge, Chromium and Brave executables; then the usual Linux names on PATH.
std::vector<std::filesystem::path> system_browser_candidates();

// The first candidate that names an existing file. Never fails.
std::optional<std::filesystem::path> find_system_browser();

core::Result<std::filesystem::path, RenderError> resolve_browser(const BrowserChoice& choice);

}  // namespace quarnel::render
