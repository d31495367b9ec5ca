/*
 * Tests a port against an inclusive range in 64 bits, so 65536 is refused with its number instead
 * of wrapping to 0.
 */
#include "service/settings/mcp_port.h"

namespace quarnel::service {

std::optional<std::string> refuse_mcp_port(std::uint64_t port) {
  if (port >= kLowestMcpPort && port <= kHighestMcpPort) return std::nullopt;
  return "MCP port must be between " + std::to_string(kLowestMcpPort) + " and " + std::to_string(kHighestMcpPort) +
         " (got " + std::to_string(port) + ")";
}

}  // namespace quarnel::service
