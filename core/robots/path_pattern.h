// The path patterns of robots.txt rules: "*" matches any run of octets, a
// final "$" anchors the end, everything else is literal. Paths and patterns
// are compared in one percent-encoded spelling, so "/café", "/caf%c3%a9"
// and "/caf%C3%A9" are the same path and "%7E" is "~".
#pragma once

#include <string>
#include <string_view>

namespace quarnel::core::robots {

// Octets outside printable ASCII and a "%" not starting an escape become
// %XX; escapes get upper-case hex digits, and escapes of unreserved
// characters become the character. Applying it twice changes nothing.
std::string normalize_robots_path(std::string_view text);

// Whether `pattern` matches `path` from its start (the whole of it when the
// pattern ends in "$"). Both are normalised already.
bool pattern_matches(std::string_view pattern, std::string_view path);

}  // namespace quarnel::core::robots
