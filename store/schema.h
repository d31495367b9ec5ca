// The crawl file's schema. The DDL is a file format: files written by one
// build are opened by every other, so names, column order, declarations and
// defaults never change (the golden test in schema_test.cpp holds them).
#pragma once

#include <array>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "store/sqlite/sqlite.h"
#include "store/store_error.h"

namespace quarnel::store {

struct PageColumn {
  std::string_view name;
  std::string_view declaration;
};

inline constexpr std::size_t kPageColumnCount = 44;

// The typed columns of `pages` after `id`, in table order; the order of the
// bound values ?2..?45 of the row insert and update.
extern const std::array<PageColumn, kPageColumnCount> PAGE_COLUMNS;

// Index of a column in PAGE_COLUMNS by name, for building rows.
enum PageColumnIndex : std::size_t {
  col_url, col_status, col_status_text, col_resource_type, col_is_internal, col_is_https,
  col_depth, col_indexability, col_indexability_reason, col_blocked, col_robots_flags,
  col_in_sitemap, col_content_type, col_title, col_title_len, col_title_px, col_meta_desc,
  col_meta_desc_len, col_desc_px, col_h1, col_h1_len, col_h2, col_canonical, col_lang,
  col_word_count, col_size, col_response_ms, col_content_hash, col_inlinks, col_unique_inlinks,
  col_outlinks, col_external_outlinks, col_link_score, col_redirect_url, col_redirect_hops,
  col_duplicate_of, col_near_duplicate_of, col_near_duplicate_similarity, col_readability,
  col_error_kind, col_crawled_at, col_toc_links, col_tables, col_lists,
};

// The `depth` of a page without one (no link from the start reaches it):
// the column stays NOT NULL, so files of every schema take the row, and a
// test such as "depth >= 5" passes over it.
inline constexpr std::int64_t kNoDepthColumn = -1;
inline std::int64_t depth_column(const std::optional<std::uint32_t>& depth) {
  return depth ? static_cast<std::int64_t>(*depth) : kNoDepthColumn;
}
// The column read back: none below 0, the low 32 bits of anything larger.
inline std::optional<std::uint32_t> depth_of_column(std::int64_t value) {
  if (value < 0) return std::nullopt;
  return static_cast<std::uint32_t>(value & 0xFFFFFFFF);
}

// A row of the columns' declared defaults (NULL where there is none, the
// empty text for `url`), for rows built field by field.
std::array<sqlite::Value, kPageColumnCount> default_page_row();

// "id," then the 44 names, comma-separated without blanks.
const std::string& PAGE_ROW_COLUMNS();
// "UPDATE pages SET url=?2,...,lists=?45 WHERE id=?1"
const std::string& page_row_update_sql();
// "INSERT INTO pages(id,url,...,lists) VALUES(?1,?2,...,?45)"
const std::string& page_row_insert_sql();

// The whole creation script of tables 1 to 22 with their indexes.
const std::string& schema_script();
// The two tables that files made before them gain at their next open.
extern const char* const kAcceptedTablesSql;
// The analysis table beside the crawl's own, which readers of the crawl
// tables may ignore:
//   page_summaries(id INTEGER PRIMARY KEY, data BLOB NOT NULL): per page id,
//   the bytes the per-page step keeps for the post-crawl analysis (written
//   with the page, dropped when the page is written again without them).
// Its presence also says that the `pages` rows hold the site values
// (store/site_values.h). A file without it (made by a build before it) has
// them in its records, equal to the rows'; it gains the table at the first
// write of a page or of site values, and its analysis decodes the records of
// the pages that have no summary.
extern const char* const kPageSummariesSql;

// Creates tables 1 to 22 with their indexes and `page_summaries`, then sets
// application_id and user_version.
StoreResult<void> create_schema(sqlite::Connection& connection);
// Adds `page_summaries` when missing.
StoreResult<void> create_analysis_tables(sqlite::Connection& connection);
// Whether the connection's file has `page_summaries`.
StoreResult<bool> has_analysis_tables(sqlite::Connection& connection);

// Indexes of the schema that only reads use: a crawl drops them while it
// writes (keys arriving in no order would rewrite their leaves at every
// flush) and builds them once, when the crawl ends or, for a crawl killed
// on the way, when the file is next opened for writing. The URLs of `pages`
// stay unique meanwhile without their index: a row's id is its URL's id in
// `urls`, whose URLs are unique. Bit i of a mask stands for entry i.
struct DeferredIndex {
  std::string_view name;
  std::string_view create_sql;
};
inline constexpr DeferredIndex kDeferredIndexes[] = {
    {"idx_links_to", "CREATE INDEX IF NOT EXISTS idx_links_to ON links(to_id)"},
    {"idx_issues_url", "CREATE INDEX IF NOT EXISTS idx_issues_url ON issues(url_id)"},
    {"idx_pages_url", "CREATE UNIQUE INDEX IF NOT EXISTS idx_pages_url ON pages(url)"},
};
inline constexpr unsigned kAllDeferredIndexes = (1u << std::size(kDeferredIndexes)) - 1;
// The bit of idx_issues_url.
inline constexpr unsigned kIssuesUrlIndex = 1u << 1;
static_assert(kDeferredIndexes[1].name == "idx_issues_url");
// The mask of the deferred indexes the connection's file lacks.
StoreResult<unsigned> missing_deferred_indexes(sqlite::Connection& connection);
// Creates `accepted` and `issues_shelved` when missing.
StoreResult<void> create_accepted_tables(sqlite::Connection& connection);
// `frontier_redirects`: for a frontier row reached only through redirects,
// the length of that chain (`hops`), so that a chain of redirects to ever
// new URLs ends at the redirect limit across runs as within one fetch. A
// file gains it at its first open for writing; a file without it has no
// such rows.
StoreResult<void> create_frontier_redirects_table(sqlite::Connection& connection);
StoreResult<bool> has_frontier_redirects_table(sqlite::Connection& connection);
// `idx_error_pages`: the pages that count as errors (kErrorPagesSql), so
// that counting them, as every crawl list does for each file, reads those
// rows alone rather than the whole pages table. A file gains it at its first
// open for writing, and loses the index of the older rule that counted cut
// pages (`idx_pages_errors`); a file without it (opened for reading only)
// is counted all the same, by a scan.
StoreResult<void> create_error_pages_index(sqlite::Connection& connection);
// A file made when `meta` had no rowids gains them at its first open for
// writing, its rows kept; an older program reads it as before.
StoreResult<void> give_meta_rowids(sqlite::Connection& connection);
// The functions the store's queries call, on one connection:
// unicode_lower(text), the full Unicode lower case (SQLite's lower() maps
// ASCII letters only), so a search folds the column and its needle alike.
StoreResult<void> register_sql_functions(sqlite::Connection& connection);

inline constexpr std::string_view kSortIndexPrefix = "idx_pages_s_";
// The columns that have a sort index in the file.
StoreResult<std::set<std::string>> load_sort_indexes(sqlite::Connection& connection);
// "CREATE INDEX IF NOT EXISTS idx_pages_s_<column>\n ON pages(<column>)";
// `column` must be a PAGE_COLUMNS name.
std::string sort_index_sql(std::string_view column);

// A column name or alias mapped to its pages column ("id" included); none
// when the name is not one.
std::optional<std::string_view> resolve_page_column(std::string_view name);

}  // namespace quarnel::store
