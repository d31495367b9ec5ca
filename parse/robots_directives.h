// Robots directives from robots meta elements and X-Robots-Tag headers into
// the page's Directives.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/records/directives.h"
#include "core/records/fetch_result.h"

namespace quarnel::parse {

// Comma-separated pieces, trimmed, empty ones dropped; a date after an
// unavailable_after directive keeps its own comma.
std::vector<std::string> split_directive_tokens(std::string_view text);
bool is_known_directive(std::string_view token);
void apply_directive(core::Directives& directives, std::string_view token);

void apply_meta_robots(core::Directives& directives, std::string_view content, bool outside_head);
// A user-agent prefix ("bingbot: noindex") governs the tokens after it; only
// robots, googlebot and the crawl's own agent apply.
void apply_x_robots_tag(core::Directives& directives, std::string_view value,
                        std::string_view robots_user_agent);
// The directives of one X-Robots-Tag value that apply_x_robots_tag applies,
// in order, trimmed, without their user-agent prefix.
std::vector<std::string> applied_x_robots_tokens(std::string_view value, std::string_view robots_user_agent);
// Every directive that stands for the page: its robots meta elements' and
// the X-Robots-Tag directives addressed to the crawl, as `directives` holds
// their values; lower case.
std::vector<std::string> applied_robots_tokens(const core::Directives& directives,
                                               std::string_view robots_user_agent);

// The directives of a response's X-Robots-Tag headers, in header order, as
// the crawl's robots user agent reads them. A parsed page has the same in
// its page data; this is for a response that is not parsed (a PDF, an
// image, a URL only checked), so that both are read by one rule.
core::Directives x_robots_directives(const std::vector<core::Header>& headers,
                                     std::string_view robots_user_agent);

// Whether the directives keep the page out of the index, or its links from
// being followed (none says both).
bool says_noindex(const core::Directives& directives);
bool says_nofollow(const core::Directives& directives);

}  // namespace quarnel::parse
