// The quoted form of a text inside a message: between double quotes, with a
// backslash before each double quote and backslash, and control characters
// as backslash escapes ("a\"b", "tab\there", "\0", "\u{1b}"). Messages of
// the JSON reader and of the mirror's options show offending values so.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core::text {

std::string quoted_form(std::string_view text);

}  // namespace quarnel::core::text
