// The post-crawl analysis' lookup from a URL to its page index: exact on the
// URL text, over the summaries sorted by URL. A 64-bit hash of the URL finds
// the first page with that hash; on a miss or a collision the sorted list is
// bisected, so every lookup is exact.
#pragma once

#include <string_view>
#include <unordered_map>
#include <vector>

#include "analysis/page_summary.h"

namespace quarnel::analysis {

class UrlIndex {
 public:
  // `summaries` sorted by URL, one per URL; kept by reference.
  explicit UrlIndex(const std::vector<PageSummary>& summaries);

  // The page whose URL is exactly `url`, or kNoPage.
  PageIndex find(std::string_view url) const;
  // As find, then, when that fails and the URL holds '#', the URL before it.
  PageIndex resolve(std::string_view url) const;

 private:
  const std::vector<PageSummary>& summaries_;
  std::unordered_map<std::uint64_t, PageIndex> by_hash_;
};

}  // namespace quarnel::analysis
