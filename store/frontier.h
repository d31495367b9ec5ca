// The frontier's records: a queued URL with its depth, and a URL listed in a
// sitemap. The operations are CrawlFile's (crawl_file.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "store/sqlite/sqlite.h"
#include "store/store_error.h"

namespace quarnel::store {

enum class FrontierState : std::uint8_t { queued = 0, in_flight = 1, done = 2 };

struct FrontierEntry {
  std::string url;
  std::uint32_t depth = 0;
  // Reached by links from a start URL. A URL found in a sitemap is not, nor
  // is what only such URLs link to: their pages get no click depth, though
  // `depth` still counts the steps the depth limit weighs.
  bool linked = true;
  // Reached only through a chain of this many redirects (0: a link or a
  // seed leads there). The chain ends at the redirect limit, as within one
  // fetch; a link to the URL makes it a plain URL again.
  std::uint32_t redirects = 0;
  friend bool operator==(const FrontierEntry&, const FrontierEntry&) = default;
};

// The frontier table keeps both in its depth column: an unlinked row has
// the high bit set, which also queues it after every linked row (sitemap
// URLs enter once the linked ones are done). Files written before the bit
// hold linked rows only.
inline constexpr std::uint32_t kUnlinkedDepthBit = 0x80000000u;
constexpr std::uint32_t stored_frontier_depth(const FrontierEntry& entry) {
  const std::uint32_t steps = entry.depth < kUnlinkedDepthBit ? entry.depth : kUnlinkedDepthBit - 1;
  return entry.linked ? steps : steps | kUnlinkedDepthBit;
}
inline FrontierEntry frontier_entry_of(std::string url, std::uint32_t stored_depth) {
  return {std::move(url), stored_depth & ~kUnlinkedDepthBit, (stored_depth & kUnlinkedDepthBit) == 0};
}

struct SitemapUrl {
  std::string url;
  std::string sitemap;
  std::optional<std::string> lastmod;
  std::optional<std::string> changefreq;
  std::optional<double> priority;
};

// Rows in state queued, inside the caller's transaction.
StoreResult<std::int64_t> count_queued_rows(sqlite::Connection& connection);

}  // namespace quarnel::store
