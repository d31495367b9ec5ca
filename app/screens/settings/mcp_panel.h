// The pure parts of the MCP server section: reading the port input, the
// client tabs with their notes, which snippets a tab shows, their labels,
// and the bearer token hidden in the shown text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/mcp_records.h"

namespace quarnel::app::screens {

inline constexpr std::size_t kMcpClientCount = 9;

// White space trimmed at both ends; an optional "+", then digits up to 65535.
std::optional<std::uint16_t> parse_port_text(std::string_view text);
// Unsigned decimal with an optional "+" (else 0), capped at 8.
std::size_t parse_client_index(std::string_view text);

// "Claude" ... "Zed" as they are; the last is the translated "Other clients".
std::string client_tab_name(McpClientGroup client);
// The note shown above a client's snippets, when it has one.
std::optional<std::string_view> client_note_key(McpClientGroup client);

std::vector<McpSnippet> snippets_for_client(const std::vector<McpSnippet>& snippets, McpClientGroup client);
// "<variant> · <kind label>" with a variant, else the kind label.
std::string snippet_label(const McpSnippet& snippet);
// Every occurrence of the token, left to right without overlap, as
// "<token>" while it is hidden; unchanged when shown or when there is none.
std::string shown_snippet_text(std::string_view text, std::string_view token, bool token_visible);

}  // namespace quarnel::app::screens
