// The quoted form of a text inside a message: between double quotes, with a
// backslash before each double quote and backslash, and control characters
// as backslash escapes ("a\"b", "tab\there", "\0", "\u{1b}"). Messages of
// the JSON reader and of the mirror's options show offending values so.
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core::text {

std::string quoted_form(std::string_view text);

// The quoted form of at most the first `max_bytes` bytes of `text`, cut
// before a character that would not fit whole, and "..." after the closing
// quote when something was left out: a message quotes the start of a long
// value, never all of it.
std::string quoted_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace quarnel::core::text
