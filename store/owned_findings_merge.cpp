#include "store/owned_findings_merge.h"

#include <algorithm>
#include <numeric>
#include <string_view>

#include "store/query_support.h"
#include "store/rows_insert.h"

namespace quarnel::store {

namespace {

// The largest code point: every id that begins with a prefix sorts below
// the prefix followed by it.
constexpr std::string_view kAfterPrefix = "\xF4\x8F\xBF\xBF";

// The order of the table's primary key: the texts byte by byte (SQLite's
// BINARY collation), the URL id as a number.
int compare_keys(std::string_view id_a, std::int64_t url_a, std::string_view detail_a, std::string_view id_b,
                 std::int64_t url_b, std::string_view detail_b) {
  if (const int c = id_a.compare(id_b); c != 0) return c;
  if (url_a != url_b) return url_a < url_b ? -1 : 1;
  return detail_a.compare(detail_b);
}

// Never a view without data: bound as text, that would be NULL, which the
// NOT NULL column would refuse (and OR IGNORE skip).
std::string_view detail_of(const Finding& f) { return f.detail ? std::string_view(*f.detail) : std::string_view(""); }

// The stored rows of the ranges in key order, each copied out, so that rows
// can be deleted and inserted behind it while it walks on. Rows inserted
// behind the walk are never met again.
class StoredRows {
 public:
  StoredRows(CrawlAccess& crawl, sqlite3* db, const std::vector<IdRange>& ranges)
      : crawl_(crawl), db_(db), ranges_(ranges) {}

  StoreResult<void> start() { return advance(); }
  bool valid() const { return valid_; }
  const std::string& id() const { return id_; }
  std::int64_t url_id() const { return url_id_; }
  const std::string& detail() const { return detail_; }
  StoreResult<void> next() { return advance(); }

 private:
  StoreResult<void> advance() {
    for (;;) {
      if (!query_) {
        if (range_ == ranges_.size()) {
          valid_ = false;
          return {};
        }
        STORE_TRY(q, Query::prepare(db_, "SELECT issue_id, url_id, detail FROM issues WHERE issue_id >= ?1 AND "
                                         "issue_id < ?2 ORDER BY issue_id, url_id, detail"));
        q.bind_text(1, ranges_[range_].low).bind_text(2, ranges_[range_].high);
        query_.emplace(std::move(q));
        ++range_;
      }
      STORE_TRY(row, query_->step());
      if (row) {
        id_ = query_->text_view(0);
        url_id_ = query_->integer(1);
        detail_ = query_->text_view(2);
        // A row that does not read is left where it is, neither kept nor
        // replaced by the merge.
        if (auto damaged = query_->take_damage(kDamagedFinding, RowPage{-1, 1})) {
          crawl_.report_damaged(std::move(*damaged));
          continue;
        }
        if (auto failed = query_->take_error()) return core::fail(std::move(*failed));
        valid_ = true;
        return {};
      }
      query_.reset();
    }
  }

  CrawlAccess& crawl_;
  sqlite3* db_;
  const std::vector<IdRange>& ranges_;
  std::size_t range_ = 0;
  std::optional<Query> query_;
  bool valid_ = false;
  std::string id_;
  std::int64_t url_id_ = 0;
  std::string detail_;
};

bool in_ranges(const std::vector<IdRange>& ranges, std::string_view id) {
  // The last range starting at or below the id.
  auto it = std::upper_bound(ranges.begin(), ranges.end(), id,
                             [](std::string_view v, const IdRange& r) { return v < std::string_view(r.low); });
  return it != ranges.begin() && id < std::string_view(std::prev(it)->high);
}

}  // namespace

IdRange prefix_range(const std::string& prefix) { return {prefix, prefix + std::string(kAfterPrefix)}; }

std::vector<IdRange> prefix_ranges(const std::vector<std::string>& prefixes) {
  std::vector<IdRange> ranges;
  ranges.reserve(prefixes.size());
  for (const std::string& p : prefixes) ranges.push_back(prefix_range(p));
  std::sort(ranges.begin(), ranges.end(), [](const IdRange& a, const IdRange& b) { return a.low < b.low; });
  std::vector<IdRange> joined;
  for (IdRange& r : ranges) {
    if (!joined.empty() && r.low <= joined.back().high) {
      if (r.high > joined.back().high) joined.back().high = std::move(r.high);
    } else {
      joined.push_back(std::move(r));
    }
  }
  return joined;
}

StoreResult<bool> rows_in_ranges(sqlite3* db, const std::vector<IdRange>& ranges) {
  for (const IdRange& r : ranges) {
    STORE_TRY(q, Query::prepare(db, "SELECT EXISTS(SELECT 1 FROM issues WHERE issue_id >= ?1 AND issue_id < ?2)"));
    q.bind_text(1, r.low).bind_text(2, r.high);
    STORE_TRY(found, q.single_int());
    if (found != 0) return true;
  }
  return false;
}

StoreResult<std::vector<std::int64_t>> resolved_url_ids(sqlite::Connection& connection, UrlIdCache& ids,
                                                        std::span<const Finding> findings,
                                                        std::span<const std::int64_t> url_ids) {
  std::vector<std::int64_t> out;
  out.reserve(findings.size());
  for (std::size_t k = 0; k < findings.size(); ++k) {
    std::int64_t url_id = k < url_ids.size() ? url_ids[k] : 0;
    if (url_id <= 0) {
      STORE_TRY(found, CrawlFile::url_id(connection, ids, findings[k].url));
      url_id = found;
    }
    out.push_back(url_id);
  }
  return out;
}

StoreResult<void> insert_finding_rows(sqlite::Connection& connection, std::span<const Finding> findings,
                                      std::span<const std::int64_t> url_ids, std::span<const std::size_t> rows) {
  static const RowsInsert insert("INSERT OR IGNORE INTO issues(issue_id,url_id,detail)", 3);
  return insert_rows(connection, insert, rows.size(),
                     [&](sqlite::Statement& s, int first, std::size_t i) -> StoreResult<void> {
                       const std::size_t k = rows[i];
                       QUARNEL_TRY_STORE(s.bind(first + 1, std::string_view(findings[k].issue_id)));
                       QUARNEL_TRY_STORE(s.bind(first + 2, url_ids[k]));
                       QUARNEL_TRY_STORE(s.bind(first + 3, detail_of(findings[k])));
                       return {};
                     });
}

StoreResult<void> merge_owned_findings(CrawlAccess& crawl, sqlite::Connection& connection, UrlIdCache& ids,
                                       const std::vector<IdRange>& ranges, FindingSlice& slice, bool more,
                                       const std::function<bool(FindingSlice&)>& next) {
  sqlite3* db = connection.handle();
  StoredRows stored(crawl, db, ranges);
  STORE_CHECK(stored.start());
  auto remove = connection.cached("DELETE FROM issues WHERE issue_id=?1 AND url_id=?2 AND detail=?3");
  if (!remove) return core::fail(storage_error(remove.error()));
  // The stored row under the walk is deleted once the walk has left it.
  auto drop_current = [&]() -> StoreResult<void> {
    const std::string id = stored.id();
    const std::int64_t url_id = stored.url_id();
    const std::string detail = stored.detail();
    STORE_CHECK(stored.next());
    sqlite::Statement& s = **remove;
    QUARNEL_TRY_STORE(s.bind(1, std::string_view(id)));
    QUARNEL_TRY_STORE(s.bind(2, url_id));
    QUARNEL_TRY_STORE(s.bind(3, std::string_view(detail)));
    QUARNEL_TRY_STORE(s.run());
    s.reset();
    return {};
  };
  std::vector<std::size_t> order;
  std::vector<std::size_t> added;
  for (; more; more = next(slice)) {
    STORE_TRY(url_ids, resolved_url_ids(connection, ids, slice.findings, slice.url_ids));
    const std::vector<Finding>& findings = slice.findings;
    order.resize(findings.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
      return compare_keys(findings[a].issue_id, url_ids[a], detail_of(findings[a]), findings[b].issue_id, url_ids[b],
                          detail_of(findings[b])) < 0;
    });
    added.clear();
    for (std::size_t k : order) {
      const Finding& f = findings[k];
      if (in_ranges(ranges, f.issue_id)) {
        auto against = [&] {
          return compare_keys(stored.id(), stored.url_id(), stored.detail(), f.issue_id, url_ids[k], detail_of(f));
        };
        while (stored.valid() && against() < 0) STORE_CHECK(drop_current());
        if (stored.valid() && against() == 0) {
          STORE_CHECK(stored.next());
          continue;
        }
      }
      added.push_back(k);
    }
    // Every row added sorts below the walk's row, which moves only on.
    STORE_CHECK(insert_finding_rows(connection, findings, url_ids, added));
  }
  while (stored.valid()) STORE_CHECK(drop_current());
  return {};
}

}  // namespace quarnel::store
