// Domain names to and from their ASCII (Punycode) form by UTS #46, with the
// options the URL Standard uses: nontransitional processing, CheckBidi and
// CheckJoiners on, CheckHyphens, UseSTD3ASCIIRules and VerifyDnsLength off.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "core/url/url_error.h"

namespace quarnel::core {

// The URL Standard's "domain to ASCII" with beStrict false. `domain` is
// UTF-8. An ASCII domain with no "xn--" label is only lower-cased; anything
// else goes through ICU. Fails with kInvalidIdn.
Result<std::string, UrlError> domain_to_ascii(std::string_view domain);

// For display: ASCII labels in Punycode shown as Unicode where valid; labels
// that fail to convert stay as they are.
std::string domain_to_unicode(std::string_view domain);

}  // namespace quarnel::core
