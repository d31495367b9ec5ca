// The regular-expression branch of custom extraction: the values one
// pattern yields on a page's HTML text. (XPath and CSS extraction need the
// parsed page and live with the HTML parser.)
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace quarnel::core {

// One value per non-overlapping match, in order: the first capture group
// when the pattern has one and it took part in the match, else the whole
// match; trimmed of surrounding Unicode white space. An empty match right
// where the previous match ended is not counted. Patterns come from
// text::compile_cached_pattern; one that does not compile yields no values.
std::vector<std::string> extract_regex_values(std::string_view text, const re2::RE2& pattern);

// The same values, each handed to `take` as it is found (a view into
// `text`) until `take` answers false: the caller decides how many it keeps.
void for_each_regex_value(std::string_view text, const re2::RE2& pattern,
                          const std::function<bool(std::string_view value)>& take);

}  // namespace quarnel::core
