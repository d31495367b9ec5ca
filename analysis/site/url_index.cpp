#include "analysis/site/url_index.h"

#include <xxhash.h>

#include <algorithm>

namespace quarnel::analysis {

namespace {
std::uint64_t url_hash(std::string_view url) { return XXH3_64bits(url.data(), url.size()); }
}  // namespace

UrlIndex::UrlIndex(const std::vector<PageSummary>& summaries) : summaries_(summaries) {
  by_hash_.reserve(summaries.size());
  for (PageIndex i = 0; i < summaries.size(); ++i) by_hash_.try_emplace(url_hash(summaries[i].url), i);
}

PageIndex UrlIndex::find(std::string_view url) const {
  auto found = by_hash_.find(url_hash(url));
  // Every URL's hash is in the map, so an absent hash is an absent URL; a
  // present one naming another URL is a collision, settled by bisection.
  if (found == by_hash_.end()) return kNoPage;
  if (summaries_[found->second].url == url) return found->second;
  auto it = std::lower_bound(summaries_.begin(), summaries_.end(), url,
                             [](const PageSummary& s, std::string_view u) { return s.url < u; });
  if (it != summaries_.end() && it->url == url) return static_cast<PageIndex>(it - summaries_.begin());
  return kNoPage;
}

PageIndex UrlIndex::resolve(std::string_view url) const {
  const PageIndex exact = find(url);
  if (exact != kNoPage) return exact;
  const auto hash = url.find('#');
  if (hash == std::string_view::npos) return kNoPage;
  return find(url.substr(0, hash));
}

}  // namespace quarnel::analysis
