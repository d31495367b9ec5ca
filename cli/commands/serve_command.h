// `serve`: the headless server. It runs the scheduler loop and, with --mcp
// or --port, the MCP HTTP server on the loopback address, until Ctrl-C (or,
// as the background service, until the settings switch the command line off).
#pragma once

#include <string>

#include <boost/asio/awaitable.hpp>

#include "cli/args.h"
#include "cli/commands/cli_context.h"
#include "cli/commands/cli_error.h"
#include "mcp/server/client_snippets.h"

namespace quarnel::cli {

// "Claude (Claude Code): command", "Cursor: config, HTTP in %USERPROFILE%\.cursor\mcp.json".
std::string snippet_label(const mcp::McpClientSnippet& snippet);

boost::asio::awaitable<Answer> cmd_serve(const ServeArgs& args, const CliContext& context);

}  // namespace quarnel::cli
