// The set-up texts the settings screen shows for each MCP client, from the
// MCP server's own snippet builder, in the shape both backends answer.
#pragma once

#include <string_view>
#include <vector>

#include "app/backend/mcp_records.h"
#include "mcp/server/http_address.h"

namespace quarnel::app {

// An empty token shows as the placeholder "<token>".
std::vector<McpSnippet> mcp_snippets_for(std::string_view token, const mcp::SocketAddress& address,
                                         std::string_view cli_path);

}  // namespace quarnel::app
