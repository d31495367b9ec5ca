// Reading XML sitemaps (Sitemaps protocol 0.9): a streaming read of one file,
// plain or gzip-packed, into its kind and entries, and the Sitemap lines of a
// robots.txt. The reader never loads DTDs, never substitutes entities and never
// touches the network.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace quarnel::crawler {

// One `url` or `sitemap` element as read.
struct SitemapEntry {
  std::string loc;  // never empty
  std::optional<std::string> lastmod;
  std::optional<std::string> changefreq;
  std::optional<double> priority;

  friend bool operator==(const SitemapEntry&, const SitemapEntry&) = default;
};

enum class SitemapKind { urlset, sitemapindex };

struct SitemapDocument {
  SitemapKind kind = SitemapKind::urlset;
  std::vector<SitemapEntry> entries;  // in document order
};

// Output read from one gzip stream; the rest is ignored.
inline constexpr std::size_t kMaxGunzipBytes = 200u * 1024 * 1024;

// Data starting with the gzip magic bytes is unpacked (at most `max_output`
// bytes); anything else comes back unchanged. Errors: "gzip: {}".
core::Result<std::string, std::string> maybe_gunzip(std::string_view bytes,
                                                   std::size_t max_output = kMaxGunzipBytes);

// Errors: "gzip: {}", "not a sitemap (no <urlset>/<sitemapindex>)",
// "sitemap xml: {}". A document that breaks after at least one complete entry
// gives what was read.
core::Result<SitemapDocument, std::string> parse_sitemap_xml(std::string_view bytes);

inline constexpr std::string_view kNotASitemap = "not a sitemap (no <urlset>/<sitemapindex>)";

}  // namespace quarnel::crawler
