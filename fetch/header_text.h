// Header texts: lookups in (name, value) lists, the validity rules for names
// and values we send, and the registered reason phrases.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fetch/fetch_records.h"

namespace quarnel::fetch {

// The value of the first pair whose name equals `name` ignoring ASCII case.
std::optional<std::string> header_value(const HeaderPairs& pairs, std::string_view name);
// Every such value, in order.
std::vector<std::string> header_values(const HeaderPairs& pairs, std::string_view name);

// Why `value` cannot be sent as a header value (a byte below 32 other than
// tab, or 127), or none when it can.
std::optional<std::string> invalid_header_value_reason(std::string_view value);
// Why `name` is not an HTTP field name (empty, or a byte outside the token
// characters), or none.
std::optional<std::string> invalid_header_name_reason(std::string_view name);

// "OK", "Not Found", ...: the registered phrase of codes 100 to 511, else "".
std::string_view reason_phrase(std::uint16_t status);

bool iequals_ascii(std::string_view a, std::string_view b);
// Leading and trailing spaces, tabs and line ends removed.
std::string_view trim_http_space(std::string_view s);

}  // namespace quarnel::fetch
