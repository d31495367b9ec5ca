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
  friend bool operator==(const FrontierEntry&, const FrontierEntry&) = default;
};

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
