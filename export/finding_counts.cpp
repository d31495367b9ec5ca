/*
 * Counts the distinct URLs of each finding with excluded URLs left out, and remembers the last
 * answer. With patterns set, both overloads of finding_counts_after_exclusions read the data
 * generation, look in the cache and, on a miss, pass once over the URLs to mark the countable ids
 * and once over the finding rows to add them up. The generation is read before the rows: a write
 * landing in between leaves the result filed under the older generation, so the next lookup misses
 * instead of returning stale counts.
 */
#include "export/finding_counts.h"

#include <sqlite3.h>

#include <map>
#include <optional>

#include "store/query_support.h"

namespace quarnel::exporting {

std::optional<store::FindingCounts> FindingCountCache::find(const FindingCountKey& key) const {
  std::lock_guard lock(mutex_);
  if (key_ && *key_ == key) return counts_;
  return std::nullopt;
}

std::optional<store::FindingCounts> FindingCountCache::find_current(const DataGeneration& generation,
                                                                    const std::vector<std::string>& patterns) const {
  std::lock_guard lock(mutex_);
  if (key_ && key_->generation == generation && key_->patterns == patterns) return counts_;
  return std::nullopt;
}

void FindingCountCache::put(FindingCountKey key, store::FindingCounts counts) {
  std::lock_guard lock(mutex_);
  // Key and counts change under one lock, so a lookup never pairs a new key with old counts.
  key_ = std::move(key);
  counts_ = std::move(counts);
}

store::StoreResult<DataGeneration> crawl_data_generation(store::CrawlAccess& crawl) {
  STORE_TRY(lease, crawl.writer(false));
  // Values of data_version compare only on one connection, so both numbers are taken from the same
  // lease.
  STORE_TRY(version, store::Query::prepare(lease.db(), "PRAGMA data_version"));
  STORE_TRY(others, version.single_int());
  return DataGeneration{static_cast<std::uint64_t>(sqlite3_total_changes64(lease.db())), others};
}

store::StoreResult<std::int64_t> count_finding_urls(store::CrawlAccess& crawl,
                                                    const std::string& id,
                                                    const ExclusionMatcher& matcher) {
  std::int64_t count = 0;
  // Nothing here removes duplicates: the count is of distinct URLs only because the visit gives
  // each URL once.
  STORE_CHECK(store::visit_finding_urls(crawl, id, [&](std::string_view url) {
    if (!matcher.matches(url)) ++count;
  }));
  return count;
}

namespace {

// By URL id: 1 when its URL exists and is not excluded; each URL matched once.
store::StoreResult<std::vector<std::uint8_t>> counted_urls(store::CrawlAccess& crawl, sqlite3* db,
                                                           const ExclusionMatcher& matcher) {
  std::vector<std::uint8_t> counted;
  STORE_TRY(urls, store::Query::prepare(db, "SELECT id, url FROM urls"));
  for (;;) {
    STORE_TRY(row, urls.step());
    if (!row) break;
    const std::int64_t id = urls.integer(0);
    const std::string_view url = urls.text_view(1);
    STORE_CHECK_ROW_OR_PASS_OVER(urls, crawl, store::kDamagedUrl, store::RowPage{-1, 0});
    // SQLite ids may be negative, and those cannot index the vector; is_counted turns them down as
    // well.
    if (id < 0) continue;
    // The size follows the largest id, not the number of rows: ids 3 and 10 give 11 entries, and
    // the gaps stay 0, meaning not counted.
    if (static_cast<std::uint64_t>(id) >= counted.size()) counted.resize(static_cast<std::size_t>(id) + 1, 0);
    counted[static_cast<std::size_t>(id)] = matcher.matches(url) ? 0 : 1;
  }
  return counted;
}

// An id beyond the vector belongs to a finding row with no matching URL row, and is not counted.
bool is_counted(const std::vector<std::uint8_t>& counted, std::int64_t url_id) {
  return url_id >= 0 && static_cast<std::uint64_t>(url_id) < counted.size() &&
         counted[static_cast<std::size_t>(url_id)] != 0;
}

// Every (finding id, URL id) pair once, in key order; `next_id` is called
// first for each finding id. One pass over the finding rows, no join.
template <class NextId, class Url>
store::StoreResult<void> for_each_finding_url(store::CrawlAccess& crawl, sqlite3* db, NextId&& next_id, Url&& url) {
  STORE_TRY(rows, store::Query::prepare(db, "SELECT issue_id, url_id FROM issues ORDER BY issue_id, url_id"));
  std::string current;
  bool first = true;
  std::optional<std::int64_t> previous;
  for (;;) {
    STORE_TRY(row, rows.step());
    if (!row) return {};
    const std::int64_t url_id = rows.integer(1);
    const std::string_view id = rows.text_view(0);
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, store::kDamagedFinding, store::RowPage{-1, 1});
    // The flag is needed because current starts empty, so a first id that is itself empty would
    // otherwise not be announced.
    if (first || id != current) {
      first = false;
      // Copied because the view into the row does not outlast the next step.
      current = std::string(id);
      next_id(current);
      // One URL can end a finding and begin the next. Rows (a, 7), (a, 7), (b, 7) report 7 once
      // for a and once for b; without the reset b would lose it.
      previous.reset();
    }
    // The rows of one URL (one per detail) are adjacent.
    if (previous == url_id) continue;
    previous = url_id;
    url(url_id);
  }
}

}  // namespace

store::StoreResult<store::FindingCounts> finding_counts_after_exclusions(
    store::CrawlAccess& crawl, const ExclusionMatcher& matcher, FindingCountCache& cache) {
  // Comes before the generation is read, so that changes it makes to the file already belong to
  // that generation.
  STORE_CHECK(crawl.flush_pending());
  if (matcher.empty()) return store::finding_counts(crawl);
  STORE_TRY(generation, crawl_data_generation(crawl));
  if (auto cached = cache.find_current(generation, matcher.patterns())) return std::move(*cached);
  // The raw counts and the counts after the exclusions from one pass over
  // every finding row, in key order (id, URL id, detail).
  STORE_TRY(lease, store::flushed_read(crawl));
  STORE_TRY(counted, counted_urls(crawl, lease.db(), matcher));
  store::FindingCounts raw;
  store::FindingCounts counts;
  STORE_CHECK(for_each_finding_url(
      crawl, lease.db(),
      [&](const std::string& id) {
        // Both lists get their entry at the same moment, so back() is the same finding in each,
        // and one whose URLs are all excluded stays listed with 0.
        raw.emplace_back(id, 0);
        counts.emplace_back(id, 0);
      },
      [&](std::int64_t url_id) {
        ++raw.back().second;
        if (is_counted(counted, url_id)) ++counts.back().second;
      }));
  if (raw.empty()) return raw;
  // Keeping the raw counts in the key lets the other overload, which compares them too, hit this
  // entry.
  cache.put({generation, matcher.patterns(), std::move(raw)}, counts);
  return counts;
}

// The ids and their order come from `raw`: a finding without rows gets 0, and one that is in the
// rows but not in `raw` is dropped.
store::StoreResult<store::FindingCounts> finding_counts_after_exclusions(
    store::CrawlAccess& crawl, const ExclusionMatcher& matcher, FindingCountCache& cache, store::FindingCounts raw) {
  if (matcher.empty() || raw.empty()) return raw;
  STORE_TRY(generation, crawl_data_generation(crawl));
  FindingCountKey key{generation, matcher.patterns(), raw};
  if (auto cached = cache.find(key)) return std::move(*cached);
  // Which URL ids the patterns exclude, each URL matched once; then every
  // finding row once, in key order (id, URL id, detail), with no join.
  STORE_TRY(lease, store::flushed_read(crawl));
  STORE_TRY(counted, counted_urls(crawl, lease.db(), matcher));
  std::map<std::string, std::int64_t, std::less<>> by_id;
  std::int64_t* count = nullptr;
  // The pointer stays valid while more ids are added, since a std::map does not move its elements.
  // It is set before the first URL because next_id is called first.
  STORE_CHECK(for_each_finding_url(
      crawl, lease.db(), [&](const std::string& id) { count = &by_id[id]; },
      [&](std::int64_t url_id) {
        if (is_counted(counted, url_id)) ++*count;
      }));
  store::FindingCounts counts;
  counts.reserve(raw.size());
  for (const auto& [id, ignored] : raw) {
    auto found = by_id.find(id);
    counts.emplace_back(id, found == by_id.end() ? 0 : found->second);
  }
  cache.put(std::move(key), counts);
  return counts;
}

}  // namespace quarnel::exporting
