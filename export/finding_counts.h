// Per-finding URL counts after the crawl's exclusions, and the one-slot cache
// of an open crawl that keeps the last result. A finding's URLs are counted
// as one statement streams them, so a finding with very many URLs never sits
// in memory at once.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "export/exclusion_matcher.h"
#include "store/crawl_access.h"
#include "store/findings.h"

namespace quarnel::exporting {

inline constexpr std::uint64_t kFindingRowsPage = 5000;

// What a cached result was computed from: any change recomputes.
// What moves with every committed write to the crawl file: the changes made
// on its writer connection since it was opened, and that connection's data
// version, which moves when another connection (another program with the
// file open) commits. Either alone misses the other's writes.
struct DataGeneration {
  std::uint64_t own_changes = 0;
  std::int64_t others = 0;
  friend bool operator==(const DataGeneration&, const DataGeneration&) = default;
};

struct FindingCountKey {
  DataGeneration generation;
  std::vector<std::string> patterns;
  store::FindingCounts raw;
  friend bool operator==(const FindingCountKey&, const FindingCountKey&) = default;
};

// Held by the open crawl. Its lock is taken to compare and again to
// replace, never while rows are counted: two callers that miss at once both
// count, and the later result stays.
class FindingCountCache {
 public:
  std::optional<store::FindingCounts> find(const FindingCountKey& key) const;
  // The last result when it was computed at this generation with these
  // patterns, whatever its raw counts: the generation moves with every write.
  std::optional<store::FindingCounts> find_current(const DataGeneration& generation,
                                                   const std::vector<std::string>& patterns) const;
  void put(FindingCountKey key, store::FindingCounts counts);

 private:
  mutable std::mutex mutex_;
  std::optional<FindingCountKey> key_;
  store::FindingCounts counts_;
};

store::StoreResult<DataGeneration> crawl_data_generation(store::CrawlAccess& crawl);

// (finding id, distinct URLs) for every finding of the crawl, ordered by id,
// URLs that `matcher` excludes not counted. Without patterns (or findings)
// the store's counts as they are; with them one pass over the finding rows
// gives the raw and the counted URLs together.
store::StoreResult<store::FindingCounts> finding_counts_after_exclusions(
    store::CrawlAccess& crawl, const ExclusionMatcher& matcher, FindingCountCache& cache);
// The same over raw counts the caller has just read (store::finding_counts).
store::StoreResult<store::FindingCounts> finding_counts_after_exclusions(
    store::CrawlAccess& crawl, const ExclusionMatcher& matcher, FindingCountCache& cache, store::FindingCounts raw);

// Distinct URLs of one finding that `matcher` does not exclude.
store::StoreResult<std::int64_t> count_finding_urls(store::CrawlAccess& crawl,
                                                    const std::string& id,
                                                    const ExclusionMatcher& matcher);

}  // namespace quarnel::exporting
