// Why a URL failed to parse. Each error has a short lower-case message meant
// to follow the URL text and ": " in reports.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarnel::core {

enum class UrlError : uint8_t {
  kRelativeWithoutBase,  // no scheme and no base URL
  kOpaqueBase,           // relative input against a base with an opaque path
  kInvalidScheme,        // only from the protocol setter's parse
  kEmptyHost,
  kInvalidHostCharacter,    // forbidden code point in an opaque host
  kInvalidDomainCharacter,  // forbidden code point in a domain
  kInvalidIpv4,
  kInvalidIpv6,
  kInvalidIdn,
  kInvalidPort,
  kPortOutOfRange,
  kTooLong,  // the serialization would not fit the 32-bit offsets
};

std::string_view message(UrlError error);

}  // namespace quarnel::core
