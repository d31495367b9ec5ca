// application/x-www-form-urlencoded, the format of HTML form submissions and
// of URL query strings as URLSearchParams reads them.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::core {

using FormFields = std::vector<std::pair<std::string, std::string>>;

// Splits on "&" (empty sequences skipped), then each sequence at its first "=";
// "+" reads as a space, escapes are decoded, and ill-formed UTF-8 becomes
// U+FFFD. A leading "?" is not special: strip it first.
FormFields parse_form_urlencoded(std::string_view input);

// name=value pairs joined by "&", space as "+", everything but
// alphanumerics and *-._ percent-encoded.
std::string serialize_form_urlencoded(const FormFields& fields);

}  // namespace quarnel::core
