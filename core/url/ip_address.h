// IPv4 and IPv6 addresses as the URL Standard reads and writes them in hosts.
// IPv4 accepts the legacy forms browsers accept: 1 to 4 parts, each decimal,
// octal (leading 0) or hex (0x); the last part fills the remaining bytes.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarnel::core {

using Ipv6Address = std::array<uint16_t, 8>;

// nullopt when `input` is not an IPv4 address in any accepted form.
std::optional<uint32_t> parse_ipv4(std::string_view input);

// Whether the last dot-separated label of `domain` (ignoring one trailing
// dot) is a number, which makes the host parser treat the domain as IPv4.
bool ends_in_a_number(std::string_view domain);

// `input` is the text between the brackets.
std::optional<Ipv6Address> parse_ipv6(std::string_view input);

// Dotted decimal.
void append_ipv4(uint32_t address, std::string& out);
// Lower-case hex, the first longest run of two or more zero groups as "::";
// no brackets.
void append_ipv6(const Ipv6Address& address, std::string& out);

}  // namespace quarnel::core
