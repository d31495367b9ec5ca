/*
 * Turns the MCP server's client snippets into the app's own records, moving the texts and
 * converting the two enums by number.
 */
#include "app/backend/mcp_snippets.h"

#include "mcp/server/client_snippets.h"

namespace quarnel::app {

std::vector<McpSnippet> mcp_snippets_for(std::string_view token, const mcp::SocketAddress& address,
                                         std::string_view cli_path) {
  std::vector<McpSnippet> out;
  for (mcp::McpClientSnippet& snippet : mcp::mcp_client_snippets(token, address, cli_path)) {
    out.push_back({std::move(snippet.text), std::move(snippet.path), std::move(snippet.variant),
                   static_cast<McpSnippetKind>(snippet.kind), static_cast<McpClientGroup>(snippet.client)});
  }
  return out;
}

}  // namespace quarnel::app
