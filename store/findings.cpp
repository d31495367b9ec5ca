#include "store/findings.h"

#include <algorithm>
#include <initializer_list>
#include <numeric>
#include <span>

#include "store/crawl_file.h"
#include "store/owned_findings_merge.h"

namespace quarnel::store {

namespace {

constexpr const char* kFindingSelect =
    "SELECT i.issue_id, u.url, i.detail, i.url_id FROM issues i JOIN urls u ON u.id=i.url_id";
// The page of a kFindingSelect row.
constexpr RowPage kFindingPage{1, 3};

Finding read_finding(Query& q) {
  Finding f{q.text(0), q.text(1), q.text(2)};
  if (f.detail && f.detail->empty()) f.detail.reset();
  return f;
}

StoreResult<std::vector<Finding>> collect_findings(CrawlAccess& crawl, Query& q) {
  std::vector<Finding> out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) break;
    Finding f = read_finding(q);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedFinding, kFindingPage);
    out.push_back(std::move(f));
  }
  return out;
}

}  // namespace

std::string not_in_crawl_message(const std::string& url) {
  return url + " is not in this crawl";
}

StoreResult<FindingCounts> finding_counts(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  return finding_counts(crawl, lease.db());
}

StoreResult<FindingCounts> finding_counts(CrawlAccess& crawl, sqlite3* db) {
  STORE_TRY(q, Query::prepare(db,
                              "SELECT issue_id, COUNT(DISTINCT url_id), MIN(url_id) FROM issues GROUP BY "
                              "issue_id ORDER BY issue_id"));
  FindingCounts out;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) break;
    std::string id = q.text(0);
    const std::int64_t pages = q.integer(1);
    // A damaged id is a group of its own, named by its first page.
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedFinding, RowPage{-1, 2});
    out.emplace_back(std::move(id), pages);
  }
  return out;
}

StoreResult<std::vector<Finding>> finding_urls(CrawlAccess& crawl, const std::string& id,
                                               std::int64_t offset, std::uint64_t limit) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), std::string(kFindingSelect) +
                                              "\nWHERE i.issue_id=?1 ORDER BY i.url_id, i.detail "
                                              "LIMIT ?2 OFFSET ?3"));
  q.bind_text(1, id).bind_int(2, cap_i64(limit)).bind_int(3, offset);
  return collect_findings(crawl, q);
}

StoreResult<std::vector<Finding>> next_finding_urls(CrawlAccess& crawl, const std::string& id,
                                                    FindingCursor& cursor, std::uint64_t limit) {
  STORE_TRY(lease, flushed_read(crawl));
  // The row value compares in the primary key's order (issue_id, url_id,
  // detail), so the search starts at the cursor instead of counting to it.
  // The statement is stepped until `limit` rows read: no more is read, and a
  // damaged row passed over does not make a short page read as the end.
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT u.url, i.detail, i.url_id FROM issues i JOIN urls u ON u.id=i.url_id\n"
                              "WHERE i.issue_id=?1 AND (i.url_id, i.detail) > (?2, ?3) "
                              "ORDER BY i.url_id, i.detail"));
  q.bind_text(1, id).bind_int(2, cursor.url_id).bind_text(3, cursor.detail);
  std::vector<Finding> out;
  out.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(limit, 5000)));
  while (out.size() < limit) {
    STORE_TRY(row, q.step());
    if (!row) break;
    Finding f{id, q.text(0), q.text(1)};
    const std::int64_t url_id = q.integer(2);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedFinding, RowPage{0, 2});
    // Past the last row that read: a damaged row after it is met (and
    // passed over) again by the next page, never one that read.
    cursor.url_id = url_id;
    cursor.detail = *f.detail;
    if (f.detail->empty()) f.detail.reset();
    out.push_back(std::move(f));
  }
  return out;
}

StoreResult<void> visit_finding_urls(CrawlAccess& crawl, const std::string& id,
                                     const std::function<void(std::string_view url)>& visit) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT i.url_id, u.url FROM issues i JOIN urls u ON u.id=i.url_id\n"
                              "WHERE i.issue_id=?1 ORDER BY i.url_id, i.detail"));
  q.bind_text(1, id);
  std::optional<std::int64_t> previous;
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) break;
    // The rows of one URL (one per detail) are adjacent.
    const std::int64_t url_id = q.integer(0);
    STORE_CHECK_ROW(q);
    if (previous == url_id) continue;
    const std::string_view url = q.text_view(1);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedFinding, RowPage{-1, 0});
    previous = url_id;
    visit(url);
  }
  return {};
}

StoreResult<std::int64_t> finding_count(CrawlAccess& crawl, const std::string& id) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), "SELECT COUNT(*) FROM issues WHERE issue_id=?1"));
  q.bind_text(1, id);
  return q.single_int();
}

StoreResult<std::vector<Finding>> findings_of_url(CrawlAccess& crawl, const std::string& url) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              std::string(kFindingSelect) +
                                  "\nWHERE i.url_id=(SELECT id FROM urls WHERE url=?1) ORDER BY "
                                  "i.issue_id"));
  q.bind_text(1, url);
  return collect_findings(crawl, q);
}

StoreResult<std::vector<Finding>> all_findings(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), kFindingSelect));
  return collect_findings(crawl, q);
}

StoreResult<std::vector<Finding>> findings_at_most(CrawlAccess& crawl, std::uint64_t limit) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), std::string(kFindingSelect) + "\nLIMIT ?1"));
  q.bind_int(1, cap_i64(limit));
  return collect_findings(crawl, q);
}

StoreResult<std::vector<AcceptedFinding>> accepted_findings(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  return read_accepted_findings(lease.connection());
}

namespace {

constexpr const char* kDeleteShelvedRange = "DELETE FROM issues_shelved WHERE issue_id >= ?1 AND issue_id < ?2";
constexpr const char* kDeleteIssuesRange = "DELETE FROM issues WHERE issue_id >= ?1 AND issue_id < ?2";

// Inside the caller's transaction: the rows whose id is in `range`, by each
// of the range deletes given.
StoreResult<void> delete_range(sqlite3* db, const IdRange& range, std::initializer_list<const char*> deletes) {
  for (const char* sql : deletes) {
    STORE_TRY(q, Query::prepare(db, sql));
    q.bind_text(1, range.low).bind_text(2, range.high);
    STORE_CHECK(q.run());
  }
  return {};
}

// Inside the caller's transaction.
StoreResult<void> delete_prefix(sqlite3* db, const std::string& prefix) {
  return delete_range(db, prefix_range(prefix), {kDeleteShelvedRange, kDeleteIssuesRange});
}

}  // namespace

StoreResult<void> clear_findings(CrawlAccess& crawl, const std::optional<std::string>& prefix) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  // Both tables in one transaction, so a failure never leaves the shelved
  // rows of a prefix cleared while its findings remain.
  return in_transaction(db, [&]() -> StoreResult<void> {
    if (!prefix) {
      STORE_CHECK(exec(db, "DELETE FROM issues_shelved"));
      return exec(db, "DELETE FROM issues");
    }
    return delete_prefix(db, *prefix);
  });
}

namespace {

// Inside the caller's transaction; a URL id of 0 (or none given) is looked up.
StoreResult<void> insert_findings(sqlite::Connection& connection, UrlIdCache& ids, std::span<const Finding> findings,
                                  std::span<const std::int64_t> url_ids) {
  STORE_TRY(resolved, resolved_url_ids(connection, ids, findings, url_ids));
  std::vector<std::size_t> rows(findings.size());
  std::iota(rows.begin(), rows.end(), std::size_t{0});
  return insert_finding_rows(connection, findings, resolved, rows);
}

// Inside the caller's transaction.
StoreResult<void> delete_id(sqlite3* db, const std::string& id) {
  for (const char* sql : {"DELETE FROM issues_shelved WHERE issue_id = ?1", "DELETE FROM issues WHERE issue_id = ?1"}) {
    STORE_TRY(q, Query::prepare(db, sql));
    q.bind_text(1, id);
    STORE_CHECK(q.run());
  }
  return {};
}

// The ids (exactly, or every id beginning with one) cleared and `write`
// run, in one transaction.
StoreResult<void> replace_cleared(CrawlAccess& crawl, const std::vector<std::string>& keys, bool exact,
                                  const std::function<StoreResult<void>(sqlite::Connection&, UrlIdCache&)>& write) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    for (const std::string& key : keys) STORE_CHECK(exact ? delete_id(db, key) : delete_prefix(db, key));
    UrlIdCache ids;
    STORE_CHECK(write(lease.connection(), ids));
    return shelve_accepted(lease.connection());
  });
}

}  // namespace

StoreResult<void> replace_findings(CrawlAccess& crawl, const std::vector<std::string>& prefixes,
                                   const std::vector<Finding>& findings) {
  return replace_cleared(crawl, prefixes, false, [&](sqlite::Connection& connection, UrlIdCache& ids) {
    return insert_findings(connection, ids, findings, {});
  });
}

namespace {

// A replacement this large writes the table without its URL index and
// builds the index again after: one sort instead of a random index change
// per row deleted and inserted.
constexpr std::uint64_t kBulkRows = 100000;
constexpr const char* kUrlIndexSql = "CREATE INDEX idx_issues_url ON issues(url_id)";

StoreResult<bool> worth_rebuilding_url_index(sqlite3* db, std::uint64_t rows) {
  if (rows < kBulkRows) return false;
  // An index a crawl deferred is built once, later, by its crawl file.
  STORE_TRY(exists, Query::prepare(db, "SELECT EXISTS(SELECT 1 FROM sqlite_master WHERE type='index' AND "
                                       "name='idx_issues_url')"));
  STORE_TRY(present, exists.single_int());
  if (present == 0) return false;
  STORE_TRY(q, Query::prepare(db, "SELECT COUNT(*) FROM issues"));
  STORE_TRY(held, q.single_int());
  // Each row deleted and inserted costs about two entries of a rebuild.
  return rows * 4 >= static_cast<std::uint64_t>(std::max<std::int64_t>(held, 0));
}

}  // namespace

StoreResult<void> replace_findings_in_slices(CrawlAccess& crawl, const std::vector<std::string>& prefixes,
                                            const std::function<bool(FindingSlice&)>& next) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    FindingSlice slice;
    bool more = next(slice);
    const std::vector<IdRange> ranges = prefix_ranges(prefixes);
    STORE_TRY(held, rows_in_ranges(db, ranges));
    if (held) {
      // Rows stored before (a crawl analysed again): only the rows that
      // differ are written. The shelved rows of the ranges go, as in a
      // clearing; those still accepted are shelved again below.
      for (const IdRange& r : ranges) STORE_CHECK(delete_range(db, r, {kDeleteShelvedRange}));
      UrlIdCache ids;
      STORE_CHECK(merge_owned_findings(crawl, lease.connection(), ids, ranges, slice, more, next));
      return shelve_accepted(lease.connection());
    }
    STORE_TRY(rebuild, worth_rebuilding_url_index(db, more ? std::max<std::uint64_t>(slice.total, slice.findings.size()) : 0));
    if (rebuild) STORE_CHECK(exec(db, "DROP INDEX idx_issues_url"));
    for (const std::string& prefix : prefixes) STORE_CHECK(delete_prefix(db, prefix));
    UrlIdCache ids;
    for (; more; more = next(slice)) STORE_CHECK(insert_findings(lease.connection(), ids, slice.findings, slice.url_ids));
    if (rebuild) {
      // The index sorts in a temporary file: in memory it would hold the
      // whole index at once.
      STORE_CHECK(exec(db, "PRAGMA temp_store=FILE"));
      auto built = exec(db, kUrlIndexSql);
      STORE_CHECK(exec(db, "PRAGMA temp_store=MEMORY"));
      STORE_CHECK(built);
    }
    return shelve_accepted(lease.connection());
  });
}

StoreResult<void> replace_findings_of_ids(CrawlAccess& crawl, const std::vector<std::string>& ids,
                                          const std::vector<Finding>& findings) {
  std::vector<std::string> once = ids;
  std::sort(once.begin(), once.end());
  once.erase(std::unique(once.begin(), once.end()), once.end());
  return replace_cleared(crawl, once, true, [&](sqlite::Connection& connection, UrlIdCache& url_ids) {
    return insert_findings(connection, url_ids, findings, {});
  });
}

StoreResult<void> unshelve(sqlite3* db) {
  constexpr const char* kUncovered =
      "NOT EXISTS(SELECT 1 FROM accepted a WHERE a.rule=s.issue_id AND (a.url_id=0 OR "
      "a.url_id=s.url_id))";
  STORE_CHECK(exec(db, std::string("INSERT OR IGNORE INTO issues(issue_id,url_id,detail)\n"
                                   "SELECT s.issue_id, s.url_id, s.detail FROM issues_shelved s "
                                   "WHERE ") +
                           kUncovered));
  return exec(db, std::string("DELETE FROM issues_shelved AS s WHERE ") + kUncovered);
}

namespace {

StoreResult<void> insert_acceptance(sqlite3* db, const std::string& rule, std::int64_t url_id,
                                    const std::string& note, std::int64_t at) {
  STORE_TRY(q, Query::prepare(
                   db, "INSERT OR REPLACE INTO accepted(rule,url_id,note,at) VALUES(?1,?2,?3,?4)"));
  q.bind_text(1, rule).bind_int(2, url_id).bind_text(3, note).bind_int(4, at);
  STORE_CHECK(q.run());
  return {};
}

}  // namespace

StoreResult<void> accept_finding(CrawlAccess& crawl, const std::string& rule,
                                 const std::optional<std::string>& url, const std::string& note) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    std::int64_t url_id = 0;
    if (url) {
      STORE_TRY(q, Query::prepare(db, "SELECT id FROM urls WHERE url=?1"));
      q.bind_text(1, *url);
      STORE_TRY(row, q.step());
      if (!row) return core::fail(storage_error(not_in_crawl_message(*url)));
      url_id = q.integer(0);
      STORE_CHECK_ROW(q);
    }
    const std::int64_t at = to_millis(now_utc()) / 1000;
    STORE_CHECK(insert_acceptance(db, rule, url_id, note, at));
    return shelve_accepted(lease.connection());
  });
}

StoreResult<void> import_accepted(CrawlAccess& crawl, const std::vector<AcceptedFinding>& records) {
  if (records.empty()) return {};
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  return in_transaction(db, [&]() -> StoreResult<void> {
    UrlIdCache ids;
    for (const AcceptedFinding& r : records) {
      std::int64_t url_id = 0;
      if (r.url) {
        STORE_TRY(id, CrawlFile::url_id(lease.connection(), ids, *r.url));
        url_id = id;
      }
      STORE_CHECK(insert_acceptance(db, r.rule, url_id, r.note, r.at));
    }
    return shelve_accepted(lease.connection());
  });
}

StoreResult<bool> unaccept_finding(CrawlAccess& crawl, const std::string& rule,
                                   const std::optional<std::string>& url) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  bool removed = false;
  STORE_CHECK(in_transaction(db, [&]() -> StoreResult<void> {
    auto q = url ? Query::prepare(db,
                                  "DELETE FROM accepted WHERE rule=?1 AND url_id=(SELECT id FROM "
                                  "urls WHERE url=?2)")
                 : Query::prepare(db, "DELETE FROM accepted WHERE rule=?1 AND url_id=0");
    if (!q) return core::fail(std::move(q).error());
    q->bind_text(1, rule);
    if (url) q->bind_text(2, *url);
    STORE_TRY(changed, q->run());
    removed = changed > 0;
    if (removed) return unshelve(db);
    return {};
  }));
  return removed;
}

}  // namespace quarnel::store
