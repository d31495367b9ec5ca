// The console program's main flow: rewrite the wget short forms after
// `mirror`, parse, set up logging, build the context, dispatch the one
// command and turn its answer into the exit code, printing its error.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/args.h"
#include "cli/commands/cli_context.h"

namespace quarnel::cli {

// "-np", "-nd", "-nH" and "-nc" after the first word "mirror" become their
// long forms, up to a "--"; everything else stays as it is.
std::vector<std::string> rewrite_wget_short_flags(std::vector<std::string> args);

// The log level text: "error" with --quiet (it wins), else warn, info,
// debug and trace for 0, 1, 2 and 3+ times -v.
const char* log_level_text(std::uint8_t verbose, bool quiet);
// The last line of a command that left out pages whose records do not read,
// and of one that left out stored values of any kind (`records` of them
// page records).
std::string skipped_records_message(std::uint64_t skipped);
std::string skipped_values_message(std::uint64_t records, std::uint64_t values);

// Log lines go to standard error, without colours; SPDLOG_LEVEL, when it
// parses, overrides the level the options give.
void init_logging(std::uint8_t verbose, bool quiet);

CliContext make_context(const Cli& cli);

// The whole run; `args` includes the program path. Returns the exit code.
int cli_main(std::vector<std::string> args);

}  // namespace quarnel::cli
