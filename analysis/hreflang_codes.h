// The language and region codes an hreflang value may use: ISO 639-1
// languages (184 codes, "bh" included) and the officially assigned
// ISO 3166-1 alpha-2 regions (249 codes; no UK, EU or XK).
#pragma once

#include <string_view>

namespace quarnel::analysis {

// Whether the two letters, lower case, are an ISO 639-1 code.
bool is_language_code(std::string_view code);
// Whether the two letters, upper case, are an ISO 3166-1 alpha-2 code.
bool is_region_code(std::string_view code);

// True when the value cannot be used: anything but x-default or a language,
// an optional four-letter script and an optional region (two letters or
// three digits), joined by "-".
bool is_invalid_hreflang_code(std::string_view lang);

// The lists as the space-separated texts they are kept in.
std::string_view language_code_list();
std::string_view region_code_list();

}  // namespace quarnel::analysis
