// The typed rows of `pages` and their reads: one page of the URL grid (by tab
// or filter id, search, sort and paging, with the total), the row of one URL,
// every row in id order, and the count of internal HTML pages with findings.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "core/json/json.h"
#include "core/records/page_record.h"
#include "store/crawl_access.h"

namespace quarnel::store {

// One `pages` row; a resource type stored outside its codes reads as
// unknown, any indexability but 0 as non-indexable.
struct PageRow {
  std::int64_t id = 0;
  std::string url;
  std::uint16_t status = 0;
  std::optional<std::string> status_text;
  core::ResourceType resource_type = core::ResourceType::html;
  bool is_internal = true;
  bool is_https = false;
  std::optional<std::uint32_t> depth = 0;  // none: no link from the start reaches it
  core::Indexability indexability = core::Indexability::indexable;
  std::optional<std::string> indexability_reason;
  bool blocked_by_robots = false;
  std::uint32_t robots_flags = 0;
  bool in_sitemap = false;
  std::optional<std::string> content_type;
  std::optional<std::string> title;
  std::optional<std::uint32_t> title_len;
  std::optional<std::uint32_t> title_px;
  std::optional<std::string> meta_desc;
  std::optional<std::uint32_t> meta_desc_len;
  std::optional<std::uint32_t> desc_px;
  std::optional<std::string> h1;
  std::optional<std::uint32_t> h1_len;
  std::optional<std::string> h2;
  std::optional<std::string> canonical;
  std::optional<std::string> lang;
  std::optional<std::uint64_t> word_count;
  std::uint64_t size = 0;
  std::uint64_t response_ms = 0;
  std::optional<std::string> content_hash;
  std::uint32_t inlinks = 0;
  std::uint32_t unique_inlinks = 0;
  std::uint32_t outlinks = 0;
  std::uint32_t external_outlinks = 0;
  std::optional<double> link_score;
  std::optional<std::string> redirect_url;
  std::uint32_t redirect_hops = 0;
  std::optional<std::string> duplicate_of;
  std::optional<std::string> near_duplicate_of;
  std::optional<double> near_duplicate_similarity;
  std::optional<double> readability;
  std::optional<std::string> error_kind;
  std::int64_t crawled_at = 0;
  std::optional<std::uint64_t> toc_links;
  std::optional<std::uint64_t> tables;
  std::optional<std::uint64_t> lists;
  friend bool operator==(const PageRow&, const PageRow&) = default;
};

// The row of a page whose body was cut for its size, by the fetch error
// the row keeps (core::cut_for_size's rule): its figures are of the part
// read.
bool page_row_cut_for_size(const PageRow& row);

// "id," and the 44 pages column names, joined by ",".
const std::string& page_row_columns();
// Reads one row of a statement that selects `page_row_columns()`; a value
// that does not fit its field leaves the error in the query.
PageRow read_page_row(Query& q);

inline constexpr std::uint64_t MAX_QUERY_LIMIT = 100000;
inline constexpr std::uint64_t SORT_INDEX_MIN_PAGES = 20000;

struct UrlQuery {
  std::optional<std::string> tab;  // a tab id
  std::optional<std::string> filter;
  std::vector<std::string> exclude_urls;
  std::optional<std::string> search;
  std::optional<std::string> sort_by;
  bool sort_desc = false;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;  // 0 asks for the total alone
};

struct UrlQueryResult {
  std::vector<PageRow> rows;
  std::uint64_t total = 0;
};

// The canonical pages column of a sort name or alias; none for an unknown
// name (names are compared exactly).
std::optional<std::string> sort_column(const std::string& name);

StoreResult<UrlQueryResult> query_urls(CrawlAccess& crawl, const UrlQuery& query);

// The pages of a query as SQL: the text after WHERE, its values, the text
// after ORDER BY, and whether it selects every page. A sort on a large crawl
// first gets its column's index.
struct UrlSelection {
  std::string where;
  std::vector<SqlValue> values;
  std::string order;
  bool every_page = false;
};
StoreResult<UrlSelection> url_selection(CrawlAccess& crawl, const UrlQuery& query);
// query_urls with the query's selection already made.
StoreResult<UrlQueryResult> query_urls(CrawlAccess& crawl, const UrlQuery& query, const UrlSelection& selection);
// The grid rows of `ids`, in that order; ids without a page, or whose row
// does not read (reported to `crawl`), are left out.
StoreResult<std::vector<PageRow>> page_rows_by_id(CrawlAccess& crawl, sqlite3* db,
                                                  std::span<const std::int64_t> ids);
StoreResult<std::optional<PageRow>> page_row(CrawlAccess& crawl, const std::string& url);
// Whether the crawl has a URL row for `url`: a page, or a link's target the
// crawl did not fetch.
StoreResult<bool> holds_url(CrawlAccess& crawl, const std::string& url);
StoreResult<void> for_each_page_row(CrawlAccess& crawl,
                                    const std::function<bool(const PageRow&)>& visitor);
StoreResult<std::uint64_t> count_pages_with_findings(CrawlAccess& crawl,
                                                     const std::vector<std::string>& ids);
// The URLs of those pages, each once, in URL-id order.
StoreResult<std::vector<std::string>> pages_with_findings(CrawlAccess& crawl,
                                                          const std::vector<std::string>& ids);
// Every finding row of `ids` on such a page, with the page's URL: (URL id,
// finding id, URL), in no set order; false from the visitor stops.
StoreResult<void> for_each_page_finding(
    CrawlAccess& crawl, const std::vector<std::string>& ids,
    const std::function<bool(std::int64_t url_id, std::string_view id, std::string_view url)>& visitor);

}  // namespace quarnel::store

namespace quarnel::core::json {

// The console calls it UrlRow.
template <>
struct JsonRecord<store::PageRow> {
  static RecordDesc<store::PageRow> describe();
};

}  // namespace quarnel::core::json
