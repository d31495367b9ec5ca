// The one reading of a page's canonical that the crawl, the analyses, the
// reports and the sitemaps share: none, the page itself, another URL, or a
// target that cannot be crawled (another scheme such as file:, or a text
// that is no URL), which says nothing about where the page belongs.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarnel::core {

enum class CanonicalState : unsigned char { none, self, elsewhere, invalid };

struct CanonicalReading {
  CanonicalState state = CanonicalState::none;
  // The resolved URL for self and elsewhere, the trimmed text for invalid.
  std::string target;
};

// The first canonical of a page (blank counts as none), resolved against the
// page URL; it is the page itself when, without fragments, it equals the
// page URL or, when given, the URL the fetch ended at.
CanonicalReading read_canonical(const std::vector<std::string>& canonicals, std::string_view page_url,
                                std::string_view final_url = {});

// A canonical target that a crawl could follow: an absolute http(s) URL.
bool is_crawlable_canonical(std::string_view target);

}  // namespace quarnel::core
