// The ready-to-paste texts that connect outside AI assistants and editors to
// the MCP server: over HTTP with the bearer token, or by starting the
// console program with `mcp`. Pure: nothing is read or touched.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mcp/server/http_address.h"

namespace quarnel::mcp {

enum class McpClient : std::uint8_t {
  claude,
  chatgpt,
  opencode,
  pi,
  deepseek_harness,
  github_copilot,
  cursor,
  zed,
  other,
};

enum class SnippetKind : std::uint8_t { command, config_http, command_stdio, config_stdio, link, check };

struct McpClientSnippet {
  McpClient client = McpClient::claude;
  SnippetKind kind = SnippetKind::command;
  std::optional<std::string> variant;
  std::string text;
  std::optional<std::string> path;
  friend bool operator==(const McpClientSnippet&, const McpClientSnippet&) = default;
};

// "Claude", "ChatGPT", ..., "Other clients".
std::string_view mcp_client_name(McpClient client);

// The 28 entries, always in the same order. An empty token shows as the
// placeholder "<token>".
std::vector<McpClientSnippet> mcp_client_snippets(std::string_view token, const SocketAddress& address,
                                                  std::string_view cli_path);

}  // namespace quarnel::mcp
