/*
 * Turns a grid request into SQL text with bound values and reads `pages` rows back through one
 * fixed column order. A grid query takes two steps: url_selection builds the WHERE and ORDER BY
 * text, then query_urls counts the matches, picks the ids of one window and has page_rows_by_id
 * fetch their full rows, so sorting and skipping work on ids and not on 45-column rows. The
 * single-row read and the walks share read_page_row with it. Functions that open their own read
 * lease it through flushed_read; page_rows_by_id runs on the connection its caller leased. Walks
 * pass over a damaged page row, while page_row fails on it.
 */
#include "store/url_grid.h"

#include <algorithm>
#include <unordered_map>

#include "core/records/fetch_result.h"
#include "core/text/unicode.h"
#include "store/filter_vocabulary.h"
#include "store/schema.h"

namespace quarnel::store {

namespace {

// NULL stays none, so a missing length is told apart from a length of 0. A stored value is
// reduced, not refused: -1 becomes 0, and past 32 bits just the low bits remain, so 4294967297
// gives 1.
std::optional<std::uint32_t> opt_u32(Query& q, int c) {
  auto v = q.opt_integer(c);
  if (!v) return std::nullopt;
  return low_u32_non_negative(*v);
}

// The 64-bit counterpart, for counts such as word_count: NULL stays none and nothing is cut to 32
// bits.
std::optional<std::uint64_t> opt_u64(Query& q, int c) {
  auto v = q.opt_integer(c);
  if (!v) return std::nullopt;
  return non_negative(*v);
}

// The page of a `page_row_columns()` row: its URL, or its id.
constexpr RowPage kPageRowPage{1, 0};

}  // namespace

// The order of this list is a contract with read_page_row, which reads by position: a column added
// or moved in one has to move in the other.
const std::string& page_row_columns() {
  return PAGE_ROW_COLUMNS();
}

// A too_large error is not enough by itself: with status 0 the row does not count as a page whose
// body was partly read. An absent error_kind equals no name, so it gives false.
bool page_row_cut_for_size(const PageRow& row) {
  return row.status != 0 && row.error_kind == core::fetch_error_kind_name(core::FetchErrorKind::too_large);
}

// The numbers are positions in page_row_columns(), from 0 for the id to 44 for the lists. A
// mismatch does not stop the reading, it is kept in the query, so a caller has to check the row
// after this call and before it uses the result.
PageRow read_page_row(Query& q) {
  PageRow r;
  r.id = q.integer(0);
  r.url = q.text(1);
  r.status = clamp_u16(q.integer(2));
  r.status_text = q.opt_text(3);
  std::int64_t type = q.integer(4);
  // The range is tested before the cast, so a stored 42 does not become an enum value without a
  // name. A new type code above 8 needs this bound raised, or its rows read as unknown.
  r.resource_type =
      type >= 0 && type <= 8 ? static_cast<core::ResourceType>(type) : core::ResourceType::unknown;
  r.is_internal = q.integer(5) != 0;
  r.is_https = q.integer(6) != 0;
  // A stored depth below 0, such as -3, comes back as none and not as 0, which would claim the
  // page is the start itself.
  r.depth = depth_of_column(q.integer(7));
  r.indexability =
      q.integer(8) == 0 ? core::Indexability::indexable : core::Indexability::non_indexable;
  r.indexability_reason = q.opt_text(9);
  r.blocked_by_robots = q.integer(10) != 0;
  r.robots_flags = low_u32_non_negative(q.integer(11));
  r.in_sitemap = q.integer(12) != 0;
  r.content_type = q.opt_text(13);
  r.title = q.opt_text(14);
  r.title_len = opt_u32(q, 15);
  r.title_px = opt_u32(q, 16);
  r.meta_desc = q.opt_text(17);
  r.meta_desc_len = opt_u32(q, 18);
  r.desc_px = opt_u32(q, 19);
  r.h1 = q.opt_text(20);
  r.h1_len = opt_u32(q, 21);
  r.h2 = q.opt_text(22);
  r.canonical = q.opt_text(23);
  r.lang = q.opt_text(24);
  r.word_count = opt_u64(q, 25);
  r.size = non_negative(q.integer(26));
  r.response_ms = non_negative(q.integer(27));
  r.content_hash = q.opt_text(28);
  r.inlinks = low_u32_non_negative(q.integer(29));
  r.unique_inlinks = low_u32_non_negative(q.integer(30));
  r.outlinks = low_u32_non_negative(q.integer(31));
  r.external_outlinks = low_u32_non_negative(q.integer(32));
  r.link_score = q.opt_real(33);
  r.redirect_url = q.opt_text(34);
  r.redirect_hops = low_u32_non_negative(q.integer(35));
  r.duplicate_of = q.opt_text(36);
  r.near_duplicate_of = q.opt_text(37);
  r.near_duplicate_similarity = q.opt_real(38);
  r.readability = q.opt_real(39);
  r.error_kind = q.opt_text(40);
  r.crawled_at = q.integer(41);
  r.toc_links = opt_u64(q, 42);
  r.tables = opt_u64(q, 43);
  r.lists = opt_u64(q, 44);
  return r;
}

// ORDER BY cannot take its column as a bound value, so the name ends up in the SQL text. Just the
// column that resolve_page_column gives back is used there, not the caller's string: "title; DROP
// TABLE pages" resolves to none.
std::optional<std::string> sort_column(const std::string& name) {
  auto column = resolve_page_column(name);
  if (!column) return std::nullopt;
  return std::string(*column);
}

// The `?` marks are bound by position, so the values must be pushed in the order their conditions
// appear in the text: the filter's first, then the search's. Apart from building text, this may
// also create a sort index.
StoreResult<UrlSelection> url_selection(CrawlAccess& crawl, const UrlQuery& query) {
  ResolvedFilter resolved = resolve_filter(query.tab, query.filter, query.exclude_urls);
  UrlSelection out;
  std::vector<std::string> conditions = std::move(resolved.conditions);
  for (auto& v : resolved.values) out.values.push_back(SqlValue::of_text(std::move(v)));

  if (query.search) {
    // A search of white space alone adds no condition and so selects the same pages as no search.
    std::string_view trimmed = core::text::trim_white_space(*query.search);
    if (!trimmed.empty()) {
      // The outer parentheses keep the OR inside this one condition; without them, a title match
      // would get past the tab and filter conditions joined by AND.
      conditions.push_back("(" + url_matches("url", "?") + " OR title LIKE ? ESCAPE '\\')");
      const std::string pattern = like_pattern(trimmed);
      for (int i = 0; i < 3; ++i) out.values.push_back(SqlValue::of_text(pattern));
    }
  }

  // Stays in force when no sort name is given, and sort_desc is then ignored.
  out.order = "id ASC";
  std::optional<std::string> column;
  if (query.sort_by && !query.sort_by->empty()) {
    column = sort_column(*query.sort_by);
    // An unknown name is an error, not a silent return to id order, and it comes before any
    // statement is prepared.
    if (!column) return core::fail(storage_error("cannot sort by '" + *query.sort_by + "'"));
    const char* direction = query.sort_desc ? "DESC" : "ASC";
    // Addresses sort as a person reads them, not by their encoded bytes.
    const std::string key = *column == "url" ? shown_url_order("url") : *column;
    // The id breaks ties, in the same direction as the sort. Without it, pages with equal values
    // could change places between two windows, so that one shows twice and another is missed.
    // Sorting by id needs no second key.
    out.order = *column == "id" ? std::string("id ") + direction
                                : key + " " + direction + ", id " + direction;
  }

  // With no condition the text becomes `1=1`, so it can be placed after WHERE in either case;
  // every_page tells the reader that a count of the matches is not needed.
  for (const auto& c : conditions) out.where += (out.where.empty() ? "" : " AND ") + c;
  out.every_page = conditions.empty();
  if (out.where.empty()) out.where = "1=1";

  // An index pays off just when rows will be sorted and read from a large crawl, so a limit of 0
  // or fewer than 20000 pages skips it. The url sort uses the expression made above, which an
  // index on the plain column would not serve. If the index cannot be built, the query fails.
  if (column && *column != "id" && *column != "url" && query.limit != 0 &&
      crawl.page_count() >= SORT_INDEX_MIN_PAGES && !crawl.has_sort_index(*column)) {
    STORE_CHECK(crawl.ensure_sort_index(*column));
  }
  return out;
}

// IN gives rows back in an order of its own, so they are gathered by id first and then laid out
// along `ids`. Each id is expected once, since its row is moved out of the map when it is placed.
StoreResult<std::vector<PageRow>> page_rows_by_id(CrawlAccess& crawl, sqlite3* db,
                                                  std::span<const std::int64_t> ids) {
  std::vector<PageRow> out;
  if (ids.empty()) return out;
  std::string list;
  list.reserve(ids.size() * 8);
  // The ids are integers written into the text, not bound, because a window can hold up to 100000
  // of them and SQLite limits the number of bound values in a statement.
  for (std::int64_t id : ids) {
    if (!list.empty()) list += ',';
    list += std::to_string(id);
  }
  STORE_TRY(rows, Query::prepare(db, "SELECT " + page_row_columns() + " FROM pages WHERE id IN (" +
                                         list + ")"));
  std::unordered_map<std::int64_t, PageRow> by_id;
  by_id.reserve(ids.size());
  for (;;) {
    STORE_TRY(row, rows.step());
    if (!row) break;
    PageRow r = read_page_row(rows);
    // The check stands between the read and the use of the row: `r` may hold half-read values
    // until it has passed.
    STORE_CHECK_ROW_OR_PASS_OVER(rows, crawl, kDamagedPageRow, kPageRowPage);
    by_id.emplace(r.id, std::move(r));
  }
  out.reserve(ids.size());
  for (std::int64_t id : ids) {
    auto it = by_id.find(id);
    if (it != by_id.end()) out.push_back(std::move(it->second));
  }
  return out;
}

// The selection, with any index it builds, is finished before the other overload leases its read,
// and a bad sort name ends here with nothing flushed.
StoreResult<UrlQueryResult> query_urls(CrawlAccess& crawl, const UrlQuery& query) {
  STORE_TRY(selection, url_selection(crawl, query));
  return query_urls(crawl, query, selection);
}

// `selection` has to be made from the same `query`: the conditions and the order come from the
// first, the offset and the limit from the second.
StoreResult<UrlQueryResult> query_urls(CrawlAccess& crawl, const UrlQuery& query, const UrlSelection& selection) {
  STORE_TRY(lease, flushed_read(crawl));
  sqlite3* db = lease.db();

  UrlQueryResult result;
  // The crawl's own page count answers the unfiltered case, so no COUNT has to run over the table.
  if (selection.every_page) {
    result.total = crawl.page_count();
  } else {
    STORE_TRY(count, Query::prepare(db, "SELECT COUNT(*) FROM pages WHERE " + selection.where));
    count.bind_all(selection.values);
    STORE_TRY(total, count.single_int());
    result.total = non_negative(total);
  }
  // An offset at or past the total returns the total with no rows: with 5 pages, offset 5 needs no
  // second statement.
  if (query.limit == 0 || query.offset >= result.total) return result;

  // A larger limit is lowered, not refused: 250000 asks for 100000 rows.
  const std::uint64_t lim = std::min(query.limit, MAX_QUERY_LIMIT);
  STORE_TRY(select, Query::prepare(db, "SELECT id FROM pages WHERE " + selection.where + " ORDER BY " +
                                           selection.order + " LIMIT " + std::to_string(lim) + " OFFSET " +
                                           std::to_string(query.offset)));
  select.bind_all(selection.values);
  std::vector<std::int64_t> ids;
  for (;;) {
    STORE_TRY(row, select.step());
    if (!row) break;
    ids.push_back(select.integer(0));
    // An id that does not read fails the whole query, while a full row that does not read is left
    // out later. So there can be fewer rows than the window asks for, though the total still
    // counts the damaged page.
    STORE_CHECK_ROW(select);
  }
  STORE_TRY(rows, page_rows_by_id(crawl, db, ids));
  result.rows = std::move(rows);
  return result;
}

// An unknown URL and an unreadable row are different answers: the first succeeds with an empty
// optional, the second is an error. The URL is compared as given, with no normalising here.
StoreResult<std::optional<PageRow>> page_row(CrawlAccess& crawl, const std::string& url) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(
      q, Query::prepare(lease.db(), "SELECT " + page_row_columns() + " FROM pages WHERE url=?1"));
  q.bind_text(1, url);
  STORE_TRY(row, q.step());
  if (!row) return std::optional<PageRow>();
  PageRow r = read_page_row(q);
  STORE_CHECK_ROW(q);
  return std::optional<PageRow>(std::move(r));
}

// Asks `urls` and not `pages`, so true does not promise that page_row finds a row.
StoreResult<bool> holds_url(CrawlAccess& crawl, const std::string& url) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), "SELECT 1 FROM urls WHERE url=?1"));
  q.bind_text(1, url);
  return q.step();
}

// Rows are read one at a time under a lease held for the whole walk, visitor included. The
// visitor's reference is to a local row and ends with its call; false from it ends the walk as a
// success.
StoreResult<void> for_each_page_row(CrawlAccess& crawl,
                                    const std::function<bool(const PageRow&)>& visitor) {
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q,
            Query::prepare(lease.db(), "SELECT " + page_row_columns() + " FROM pages ORDER BY id"));
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) return {};
    PageRow r = read_page_row(q);
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedPageRow, kPageRowPage);
    if (!visitor(r)) return {};
  }
}

namespace {

// The internal HTML pages that carry a finding among `ids`, as `select`
// ("COUNT(DISTINCT i.url_id)" or the distinct URLs).
// The finding rows drive the join (CROSS JOIN keeps that order): the planner
// would otherwise walk every internal HTML page and probe its findings, a
// full pass over a large crawl for ids that have few rows or none.
std::string pages_with_findings_sql(std::string_view select, std::size_t ids) {
  // One mark per id, so 3 ids give `?,?,?`. Callers return early on an empty list and bind the ids
  // in the same order.
  std::string placeholders;
  for (std::size_t i = 0; i < ids; ++i) placeholders += i ? ",?" : "?";
  return "SELECT " + std::string(select) +
         " FROM issues i CROSS JOIN pages p ON p.id=i.url_id\n             WHERE p.is_internal=1 AND "
         "p.resource_type=0 AND i.issue_id IN (" +
         placeholders + ")";
}

}  // namespace

// A page with several of the findings counts once, through DISTINCT. An empty list returns 0
// before the lease, so it succeeds even when the crawl cannot be read.
StoreResult<std::uint64_t> count_pages_with_findings(CrawlAccess& crawl,
                                                     const std::vector<std::string>& ids) {
  if (ids.empty()) return std::uint64_t{0};
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(),
                              pages_with_findings_sql("COUNT(DISTINCT i.url_id)", ids.size())));
  for (std::size_t i = 0; i < ids.size(); ++i) q.bind_text(static_cast<int>(i + 1), ids[i]);
  STORE_TRY(n, q.single_int());
  return non_negative(n);
}

StoreResult<std::vector<std::string>> pages_with_findings(CrawlAccess& crawl,
                                                          const std::vector<std::string>& ids) {
  std::vector<std::string> urls;
  if (ids.empty()) return urls;
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), pages_with_findings_sql("DISTINCT p.url", ids.size()) +
                                              " ORDER BY p.id"));
  for (std::size_t i = 0; i < ids.size(); ++i) q.bind_text(static_cast<int>(i + 1), ids[i]);
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) break;
    std::string url = q.text(0);
    // The URL is the one column read here, so if it is damaged no other column can name the page,
    // and no RowPage is passed.
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedPageRow);
    urls.push_back(std::move(url));
  }
  return urls;
}

// There is no DISTINCT here, so a page with two rows of the same finding is visited twice.
StoreResult<void> for_each_page_finding(
    CrawlAccess& crawl, const std::vector<std::string>& ids,
    const std::function<bool(std::int64_t url_id, std::string_view id, std::string_view url)>& visitor) {
  if (ids.empty()) return {};
  STORE_TRY(lease, flushed_read(crawl));
  STORE_TRY(q, Query::prepare(lease.db(), pages_with_findings_sql("i.url_id, i.issue_id, p.url", ids.size())));
  for (std::size_t i = 0; i < ids.size(); ++i) q.bind_text(static_cast<int>(i + 1), ids[i]);
  for (;;) {
    STORE_TRY(row, q.step());
    if (!row) break;
    const std::int64_t url_id = q.integer(0);
    // Both texts are views of the current row, so a visitor that keeps them past its call must
    // copy them.
    const std::string_view id = q.text_view(1);
    const std::string_view url = q.text_view(2);
    // In this statement the URL is column 2 and the id column 0, unlike a full page row, where
    // kPageRowPage fits.
    STORE_CHECK_ROW_OR_PASS_OVER(q, crawl, kDamagedFinding, RowPage{2, 0});
    if (!visitor(url_id, id, url)) break;
  }
  return {};
}

}  // namespace quarnel::store

namespace quarnel::core::json {

// The fields are listed by hand. A new column needs a member in PageRow, a place in the column
// list, a read in read_page_row and an entry here; one left out here is read but does not reach
// the JSON.
RecordDesc<store::PageRow> JsonRecord<store::PageRow>::describe() {
  using R = store::PageRow;
  return {"UrlRow",
          {field<&R::id>("id"),
           field<&R::url>("url"),
           field<&R::status>("status"),
           field<&R::status_text>("status_text"),
           field<&R::resource_type>("resource_type"),
           field<&R::is_internal>("is_internal"),
           field<&R::is_https>("is_https"),
           field<&R::depth>("depth"),
           field<&R::indexability>("indexability"),
           field<&R::indexability_reason>("indexability_reason"),
           field<&R::blocked_by_robots>("blocked_by_robots"),
           field<&R::robots_flags>("robots_flags"),
           field<&R::in_sitemap>("in_sitemap"),
           field<&R::content_type>("content_type"),
           field<&R::title>("title"),
           field<&R::title_len>("title_len"),
           field<&R::title_px>("title_px"),
           field<&R::meta_desc>("meta_desc"),
           field<&R::meta_desc_len>("meta_desc_len"),
           field<&R::desc_px>("desc_px"),
           field<&R::h1>("h1"),
           field<&R::h1_len>("h1_len"),
           field<&R::h2>("h2"),
           field<&R::canonical>("canonical"),
           field<&R::lang>("lang"),
           field<&R::word_count>("word_count"),
           field<&R::size>("size"),
           field<&R::response_ms>("response_ms"),
           field<&R::content_hash>("content_hash"),
           field<&R::inlinks>("inlinks"),
           field<&R::unique_inlinks>("unique_inlinks"),
           field<&R::outlinks>("outlinks"),
           field<&R::external_outlinks>("external_outlinks"),
           field<&R::link_score>("link_score"),
           field<&R::redirect_url>("redirect_url"),
           field<&R::redirect_hops>("redirect_hops"),
           field<&R::duplicate_of>("duplicate_of"),
           field<&R::near_duplicate_of>("near_duplicate_of"),
           field<&R::near_duplicate_similarity>("near_duplicate_similarity"),
           field<&R::readability>("readability"),
           field<&R::error_kind>("error_kind"),
           field<&R::crawled_at>("crawled_at"),
           field<&R::toc_links>("toc_links"),
           field<&R::tables>("tables"),
           field<&R::lists>("lists")}};
}

}  // namespace quarnel::core::json
