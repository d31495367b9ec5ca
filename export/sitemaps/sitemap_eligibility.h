// Which crawled pages belong in an XML sitemap: internal, fetchable HTML (or
// PDF when asked) at an http(s) URL, answered 200 (or any answer when asked),
// neither noindex nor canonicalised elsewhere nor paginated unless asked,
// indexable, and passing the request's include and exclude patterns.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <re2/re2.h>

#include "core/export_options/sitemap_options.h"
#include "core/records/page_record.h"

namespace quarnel::exporting {

inline constexpr std::size_t kMaxSitemapUrlBytes = 2048;

using SitemapPatterns = std::vector<std::unique_ptr<re2::RE2>>;

// The values of every header of that name, ASCII letter case ignored, in
// header order.
std::vector<std::string> header_values(const std::vector<core::Header>& headers, std::string_view name);

// noindex or none in the page's robots directives or in an X-Robots-Tag
// header addressed to every crawler or to the crawl's robots user agent.
bool sitemap_noindex(const core::PageRecord& record, std::string_view robots_user_agent);

bool sitemap_eligible(const core::PageRecord& record, const core::SitemapOptions& options,
                      const SitemapPatterns& include, const SitemapPatterns& exclude,
                      std::string_view robots_user_agent);

}  // namespace quarnel::exporting
