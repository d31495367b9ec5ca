// The findings of owned id ranges replaced where the ranges already hold
// rows: the stored rows are walked in key order beside the new ones, a row
// in both is left where it is, and only the rows that differ are deleted or
// inserted. Analysing a crawl again, whose findings barely change, so writes
// almost nothing where clearing and writing anew rewrote the table and its
// URL index. The rows stored at the end are the same either way.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "store/crawl_file.h"
#include "store/finding.h"
#include "store/sqlite/sqlite.h"
#include "store/store_error.h"

namespace quarnel::store {

// The ids from `low` (inclusive) to `high` (exclusive), as text compares.
struct IdRange {
  std::string low;
  std::string high;
};

// The ids that begin with `prefix`, and the ranges of the ids beginning with
// each prefix, ordered and joined where they overlap.
IdRange prefix_range(const std::string& prefix);
std::vector<IdRange> prefix_ranges(const std::vector<std::string>& prefixes);

// Whether any `issues` row has its id in one of the ranges.
StoreResult<bool> rows_in_ranges(sqlite3* db, const std::vector<IdRange>& ranges);

// Inside the caller's transaction: afterwards the `issues` rows of the
// ranges are exactly the rows handed in (`slice` first when `more`, then
// each slice `next` fills) whose ids fall in them; a row handed in outside
// the ranges is inserted when absent. A URL id of 0 (or none given) is
// looked up, as a plain insert does. Rows are cheapest handed in key order
// (id, URL id, detail); any order gives the same rows.
// A stored row that does not read is reported to `crawl` and left as it is.
StoreResult<void> merge_owned_findings(CrawlAccess& crawl, sqlite::Connection& connection, UrlIdCache& ids,
                                       const std::vector<IdRange>& ranges, FindingSlice& slice, bool more,
                                       const std::function<bool(FindingSlice&)>& next);

// The URL id of each finding: the one given, or looked up when it is 0 or
// missing.
StoreResult<std::vector<std::int64_t>> resolved_url_ids(sqlite::Connection& connection, UrlIdCache& ids,
                                                        std::span<const Finding> findings,
                                                        std::span<const std::int64_t> url_ids);

// Inside the caller's transaction: the findings at `rows`, each under its
// URL id in `url_ids`, inserted unless the same row is stored.
StoreResult<void> insert_finding_rows(sqlite::Connection& connection, std::span<const Finding> findings,
                                      std::span<const std::int64_t> url_ids, std::span<const std::size_t> rows);

}  // namespace quarnel::store
