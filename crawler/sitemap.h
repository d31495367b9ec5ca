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

// A sitemap is read to a cap of its own, whatever the crawl's page limit
// (lowering that limit to skip large pages must not lose a site's URLs): at
// most this much of its body is fetched, and a packed one unpacks to at most
// as much. Past it the rest is not read, and the document says it was cut.
inline constexpr std::size_t kMaxSitemapBytes = 200u * 1024 * 1024;
inline constexpr std::size_t kMaxGunzipBytes = kMaxSitemapBytes;

// Gzip is told by the bytes and unpacked by the one gzip reader (at most
// `max_unpacked` bytes); a stream that stops short (broken off, damaged, at
// the cap) gives what it unpacked to before the stop, its `cut` saying
// "gzip: {why}", or that error when nothing came before. Errors: "gzip: {}", "not a sitemap (no
// <urlset>/<sitemapindex>)", "sitemap xml: {}". A document that breaks
// after at least one complete entry gives what was read. `cut_before`, when
// given, says the bytes are only the first part of the file (a body read to
// the cap): the document is what that part holds, a packed one unpacked as
// far as it goes, and its `cut` carries these words.
core::Result<SitemapDocument, std::string> parse_sitemap_xml(std::string_view bytes,
                                                             std::size_t max_unpacked = kMaxGunzipBytes,
                                                             std::optional<std::string> cut_before = std::nullopt);

// The words of a sitemap body cut at `cap` while it was fetched; `size` is
// the whole size when the server gave it: "{size} bytes, read to the sitemap
// cap of {cap}; the URLs after it were not read", "more than {cap} bytes,
// ...".
std::string sitemap_cut_message(std::uint64_t cap, std::optional<std::uint64_t> size);

inline constexpr std::string_view kNotASitemap = "not a sitemap (no <urlset>/<sitemapindex>)";

}  // namespace quarnel::crawler
