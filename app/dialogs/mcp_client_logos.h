// The logo beside each MCP client in the settings screen's client choice:
// a built-in single-path SVG mark for seven clients, an icon of the set for
// Pi and for any other client.
#pragma once

#include <QPixmap>
#include <cstdint>
#include <string_view>

namespace quarnel::app {

enum class McpClientKind : std::uint8_t { Claude, ChatGpt, OpenCode, Pi, DeepSeekHarness, GitHubCopilot, Cursor, Zed, Other };

struct McpClientLogo {
  // The SVG document itself, or the icon set's path.
  std::string_view source;
  bool inline_svg = false;
};

McpClientLogo mcp_client_icon_svg(McpClientKind kind);
// The logo drawn at `side` pixels; the caller places and sizes it.
QPixmap mcp_client_logo_pixmap(McpClientKind kind, int side);

}  // namespace quarnel::app
