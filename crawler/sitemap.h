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
  // The gzip body unpacked past the cap: the entries are those of its first
  // part, and the reader of the document says so.
  std::optional<std::string> cut;  // the words of the cut
};

// The most a gzip-packed sitemap unpacks to; past it the rest is not read,
// and the document says it was cut.
inline constexpr std::size_t kMaxGunzipBytes = 200u * 1024 * 1024;

// Gzip is told by the bytes and unpacked by the one gzip reader (at most
// `max_unpacked` bytes). Errors: "gzip: {}", "not a sitemap (no
// <urlset>/<sitemapindex>)", "sitemap xml: {}". A document that breaks
// after at least one complete entry gives what was read.
core::Result<SitemapDocument, std::string> parse_sitemap_xml(std::string_view bytes,
                                                             std::size_t max_unpacked = kMaxGunzipBytes);

inline constexpr std::string_view kNotASitemap = "not a sitemap (no <urlset>/<sitemapindex>)";

}  // namespace quarnel::crawler
