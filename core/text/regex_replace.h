// Replacing every match of a pattern, with capture groups referred to by a
// dollar sign: $1 or ${1} by number, $name or ${name} by name, $$ for a
// dollar sign. Without braces the reference is the longest run of letters,
// digits and underscores after the "$" (so "$1a" names the group "1a"); a
// "$" followed by anything else stays as it is; a group that does not exist
// or took no part inserts nothing.
#pragma once

#include <string>
#include <string_view>

namespace re2 {
class RE2;
}

namespace quarnel::core::text {

std::string replace_all(std::string_view text, const re2::RE2& pattern,
                        std::string_view replacement);

}  // namespace quarnel::core::text
