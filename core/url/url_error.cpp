#include "core/url/url_error.h"

namespace quarnel::core {

std::string_view message(UrlError error) {
  switch (error) {
    case UrlError::kRelativeWithoutBase:
      return "relative URL without a base";
    case UrlError::kOpaqueBase:
      return "relative URL against a non-hierarchical base";
    case UrlError::kInvalidScheme:
      return "invalid scheme";
    case UrlError::kEmptyHost:
      return "empty host";
    case UrlError::kInvalidHostCharacter:
      return "invalid host character";
    case UrlError::kInvalidDomainCharacter:
      return "invalid domain character";
    case UrlError::kInvalidIpv4:
      return "invalid IPv4 address";
    case UrlError::kInvalidIpv6:
      return "invalid IPv6 address";
    case UrlError::kInvalidIdn:
      return "invalid international domain name";
    case UrlError::kInvalidPort:
      return "invalid port number";
    case UrlError::kPortOutOfRange:
      return "port number out of range";
    case UrlError::kTooLong:
      return "URL too long";
  }
  return "invalid URL";
}

}  // namespace quarnel::core
