// The rules that judge the address of an internal page: characters outside
// ASCII, underscores, capitals, double slashes, repeated segments, spaces,
// query parameters, site-search and tracking parameters, and length.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/rules/rule_context.h"

namespace quarnel::analysis {

void check_url_rules(RuleContext& context);

struct UrlParts {
  std::string path;
  std::optional<std::string> query;  // present whenever the URL has a "?"
};
// The parsed URL's path and query; for a URL that does not parse, the text
// after "://" up to "#", split at its first "/" and "?".
UrlParts split_page_url(std::string_view url);

// The query's parameter names in ASCII lower case, empty parts skipped.
std::vector<std::string> query_param_names(std::string_view query);

// Whether a lower-case parameter name is one of tracking ("utm_source",
// "gclid", ...), as "url.tracking_parameters" flags it.
bool is_tracking_parameter(std::string_view name);

// Whether some run of segments repeats itself right after itself, or some
// segment occurs more than twice.
bool has_repetitive_path(std::string_view path);

}  // namespace quarnel::analysis
