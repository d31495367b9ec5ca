// The quoted form of a value inside a message: between double quotes, with a
// backslash before each double quote and backslash and control characters
// as backslash escapes ("a\"b", "tab\there", "\u{1b}").
#pragma once

#include <string>
#include <string_view>

namespace quarnel::mirror {

std::string quoted_form(std::string_view text);

}  // namespace quarnel::mirror
