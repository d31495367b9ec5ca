// The one rule of the MCP server's port, on every path that takes one: the
// window's field, a settings change, settings.json as read, and `serve
// --port`. A port below 1024 needs the system's privileges to listen on,
// and a port the system picks at each start (0) is no address a client
// can be given to keep.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quarnel::service {

inline constexpr std::uint64_t kLowestMcpPort = 1024;
inline constexpr std::uint64_t kHighestMcpPort = 65535;

// None within the rule; else "MCP port must be between 1024 and 65535
// (got {port})".
std::optional<std::string> refuse_mcp_port(std::uint64_t port);

}  // namespace quarnel::service
