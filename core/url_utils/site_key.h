// Which server a URL names, and whether two servers are the same site: the
// host and port tests behind internal-link and scope decisions.
//
// A site key is a URL's lower-case host, with ":port" only when the URL
// names a port other than its scheme's default: "shop.test",
// "shop.test:8080", "[::1]:8080", and "::1" for IPv6 without a port.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/url/url.h"

namespace quarnel::core::url_utils {

// The host as serialized, without IPv6 brackets and trailing dots, ASCII
// lower-cased; none when the URL has no host or it comes out empty.
std::optional<std::string> host_of(const Url& url);

std::optional<std::string> site_key(const Url& url);

struct HostPort {
  std::string host;                 // brackets removed
  std::optional<std::string> port;  // digits
};
// Splits a site key at its last ":" when only digits follow and that ":"
// is the only one or follows "]".
HostPort split_host_port(std::string_view key);

// Same server: equal ports (or none on both), hosts equal after removing
// trailing dots and case, or after removing a leading "www."; with
// `include_subdomains`, also hosts of one registrable domain (never for IP
// addresses). The scheme is not compared.
bool same_site(std::string_view a, std::string_view b, bool include_subdomains);

// The public suffix and the label before it ("a.b.c.y.co.uk" -> "y.co.uk"),
// the host itself when it is a public suffix or a single label, and an IP
// address unchanged. Input is trimmed, trailing dots removed, lower-cased.
std::string registrable_domain(std::string_view host);

}  // namespace quarnel::core::url_utils
