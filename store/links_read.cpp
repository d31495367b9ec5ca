/*
 * Reads stored links back as Link and BrokenLinkRow values: by page and direction, by kind and
 * target prefix, source by source, or as links that lead to broken pages. The plain link readers
 * share one SELECT, kLinkSelect, and one row reader, link_from_row, which depend on each other's
 * column order. The paged readers first count and then fetch, while the walks hand links to a
 * visitor until it returns false. Rows are checked after their columns are read and before they
 * are passed on.
 */
#include "store/links_read.h"

#include "core/text/unicode.h"

namespace quarnel::store {

// Fills everything but the two addresses, from columns 2 to 10 in the order of kLinkSelect; a
// statement read through it must keep those places. A null anchor becomes an empty string, while
// alt, target and rel keep null apart from empty.
void read_link_fields(Query& q, Link& l) {
  l.kind = core::link_kind_from_number(q.integer(2));
  l.anchor = q.opt_text(3).value_or("");
  l.alt = q.opt_text(4);
  l.nofollow = q.integer(5) != 0;
  l.position = core::link_position_from_number(q.integer(6));
  l.path_type = core::path_type_from_number(q.integer(7));
  l.target = q.opt_text(8);
  l.rel = q.opt_text(9);
  l.in_rendered_only = q.integer(10) != 0;
}

namespace {

// The line break before FROM is needed: LinksBySource::open splits the text at the first one to
// add a column. New columns would also shift the index it uses.
constexpr const char* kLinkSelect =
    "SELECT f.url, t.url, l.kind, l.anchor, l.alt, l.nofollow, l.position, l.path_type, "
    "l.target, l.rel, l.rendered_only\n"
    "FROM links l JOIN urls f ON f.id=l.from_id JOIN urls t ON t.id=l.to_id";
// A link that does not read is named by the page that holds it.
constexpr RowPage kLinkPage{0, -1};

// Broken means an error status, or no status on a page that was not blocked: 404 counts, 301 does
// not, and 0 counts unless blocked is set. broken_link_counts_sql spells out the same condition,
// so the two must change together.
constexpr const char* kBrokenBase = "(p.status >= 400 OR (p.status = 0 AND p.blocked = 0))";

Link link_from_row(Query& q) {
  Link l;
  l.from = q.text(0);
  l.to = q.text(1);
  read_link_fields(q, l);
  return l;
}

// Each row of a kLinkSelect statement, until the visitor says stop.
StoreResult<void> visit_links(CrawlAccess& crawl, Query& q, const std::function<bool(const Link&)>& visitor) {
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    Link l = link_from_row(q);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedLink, kLinkPage);
    if (!visitor(l)) return {};
  }
}

// Lets a stored empty text read as no value, the same as null.
std::optional<std::string> non_empty(std::optional<std::string> s) {
  if (s && s->empty()) return std::nullopt;
  return s;
}

}  // namespace

namespace {

// The kinds core::counts_as_link counts, as an SQL list.
std::string counted_kinds_sql() {
  std::string list;
  // Runs over the numbers from 0 to that of redirect, so a kind numbered higher would not be
  // considered. The cast relies on the enum values being the stored numbers.
  for (int n = 0; n <= core::link_kind_number(core::LinkKind::redirect); ++n) {
    if (!core::counts_as_link(static_cast<core::LinkKind>(n))) continue;
    if (!list.empty()) list += ',';
    list += std::to_string(n);
  }
  return list;
}

// `condition`: more of the WHERE clause, over l (the link) and f (its
// source's URL row).
StoreResult<LinkPage> link_rows_where(CrawlAccess& crawl, const std::string& url, bool outgoing,
                                      const std::string& condition, std::uint64_t offset, std::uint64_t limit) {
  STORE_TRY(lease, flushed_read(crawl));
  sqlite3* db = lease.db();
  const std::string column = outgoing ? "l.from_id" : "l.to_id";
  // The address is turned into its id first, so that the links are matched by id. An address the
  // file does not know gives an empty page with total 0, not an error.
  STORE_TRY(lookup, Query::prepare(db, "SELECT id FROM urls WHERE url=?1"));
  lookup.bind_text(1, url);
  STORE_TRY(found, lookup.step());
  LinkPage page;
  if (!found) return page;
  const std::int64_t id = lookup.integer(0);
  // Checks that the id itself was read properly before links are looked up by it.
  STORE_CHECK_ROW(lookup);

  // Counted over the same joins as the rows: a link whose source or target
  // URL row is gone is in neither, so a caller paging by the total ends.
  const std::string where = " WHERE " + column + "=?1" + condition;
  STORE_TRY(count, Query::prepare(db, "SELECT COUNT(*) FROM links l JOIN urls f ON f.id=l.from_id "
                                      "JOIN urls t ON t.id=l.to_id" + where));
  count.bind_int(1, id);
  STORE_TRY(total, count.single_int());
  page.total = non_negative(total);

  // Ordering by rowid gives successive pages one fixed sequence to cut from. `condition` may hold
  // no parameters of its own, since ?1 to ?3 are taken here.
  STORE_TRY(rows, Query::prepare(db, std::string(kLinkSelect) + where + " ORDER BY l.rowid LIMIT ?2 OFFSET ?3"));
  rows.bind_int(1, id).bind_int(2, cap_i64(limit)).bind_int(3, cap_i64(offset));
  for (;;) {
    STORE_TRY(row, rows.step());
    if (!row) break;
    Link l = link_from_row(rows);
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, kDamagedLink, kLinkPage);
    page.rows.push_back(std::move(l));
  }
  return page;
}

}  // namespace

StoreResult<LinkPage> link_rows_of_url(CrawlAccess& crawl, const std::string& url, bool outgoing,
                                       std::uint64_t offset, std::uint64_t limit) {
  return link_rows_where(crawl, url, outgoing, "", offset, limit);
}

StoreResult<LinkPage> counted_inlink_rows_of_url(CrawlAccess& crawl, const std::string& url, std::uint64_t offset,
                                                 std::uint64_t limit) {
  // Built once, as the list of counted kinds does not change while the process runs. Left out are
  // links from a page to itself and links whose source has no page row marked internal: a link
  // from page 7 to page 7 does not count, nor does one from an external page.
  static const std::string condition =
      " AND l.kind IN (" + counted_kinds_sql() +
      ") AND l.from_id != l.to_id AND EXISTS (SELECT 1 FROM pages p WHERE p.id=l.from_id AND p.is_internal=1)";
  return link_rows_where(crawl, url, false, condition, offset, limit);
}

// The statement has no ORDER BY, so a visitor must not rely on the order of the links.
StoreResult<void> all_links(CrawlAccess& crawl, const std::function<bool(const Link&)>& visitor) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), kLinkSelect));
  return visit_links(crawl, q, visitor);
}

StoreResult<void> links_of_kinds(CrawlAccess& crawl, std::span<const core::LinkKind> kinds,
                                 std::string_view to_prefix, const std::function<bool(const Link&)>& visitor) {
  // No kinds means no links, not links of all kinds; the crawl is not even opened for reading.
  if (kinds.empty()) return {};
  std::string sql = std::string(kLinkSelect) + " WHERE l.kind IN (";
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    sql += (i ? "," : "") + std::to_string(core::link_kind_number(kinds[i]));
  }
  sql += ")";
  // The targets as a range of the URL index: [prefix, prefix with its last
  // byte raised), so the links are picked by target id, not by joined text.
  std::string after(to_prefix);
  while (!after.empty() && static_cast<unsigned char>(after.back()) == 0xFF) after.pop_back();
  if (!after.empty()) {
    after.back() = static_cast<char>(static_cast<unsigned char>(after.back()) + 1);
    sql += " AND l.to_id IN (SELECT id FROM urls WHERE url >= ?1 AND url < ?2)";
  } else if (!to_prefix.empty()) {
    // A prefix made up of 0xFF bytes has no upper end, so only the lower bound applies.
    sql += " AND l.to_id IN (SELECT id FROM urls WHERE url >= ?1)";
  }
  sql += " ORDER BY l.rowid";
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), sql));
  // The two tests mirror the ones that wrote ?1 and ?2 into the statement; a non-empty `after`
  // implies a non-empty prefix.
  if (!to_prefix.empty()) q.bind_text(1, to_prefix);
  if (!after.empty()) q.bind_text(2, after);
  return visit_links(crawl, q, visitor);
}

// Prepares one statement over the links, grouped by source id and in stored order within a source,
// for take() to draw from. The lease moves into the object with the query, so the connection stays
// held as long as the statement needs it.
StoreResult<LinksBySource> LinksBySource::open(CrawlAccess& crawl) {
  STORE_TRY(lease, crawl.read_connection());
  const std::string_view select = kLinkSelect;
  // The source id is inserted between the column list and FROM, as the last column, so that
  // link_from_row still finds its columns 0 to 10 where it expects them.
  const std::size_t from = select.find('\n');
  STORE_TRY(q, Query::prepare(lease.db(), std::string(select.substr(0, from)) + ", l.from_id" +
                                              std::string(select.substr(from)) + " ORDER BY l.from_id, l.rowid"));
  constexpr int kFromId = 11;  // after the columns of kLinkSelect
  return LinksBySource(crawl, std::move(lease), std::move(q), kFromId);
}

StoreResult<std::vector<Link>> LinksBySource::take(std::int64_t id) {
  std::vector<Link> links;
  STORE_CHECK(rows_.take(
      id, [&](Query& q) { links.push_back(link_from_row(q)); },
      [&](DamagedRecord damaged, bool taken) {
        // A damaged row may be reported after its link was already added; that link is the last
        // one in the list and is taken out again before the damage is reported.
        if (taken) links.pop_back();
        crawl_.report_damaged(std::move(damaged));
      }));
  return links;
}

// Returns a WHERE text and at most one parameter, the search pattern for ?1. The text names pages
// as p and links as l, so a statement using it must have those aliases. Source addresses are
// searched through a subquery, which spares the caller a join on the source's URL row.
std::pair<std::string, std::vector<std::string>> broken_link_conditions(const BrokenLinkQuery& q) {
  std::string where = kBrokenBase;
  // Each filter narrows the base condition. no_response needs no test of blocked, since the base
  // already leaves out blocked pages with status 0, and server_error has no upper bound, so 600
  // would fall under it.
  switch (q.filter) {
    case BrokenLinkFilter::all: break;
    case BrokenLinkFilter::internal: where += " AND p.is_internal != 0"; break;
    case BrokenLinkFilter::external: where += " AND p.is_internal = 0"; break;
    case BrokenLinkFilter::client_error: where += " AND p.status BETWEEN 400 AND 499"; break;
    case BrokenLinkFilter::server_error: where += " AND p.status >= 500"; break;
    case BrokenLinkFilter::no_response: where += " AND p.status = 0"; break;
  }
  std::vector<std::string> params;
  std::string_view trimmed = core::text::trim_white_space(q.search);
  if (!trimmed.empty()) {
    where +=
        " AND (" + url_matches("p.url", "?1") + " OR l.anchor LIKE ?1 ESCAPE '\\' OR l.from_id IN "
        "(SELECT id FROM urls WHERE " + url_matches("url", "?1") + "))";
    params.push_back(like_pattern(trimmed));
  }
  return {where, params};
}

StoreResult<BrokenLinkPage> broken_link_rows(CrawlAccess& crawl, const BrokenLinkQuery& query,
                                             std::uint64_t offset, std::uint64_t limit) {
  STORE_TRY(lease, flushed_read(crawl));
  sqlite3* db = lease.db();
  auto [where, params] = broken_link_conditions(query);
  // One row per link, not per page: a missing page linked from three places appears three times.
  constexpr const char* kFrom = "FROM pages p JOIN links l ON l.to_id=p.id";

  BrokenLinkPage page;
  STORE_TRY(count, Query::prepare(db, std::string("SELECT COUNT(*) ") + kFrom + " WHERE " + where));
  if (!params.empty()) count.bind_text(1, params[0]);
  STORE_TRY(total, count.single_int());
  page.total = non_negative(total);

  // Addresses sort as the table shows them, the stored text breaking a tie.
  const std::string to_url = shown_url_order("p.url") + ", p.url";
  const std::string from_url = shown_url_order("f.url") + ", f.url";
  const std::string tie_break = ", " + to_url + ", " + from_url + ", l.rowid";
  // Without a chosen sort, links to pages that gave no response come first, as their status is 0,
  // followed by 400 and up.
  std::string order = "p.status" + tie_break;
  if (query.sort) {
    // Indexed by the sort's enum value. The first two entries are null because the addresses are
    // handled apart below, where they sort by shown form and then by stored text.
    static constexpr const char* kColumns[] = {nullptr,         nullptr,     "p.status",
                                               "l.anchor",      "l.kind",    "l.position",
                                               "p.is_internal", "l.nofollow"};
    const auto first = static_cast<int>(query.sort->first);
    const char* direction = query.sort->second ? " DESC" : " ASC";
    if (first <= 1) {
      const char* column = first == 0 ? "f.url" : "p.url";
      order = shown_url_order(column) + direction + ", " + column + direction + tie_break;
    } else {
      order = std::string(kColumns[first]) + direction + tie_break;
    }
  }
  STORE_TRY(rows, Query::prepare(
                      db, std::string("SELECT f.url, p.url, p.status, p.status_text, p.error_kind, "
                                      "l.kind, l.anchor, l.alt, l.nofollow, l.position, "
                                      "p.is_internal ") +
                              kFrom + " JOIN urls f ON f.id=l.from_id WHERE " + where +
                              " ORDER BY " + order + " LIMIT ? OFFSET ?"));
  // With a search, ?1 is the pattern and the limit and offset are 2 and 3; without one they are 1
  // and 2.
  int next = 1;
  if (!params.empty()) rows.bind_text(next++, params[0]);
  // A limit above MAX_BROKEN_LINK_ROWS is cut to it without an error, so a caller may get fewer
  // rows than it asked for.
  rows.bind_int(next, static_cast<std::int64_t>(std::min(limit, MAX_BROKEN_LINK_ROWS)));
  rows.bind_int(next + 1, cap_i64(offset));
  for (;;) {
    STORE_TRY(row, rows.step());
    if (!row) break;
    BrokenLinkRow r = broken_link_row_from(rows);
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, kDamagedLink, kLinkPage);
    page.rows.push_back(std::move(r));
  }
  return page;
}

// Reads columns 0 to 10 in the order broken_link_rows selects them; any other statement passed
// here must list them the same way. The caller has to check the row afterwards, as a failed column
// is not reported here.
BrokenLinkRow broken_link_row_from(Query& rows) {
  BrokenLinkRow r;
  r.source = rows.text(0);
  r.destination = rows.text(1);
  r.status = clamp_u16(rows.integer(2));
  r.status_text = non_empty(rows.opt_text(3));
  r.error_kind = non_empty(rows.opt_text(4));
  r.kind = core::link_kind_from_number(rows.integer(5));
  r.anchor = rows.opt_text(6).value_or("");
  r.alt = rows.opt_text(7);
  r.nofollow = rows.integer(8) != 0;
  r.position = core::link_position_from_number(rows.integer(9));
  r.is_internal = rows.integer(10) != 0;
  return r;
}

// A comparison is 1 or 0 in SQLite, so SUM counts the links it holds for; over no rows SUM is
// null, which COALESCE turns into 0. Links to an internal 404, an external 503 and an external
// page without response give 3, 1, 2, 1, 1, 1.
const char* broken_link_counts_sql() {
  return "SELECT COUNT(*),\n"
         "COALESCE(SUM(p.is_internal != 0), 0), COALESCE(SUM(p.is_internal = 0), 0),\n"
         "COALESCE(SUM(p.status BETWEEN 400 AND 499), 0), COALESCE(SUM(p.status >= 500), 0),\n"
         "COALESCE(SUM(p.status = 0), 0)\n"
         "FROM pages p JOIN links l ON l.to_id=p.id WHERE "
         "(p.status >= 400 OR (p.status = 0 AND p.blocked = 0))";
}

StoreResult<BrokenLinkCounts> broken_link_counts(CrawlAccess& crawl) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), broken_link_counts_sql()));
  STORE_TRY(row, q.step());
  // An aggregate without GROUP BY yields one row even when nothing matches, so a missing row is
  // treated as a storage error and not as zero links.
  if (!row) return core::fail(storage_error("broken link counts returned no row"));
  // Filled by position: total, internal, external, client errors, server errors, no response, as
  // the statement selects them.
  BrokenLinkCounts c{non_negative(q.integer(0)), non_negative(q.integer(1)),
                     non_negative(q.integer(2)), non_negative(q.integer(3)),
                     non_negative(q.integer(4)), non_negative(q.integer(5))};
  STORE_CHECK_ROW(q);
  return c;
}

}  // namespace quarnel::store
