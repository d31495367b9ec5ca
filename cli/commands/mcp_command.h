// `mcp`: one MCP session over standard input and output, for assistants that
// start the program themselves. Standard output carries nothing but the
// protocol's lines; logs go to standard error; the end of input ends it.
#pragma once

#include <boost/asio/awaitable.hpp>

#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"

namespace quarnel::cli {

boost::asio::awaitable<Answer> cmd_mcp(const CliContext& context);

}  // namespace quarnel::cli
