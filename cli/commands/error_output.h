// How the main flow reports the error that ended a command: one line
// "error: ..." on standard error, and with --json also the object
// {"error": {"kind": ..., "message": ...}} on standard output.
#pragma once

#include <string>

#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"

namespace quarnel::cli {

// The JSON object of an error, pretty-printed.
std::string error_json(const CliError& error);

void report_error(const CliContext& context, const CliError& error);

}  // namespace quarnel::cli
