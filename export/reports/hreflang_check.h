// Whether an hreflang value is a language tag the reports accept: x-default,
// or a two-letter ISO 639-1 code or any three letters, an optional
// four-letter script and an optional region (two letters or three digits).
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::exporting {

// None when accepted; otherwise "Empty value", "Uses underscore instead of
// hyphen", "Unknown language code '{}'", "Invalid region '{}'" or
// "Unexpected subtags".
std::optional<std::string> check_hreflang_code(std::string_view value);

}  // namespace quarnel::exporting
