#include "store/url_order.h"

#include <algorithm>
#include <span>

namespace quarnel::store {

namespace {

bool same_query(const UrlQuery& a, const UrlQuery& b) {
  return a.tab == b.tab && a.filter == b.filter && a.exclude_urls == b.exclude_urls && a.search == b.search &&
         a.sort_by == b.sort_by && a.sort_desc == b.sort_desc;
}

}  // namespace

StoreResult<UrlQueryResult> UrlOrder::page(CrawlAccess& crawl, const UrlQuery& query) {
  STORE_TRY(selection, url_selection(crawl, query));
  STORE_CHECK(crawl.flush_pending());
  // Read before the connection's snapshot starts, so the kept ids are never
  // older than the version they are kept with.
  const std::optional<ContentVersion> version = crawl.content_version();
  std::lock_guard lock(mutex_);
  const bool kept = kept_ && version && kept_->version == *version && same_query(kept_->query, query);
  // A count alone, or a first page, costs less counted and limited than
  // ordered whole; one-off callers (the console, MCP) mostly ask those.
  if (!kept && (query.limit == 0 || query.offset == 0)) return query_urls(crawl, query, selection);

  STORE_TRY(lease, crawl.read_connection());
  sqlite3* db = lease.db();
  if (!kept) {
    kept_.reset();
    STORE_TRY(select, Query::prepare(db, "SELECT id FROM pages WHERE " + selection.where + " ORDER BY " +
                                             selection.order));
    select.bind_all(selection.values);
    std::vector<std::int64_t> ids;
    if (selection.every_page) ids.reserve(crawl.page_count());
    for (;;) {
      STORE_TRY(row, select.step());
      if (!row) break;
      ids.push_back(select.integer(0));
      STORE_CHECK_ROW(select);
    }
    UrlQuery key = query;
    key.offset = key.limit = 0;
    kept_ = Kept{version.value_or(ContentVersion{}), std::move(key), std::move(ids)};
  }
  const std::vector<std::int64_t>& ids = kept_->ids;
  UrlQueryResult result;
  result.total = ids.size();
  if (query.limit != 0 && query.offset < ids.size()) {
    const std::size_t count = std::min<std::uint64_t>(std::min(query.limit, MAX_QUERY_LIMIT), ids.size() - query.offset);
    STORE_TRY(rows, page_rows_by_id(crawl, db, std::span(ids).subspan(query.offset, count)));
    result.rows = std::move(rows);
  }
  // An access that cannot tell its version keeps nothing for the next page.
  if (!version) kept_.reset();
  return result;
}

}  // namespace quarnel::store
