// The desktop's MCP HTTP server as the settings screen sees it, and the
// set-up texts it shows for each MCP client.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::app {

struct McpServerStatus {
  std::string address;  // "http://<bound address>/mcp" while running, else empty
  std::optional<std::string> error;  // of the last failed start
  bool running = false;
  friend bool operator==(const McpServerStatus&, const McpServerStatus&) = default;
};

enum class McpSnippetKind : std::uint8_t { command, config_http, command_stdio, config_stdio, link, check };

// Labelled "Claude", "ChatGPT", "OpenCode", "Pi", "DeepSeek Harness",
// "GitHub Copilot", "Cursor", "Zed", "Other clients".
enum class McpClientGroup : std::uint8_t {
  claude,
  chatgpt,
  opencode,
  pi,
  deepseek_harness,
  github_copilot,
  cursor,
  zed,
  other
};

struct McpSnippet {
  std::string text;
  std::optional<std::string> path;     // where the text goes
  std::optional<std::string> variant;  // the client inside the group, such as "Claude Code"
  McpSnippetKind kind = McpSnippetKind::command;
  McpClientGroup client = McpClientGroup::claude;
  friend bool operator==(const McpSnippet&, const McpSnippet&) = default;
};

}  // namespace quarnel::app
