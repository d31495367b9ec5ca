// Where the MCP HTTP server listens and whom a loopback server lets in: the
// bind host rules, the loopback test, the Host and Origin allow-lists, and
// how a socket address is written in messages and URLs.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"

namespace quarnel::mcp {

// An IP socket address as text; `ip` never carries brackets.
struct SocketAddress {
  std::string ip;
  std::uint16_t port = 0;
  bool is_v6 = false;
  friend bool operator==(const SocketAddress&, const SocketAddress&) = default;
};

// "127.0.0.1:8765", "[::1]:8765".
std::string socket_address_text(const SocketAddress& address);
// 0.0.0.0 becomes 127.0.0.1 and :: becomes ::1, the port kept: the address a
// client on this computer reaches a server bound to every interface at.
SocketAddress reachable_address(SocketAddress address);

// The address to bind for a configured host: empty or "localhost" (after
// trimming) is 127.0.0.1; otherwise an IPv4 or IPv6 address, brackets
// stripped. Host names are never resolved. The error is the whole message.
core::Result<SocketAddress, std::string> bind_address(std::string_view host, std::uint16_t port);

// 127.0.0.0/8 and ::1; an IPv4-mapped IPv6 address does not count.
bool is_loopback(const SocketAddress& address);

// The Host header's host (port not considered) is localhost, 127.0.0.1 or ::1.
bool host_allowed(std::string_view host_header);
// The Origin is http://localhost, http://127.0.0.1 or http://[::1], with any
// port or none.
bool origin_allowed(std::string_view origin);

}  // namespace quarnel::mcp
