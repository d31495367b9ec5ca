// `chromium` (the managed browser's state, and its install with progress)
// and `doctor` (the installation: version, data directory, a write test and
// a few counts from the service).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "service/browser/browser_support.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_chromium(const ChromiumCommand& command, const CliContext& context);
boost::asio::awaitable<Answer> cmd_doctor(const CliContext& context);

// The progress line of a browser install: "Downloading: 1.0 MB / 2.0 MB (50%)",
// or the phase and the raw byte count when the total is unknown.
std::string install_progress_line(const service::DownloadStatus& progress);

// Creates the folder, writes and removes ".quarnel-doctor-{pid}" in it; the
// error's text when a step fails.
std::optional<std::string> doctor_write_test(const std::filesystem::path& dir);

}  // namespace quarnel::cli
