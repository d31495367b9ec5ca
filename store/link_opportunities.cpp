/*
 * Stores link opportunities as rows of two URL ids and reads them back as addresses. A replacement
 * swaps the whole set in one transaction, while the listing, the count and the walk read through
 * flushed_read. The listing runs two statements over the same joins and conditions, one for the
 * total and one for the rows asked for, so both agree on what a search matches.
 */
#include "store/link_opportunities.h"

#include "core/text/unicode.h"
#include "store/crawl_file.h"

namespace quarnel::store {

namespace {

constexpr std::string_view kDamagedOpportunity = "link opportunity";

// The inner joins leave out an opportunity whose URL rows are gone; the left join keeps one whose
// source has no page row. The page is there for its link_score, which the default order uses.
constexpr const char* kFrom =
    "FROM link_opportunities o JOIN urls s ON s.id=o.source_id JOIN urls t ON t.id=o.target_id "
    "LEFT JOIN pages ps ON ps.url=s.url";

// Reads by position, so both SELECTs that use it must list source, target, keyword, anchor,
// context and via_redirect in this order.
LinkOpportunity read_opportunity(Query& q) {
  return {q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.integer(5) != 0};
}

}  // namespace

StoreResult<void> replace_link_opportunities(CrawlAccess& crawl,
                                             const std::vector<LinkOpportunity>& records) {
  STORE_TRY(lease, crawl.writer(true));
  sqlite3* db = lease.db();
  // The delete and the inserts stand or fall together: if an insert fails, the previous set is
  // still there.
  return in_transaction(db, [&]() -> StoreResult<void> {
    STORE_CHECK(exec(db, "DELETE FROM link_opportunities"));
    // When two records clash on the table's key the later one stays, so the order of `records`
    // matters.
    STORE_TRY(insert,
              Query::prepare(db,
                             "INSERT OR REPLACE INTO link_opportunities(source_id,target_id,"
                             "keyword,anchor,context,via_redirect) VALUES(?1,?2,?3,?4,?5,?6)"));
    UrlIdCache ids;
    for (const LinkOpportunity& r : records) {
      STORE_TRY(source, CrawlFile::url_id(lease.connection(), ids, r.source));
      STORE_TRY(target, CrawlFile::url_id(lease.connection(), ids, r.target));
      insert.reset()
          .bind_int(1, source)
          .bind_int(2, target)
          .bind_text(3, r.keyword)
          .bind_text(4, r.anchor)
          .bind_text(5, r.context)
          .bind_int(6, r.via_redirect ? 1 : 0);
      STORE_CHECK(insert.run());
    }
    return {};
  });
}

StoreResult<LinkOpportunityPage> link_opportunities(CrawlAccess& crawl,
                                                    const LinkOpportunityQuery& query,
                                                    std::uint64_t offset, std::uint64_t limit) {
  STORE_TRY(lease, flushed_read(crawl));
  sqlite3* db = lease.db();
  std::string where = "1";
  std::vector<SqlValue> params;
  // A search of nothing but white space counts as no search and leaves the condition at 1, which
  // is true of every row.
  std::string_view trimmed = core::text::trim_white_space(query.search);
  if (!trimmed.empty()) {
    where =
        "(" + url_matches("s.url", "?1") + " OR " + url_matches("t.url", "?1") +
        " OR o.keyword LIKE ?1 ESCAPE '\\' OR o.anchor LIKE ?1 ESCAPE '\\')";
    params.push_back(SqlValue::of_text(like_pattern(trimmed)));
  }
  LinkOpportunityPage page;
  // Runs before the limit and offset are appended to `params`, since this statement has no place
  // for them.
  STORE_TRY(count, Query::prepare(db, std::string("SELECT COUNT(*) ") + kFrom + " WHERE " + where));
  count.bind_all(params);
  STORE_TRY(total, count.single_int());
  page.total = total;

  // Addresses sort as the table shows them, the stored text breaking a tie.
  const std::string tie_break =
      ", " + shown_url_order("t.url") + ", t.url, " + shown_url_order("s.url") + ", s.url";
  // Opportunities from the strongest source pages come first; a source without a page row or score
  // ranks as 0.
  std::string order = "COALESCE(ps.link_score, 0) DESC" + tie_break;
  if (query.sort) {
    // Used as the index into kColumns, so the columns there must stay in the order of
    // LinkOpportunitySort.
    const auto first = static_cast<int>(query.sort->first);
    const char* direction = query.sort->second ? " DESC" : " ASC";
    static constexpr const char* kColumns[] = {"s.url", "t.url", "o.keyword", "o.anchor"};
    const std::string column = kColumns[first];
    // An address is sorted by its shown form and then its stored text, both in the chosen
    // direction; keyword and anchor sort as stored. The tie break keeps its own ascending order
    // even under a descending sort.
    order = (first <= 1 ? shown_url_order(column) + direction + ", " : std::string()) + column + direction + tie_break;
  }
  // Limit, then offset, in the order of the bare ? marks. SQLite numbers those after the highest
  // number already used: ?2 and ?3 after a search, ?1 and ?2 without one.
  params.push_back(
      SqlValue::of_int(static_cast<std::int64_t>(std::min(limit, MAX_LINK_OPPORTUNITY_ROWS))));
  params.push_back(SqlValue::of_int(cap_i64(offset)));
  STORE_TRY(rows, Query::prepare(db, std::string("SELECT s.url, t.url, o.keyword, o.anchor, "
                                                 "o.context, o.via_redirect ") +
                                         kFrom + " WHERE " + where + " ORDER BY " + order +
                                         " LIMIT ? OFFSET ?"));
  rows.bind_all(params);
  for (;;) {
    STORE_TRY(row, rows.step());
    if (!row) break;
    LinkOpportunity o = read_opportunity(rows);
    // read_opportunity returns a plain value and cannot report a failed column, so the row is
    // checked after the reading and before it is kept.
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, kDamagedOpportunity, RowPage{0, -1});
    page.rows.push_back(std::move(o));
  }
  return page;
}

StoreResult<std::int64_t> link_opportunity_count(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), "SELECT COUNT(*) FROM link_opportunities"));
  return q.single_int();
}

// Walks the set by stored target and then source address, not by the decoded form the listing
// uses. A visitor that returns false ends the walk early, and that counts as success.
StoreResult<void> all_link_opportunities(
    CrawlAccess& crawl, const std::function<bool(const LinkOpportunity&)>& visitor) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              "SELECT s.url, t.url, o.keyword, o.anchor, o.context, o.via_redirect "
                              "FROM link_opportunities o JOIN urls s ON s.id=o.source_id JOIN urls "
                              "t ON t.id=o.target_id ORDER BY t.url, s.url"));
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    LinkOpportunity o = read_opportunity(q);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedOpportunity, RowPage{0, -1});
    if (!visitor(o)) return {};
  }
}

}  // namespace quarnel::store
