// The dispatcher: runs the one parsed command to its end in the calling
// task and answers its exit code or error; it adds nothing to either.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> dispatch_command(const Commands& command, const CliContext& context);

// The command's word in the command list ("crawl", "import-data").
std::string_view command_word(const Commands& command);

// The answer of a command whose subsystem is not in this build yet.
CliError not_available(std::string_view command);

}  // namespace quarnel::cli
