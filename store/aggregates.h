// Crawl-wide aggregate reads: page counts per folder, the response-time
// histogram, and the URLs of internal HTML pages that carry given findings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/crawl_access.h"

namespace quarnel::store {

struct DirectoryCount {
  std::string prefix;
  std::uint64_t pages = 0;
  std::uint64_t indexable = 0;
  // The worst status of an internal URL inside the folder (`worse_status`).
  std::uint16_t worst_status = 200;
  // Every internal URL in the folder or below it, HTML or not: a folder of
  // images alone (an /img/) is a folder of the site with no pages.
  std::uint64_t urls = 0;
  friend bool operator==(const DirectoryCount&, const DirectoryCount&) = default;
};

struct ResponseTimeBucket {
  std::uint64_t from_ms = 0;
  std::optional<std::uint64_t> to_ms;
  std::uint64_t count = 0;
  friend bool operator==(const ResponseTimeBucket&, const ResponseTimeBucket&) = default;
};

inline constexpr std::uint64_t RESPONSE_TIME_BOUNDS_MS[] = {100,  200,  300,  500,  750,  1000,
                                                            1500, 2000, 3000, 5000, 10000};

// The worse of two HTTP statuses for a folder's colour: an error (1xx, 4xx,
// 5xx or anything else) before no response (0), before a redirect, before
// success; of two in one class the higher code.
std::uint16_t worse_status(std::uint16_t a, std::uint16_t b);

// The folder prefixes of a URL: origin + "/", then one more segment each.
std::vector<std::string> directory_prefixes(std::string_view url);

StoreResult<std::vector<DirectoryCount>> directory_counts(CrawlAccess& crawl);
StoreResult<std::vector<ResponseTimeBucket>> response_time_histogram(
    CrawlAccess& crawl, const std::vector<std::uint64_t>& bounds);
StoreResult<void> for_each_url_with_findings(
    CrawlAccess& crawl, const std::vector<std::string>& ids,
    const std::function<void(const std::string&)>& visitor);

}  // namespace quarnel::store
