// The filter vocabulary: the fixed filter ids with their conditions over the
// `pages` columns, the condition of each tab, the translation of a tab and a
// filter id into SQL conditions with bound values, and the counts of every
// filter and finding of a crawl.
//
// Tabs are named by their id text (internal, external, ..., logs).
#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "store/query_support.h"

namespace quarnel::store {

struct FilterDef {
  std::string id;
  std::string condition;
  bool alias = false;
};

inline constexpr std::string_view DEFAULT_FILTER_CONDITION = "is_internal=1 AND resource_type=0";

// The 45 definitions, built once per process, in their fixed order.
const std::vector<FilterDef>& filter_where_clauses();

// The 30 tab ids in their fixed order.
const std::vector<std::string_view>& tab_ids();
bool is_tab_id(std::string_view text);

// The condition of a whole tab; `tab` must be one of `tab_ids()` (any other
// text gives the default condition).
std::string_view tab_condition(std::string_view tab);

struct ResolvedFilter {
  std::vector<std::string> conditions;  // joined with " AND "
  std::vector<std::string> values;      // bound in placeholder order
};

// Conditions and values of a tab and a filter id. An id that is neither in
// the vocabulary nor `<known tab>.all` is a finding id, always bound as a
// value; `exclude_urls` narrows only finding ids.
ResolvedFilter resolve_filter(const std::optional<std::string>& tab,
                              const std::optional<std::string>& filter,
                              const std::vector<std::string>& exclude_urls);

// The one statement that counts every canonical vocabulary row.
const std::string& filter_counts_sql();

struct FilterCount {
  std::string id;
  std::uint64_t count = 0;
  friend bool operator==(const FilterCount&, const FilterCount&) = default;
};

// The canonical vocabulary counts (40) in order, on a read connection.
StoreResult<std::vector<FilterCount>> vocabulary_counts(sqlite3* db);

}  // namespace quarnel::store

namespace quarnel::store {
class CrawlAccess;
// The vocabulary counts, then one entry per finding id present in the crawl
// (ascending id, distinct URLs); all or nothing.
StoreResult<std::vector<FilterCount>> filter_counts(CrawlAccess& crawl);
// The vocabulary counts alone, after a flush: for a caller that reads the
// finding counts itself.
StoreResult<std::vector<FilterCount>> vocabulary_counts(CrawlAccess& crawl);

// The vocabulary counts and the finding counts (distinct URLs per id, by
// id) of one moment: both read in one transaction after one flush, so pages
// a running crawl commits between them cannot make a finding count more
// pages than the tab that holds it.
struct FilterCountsSnapshot {
  std::vector<FilterCount> vocabulary;
  std::vector<std::pair<std::string, std::int64_t>> findings;
};
StoreResult<FilterCountsSnapshot> filter_counts_snapshot(CrawlAccess& crawl);
}  // namespace quarnel::store
