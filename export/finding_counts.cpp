#include "export/finding_counts.h"

#include <sqlite3.h>

#include "store/query_support.h"

namespace quarnel::exporting {

std::optional<store::FindingCounts> FindingCountCache::find(const FindingCountKey& key) const {
  std::lock_guard lock(mutex_);
  if (key_ && *key_ == key) return counts_;
  return std::nullopt;
}

void FindingCountCache::put(FindingCountKey key, store::FindingCounts counts) {
  std::lock_guard lock(mutex_);
  key_ = std::move(key);
  counts_ = std::move(counts);
}

store::StoreResult<DataGeneration> crawl_data_generation(store::CrawlAccess& crawl) {
  STORE_TRY(lease, crawl.writer(false));
  STORE_TRY(version, store::Query::prepare(lease.db(), "PRAGMA data_version"));
  STORE_TRY(others, version.single_int());
  return DataGeneration{static_cast<std::uint64_t>(sqlite3_total_changes64(lease.db())), others};
}

store::StoreResult<std::int64_t> count_finding_urls(store::CrawlAccess& crawl,
                                                    const std::string& id,
                                                    const ExclusionMatcher& matcher) {
  std::int64_t count = 0;
  STORE_CHECK(store::visit_finding_urls(crawl, id, [&](std::string_view url) {
    if (!matcher.matches(url)) ++count;
  }));
  return count;
}

store::StoreResult<store::FindingCounts> finding_counts_after_exclusions(
    store::CrawlAccess& crawl, const ExclusionMatcher& matcher, FindingCountCache& cache) {
  STORE_CHECK(crawl.flush_pending());
  STORE_TRY(raw, store::finding_counts(crawl));
  return finding_counts_after_exclusions(crawl, matcher, cache, std::move(raw));
}

store::StoreResult<store::FindingCounts> finding_counts_after_exclusions(
    store::CrawlAccess& crawl, const ExclusionMatcher& matcher, FindingCountCache& cache, store::FindingCounts raw) {
  if (matcher.empty() || raw.empty()) return std::move(raw);
  STORE_TRY(generation, crawl_data_generation(crawl));
  FindingCountKey key{generation, matcher.patterns(), raw};
  if (auto cached = cache.find(key)) return std::move(*cached);
  store::FindingCounts counts;
  counts.reserve(raw.size());
  for (const auto& [id, ignored] : raw) {
    STORE_TRY(n, count_finding_urls(crawl, id, matcher));
    counts.emplace_back(id, n);
  }
  cache.put(std::move(key), counts);
  return counts;
}

}  // namespace quarnel::exporting
