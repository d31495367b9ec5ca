// Pages that get no findings, by the crawl's exclusion patterns: a glob
// (has "*" or "?" and no regular-expression syntax) is anchored and tested
// against the page URL and its path with query; anything else is an
// unanchored regular expression tested against the URL. A pattern that does
// not compile is skipped, silently, on every page.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::analysis {

bool is_glob_pattern(std::string_view pattern);

// "^" + the glob with "*" as ".*", "?" as "." and all else literal + "$".
std::string glob_to_regex(std::string_view glob);

bool is_excluded_page(std::string_view url, const std::vector<std::string>& patterns);

}  // namespace quarnel::analysis
