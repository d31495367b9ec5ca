// The URL Standard's host parser: a URL's host is a domain, an IPv4 or IPv6
// address, an opaque host (non-special schemes), or empty.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "core/url/url_error.h"

namespace quarnel::core {

enum class HostType : uint8_t {
  kNone,    // the URL has no host (e.g. "mailto:x", "sc:/p")
  kEmpty,   // "file:///p", "sc:///p"
  kDomain,  // ASCII, lower-case, Punycode for non-ASCII labels
  kIpv4,
  kIpv6,    // serialized with its brackets
  kOpaque,  // non-special schemes: percent-encoded, case kept
};

// Parses `input` (UTF-8, may hold percent escapes) and appends the host's
// serialization to `out`. `special` is whether the URL's scheme is special;
// otherwise the host is opaque unless bracketed. `input` must not be empty.
Result<HostType, UrlError> parse_host(std::string_view input, bool special, std::string& out);

}  // namespace quarnel::core
