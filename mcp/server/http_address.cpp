/*
 * Parses and prints the address the server listens on, and decides which Host and Origin header
 * values name this machine. bind_address turns user text into a SocketAddress, which the other
 * address functions take; the two header checks work on text alone and compare it with fixed
 * lists.
 */
#include "mcp/server/http_address.h"

#include <array>

#include <boost/asio/ip/address.hpp>

#include "core/text/unicode.h"

namespace quarnel::mcp {
namespace ip = boost::asio::ip;
namespace {

constexpr std::array<std::string_view, 3> kAllowedHosts = {"localhost", "127.0.0.1", "::1"};
// The origin check compares the text as written, so IPv6 keeps its brackets here; the host check
// strips them first.
constexpr std::array<std::string_view, 3> kAllowedOriginHosts = {"localhost", "127.0.0.1", "[::1]"};

// Empty text is no number, so "localhost:" with nothing after the colon is refused.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

std::string socket_address_text(const SocketAddress& address) {
  std::string port = std::to_string(address.port);
  return address.is_v6 ? "[" + address.ip + "]:" + port : address.ip + ":" + port;
}

// The wildcard addresses are for listening on every interface, not for connecting to, so a client
// is given the loopback address of the same family.
SocketAddress reachable_address(SocketAddress address) {
  if (address.ip == "0.0.0.0") address.ip = "127.0.0.1";
  if (address.is_v6 && address.ip == "::") address.ip = "::1";
  return address;
}

core::Result<SocketAddress, std::string> bind_address(std::string_view host, std::uint16_t port) {
  std::string_view trimmed = core::text::trim_white_space(host);
  if (trimmed.empty() || trimmed == "localhost") return SocketAddress{"127.0.0.1", port, false};
  std::string_view bare = trimmed;
  while (!bare.empty() && (bare.front() == '[' || bare.front() == ']')) bare.remove_prefix(1);
  while (!bare.empty() && (bare.back() == '[' || bare.back() == ']')) bare.remove_suffix(1);
  boost::system::error_code error;
  // The error code overloads report bad text without throwing. IPv4 is tried first, and the
  // address is stored as the library prints it, not as typed.
  auto v4 = ip::make_address_v4(std::string(bare), error);
  if (!error) return SocketAddress{v4.to_string(), port, false};
  auto v6 = ip::make_address_v6(std::string(bare), error);
  // A scope id ("fe80::1%eth0") names an interface, not only an address.
  if (!error && v6.scope_id() == 0) return SocketAddress{v6.to_string(), port, true};
  return core::fail("invalid bind address '" + std::string(trimmed) +
                    "': use an IP address such as 127.0.0.1");
}

bool is_loopback(const SocketAddress& address) {
  boost::system::error_code error;
  auto parsed = ip::make_address(address.ip, error);
  if (error) return false;
  if (parsed.is_v4()) return parsed.to_v4().to_bytes()[0] == 127;
  return parsed.to_v6() == ip::address_v6::loopback();
}

bool host_allowed(std::string_view host_header) {
  std::string_view host = core::text::trim_white_space(host_header);
  if (!host.empty() && host.front() == '[') {
    auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty() && !(rest.front() == ':' && all_digits(rest.substr(1)))) return false;
    host = host.substr(1, close - 1);
  } else if (auto colon = host.find(':'); colon != std::string_view::npos) {
    if (!all_digits(host.substr(colon + 1))) return false;
    host = host.substr(0, colon);
  }
  for (std::string_view allowed : kAllowedHosts) {
    if (equals_ignoring_case(host, allowed)) return true;
  }
  return false;
}

bool origin_allowed(std::string_view origin) {
  constexpr std::string_view kScheme = "http://";
  if (origin.substr(0, kScheme.size()) != kScheme) return false;
  std::string_view rest = origin.substr(kScheme.size());
  for (std::string_view host : kAllowedOriginHosts) {
    if (rest.substr(0, host.size()) != host) continue;
    std::string_view port = rest.substr(host.size());
    if (port.empty() || (port.front() == ':' && all_digits(port.substr(1)))) return true;
  }
  return false;
}

}  // namespace quarnel::mcp
