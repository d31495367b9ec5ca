// The canonical form the crawler gives every http(s) URL, on top of what the
// URL parser already does (lower-case scheme and host, IDNA, default ports,
// dot segments): no fragment, no trailing dots on the host, percent escapes
// in one spelling, no empty query.
#pragma once

#include <string>
#include <string_view>

#include "core/result.h"
#include "core/url/url.h"

namespace quarnel::core {

// Escapes of unreserved characters (letters, digits, "-", ".", "_", "~")
// become the character; every other escape is written with upper-case hex
// digits; a "%" without two hex digits stays as it is, and an escape that
// would join it into a new escape stays an escape ("%4%41" is not "%4A").
// "%7e" -> "~", "%2f" -> "%2F". Normalising twice changes nothing.
std::string normalize_percent_encoding(std::string_view text);

// Fails with a message for a host that is empty or only dots, or that the
// parser refuses once its trailing dots are gone.
Result<Url, std::string> normalize_parsed_url(Url url);

// Whether normalize_parsed_url gives `url` back as it is but for its
// fragment: a hierarchical URL with no escape in its path or query, no
// trailing dot on its host, no empty query. A caller that needs only the
// canonical text of a URL that already is canonical (most are) then needs
// no copy of it.
bool is_normal_but_fragment(const Url& url);

}  // namespace quarnel::core
