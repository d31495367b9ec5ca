// Finding a site's sitemaps and the URLs they list: the Sitemap lines of each
// start origin's robots.txt and the conventional /sitemap.xml, sitemap indexes
// followed to a fixed nesting depth, one fetch at a time. Every problem with a
// sitemap becomes a warning; discovery itself never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/config/sitemap_bounds.h"
#include "crawler/scope.h"
#include "crawler/seams.h"
#include "crawler/sitemap.h"

namespace quarnel::crawler {

// One URL a sitemap listed.
struct SitemapUrl {
  std::string loc;      // resolved and normalised
  std::string sitemap;  // the sitemap document that listed it
  std::optional<std::string> lastmod;
  std::optional<std::string> changefreq;
  std::optional<double> priority;

  friend bool operator==(const SitemapUrl&, const SitemapUrl&) = default;
};

struct SitemapDiscovery {
  std::vector<SitemapUrl> urls;       // in collection order
  std::vector<std::string> warnings;  // in the order they arose
};

// The bounds the mirror's sitemap seeding keeps as well.
using core::kMaxSitemapNesting;
using core::kMaxSitemapUrls;

// Each sitemap is fetched to `read_cap` bytes (kMaxSitemapBytes), whatever
// the crawl's page limit; one cut there gives the URLs before the cut and a
// warning with its size and the cap.
Awaitable<SitemapDiscovery> discover_sitemaps(FetchSeam& fetch, const PageContext& context,
                                              const std::vector<std::string>& start_urls,
                                              std::size_t max_urls = kMaxSitemapUrls,
                                              std::uint64_t read_cap = kMaxSitemapBytes);

// The listed URLs the crawl would crawl (scope decision `crawl`), in order.
std::vector<std::string> sitemap_seed_urls(const PageContext& context,
                                           const std::vector<SitemapUrl>& urls);

}  // namespace quarnel::crawler
