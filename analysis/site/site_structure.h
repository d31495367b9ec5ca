// Site-wide checks that need several pages at once: redirect chains and
// loops, canonical chains and loops, hreflang return links, AMP pairs, and
// the sitemap coverage of the crawled pages. Each appends to the analysis'
// findings list and cannot fail.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "analysis/site/finding_sink.h"
#include "analysis/finding.h"
#include "analysis/page_summary.h"
#include "analysis/site/link_graph.h"
#include "analysis/site/url_index.h"

namespace quarnel::analysis {

// Redirects, canonicals, hreflang and AMP, in this order.
void structure_findings(const std::vector<PageSummary>& summaries, const UrlIndex& index,
                        const LinkGraph& graph, FindingSink findings);

// A sitemap file may list at most this many URLs.
inline constexpr std::uint32_t kMaxSitemapUrls = 50000;

// Sitemap files listing more URLs than the limit, as (URL, count).
std::vector<std::pair<std::string, std::uint32_t>> oversized_sitemaps(
    const std::unordered_map<std::string, std::uint32_t>& sitemap_url_counts);

// Nothing at all without sitemap links in the crawl file.
void sitemap_findings(const std::vector<PageSummary>& summaries, const LinkGraph& graph,
                      FindingSink findings);

}  // namespace quarnel::analysis
