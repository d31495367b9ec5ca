// The regular-expression branch of custom extraction: the values one
// pattern yields on a page's HTML text. (XPath and CSS extraction need the
// parsed page and live with the HTML parser.)
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace re2 {
class RE2;
}

namespace quarnel::core {

// Patterns of configuration fields compile with these rules everywhere:
// RE2 syntax over UTF-8, errors returned rather than logged. Null when the
// pattern does not compile; an extractor with such a pattern yields no values.
std::unique_ptr<re2::RE2> compile_config_regex(std::string_view pattern);

// One value per non-overlapping match, in order: the first capture group
// when the pattern has one and it took part in the match, else the whole
// match; trimmed of surrounding Unicode white space. An empty match right
// where the previous match ended is not counted.
std::vector<std::string> extract_regex_values(std::string_view text, const re2::RE2& pattern);

}  // namespace quarnel::core
