// Site values: what the post-crawl analysis derives for one page from the
// whole crawl (its link counts and score, whether a sitemap lists it, the
// page it duplicates or nearly duplicates). Crawl files with the analysis
// tables (store/schema.h) keep them in the page's `pages` row: the stored
// record keeps what the crawl wrote, and every read of a record lays the
// row's values over it, so an analysis updates rows and never rewrites
// records. Files made without those tables hold them in the record as well,
// equal to the row's.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/records/page_record.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::store {

struct SiteValues {
  std::uint32_t inlinks = 0;
  std::uint32_t unique_inlinks = 0;
  std::uint32_t outlinks = 0;
  std::uint32_t external_outlinks = 0;
  std::optional<double> link_score;
  bool in_sitemap = false;
  std::optional<std::string> duplicate_of;
  std::optional<std::string> near_duplicate_of;
  std::optional<double> near_duplicate_similarity;

  // Numbers compare exactly; a not-a-number value never equals anything.
  friend bool operator==(const SiteValues&, const SiteValues&) = default;
};

SiteValues site_values_of(const core::PageRecord& record);
void apply_site_values(core::PageRecord& record, SiteValues values);

// The nine `pages` columns, in the order of SiteValues, comma-separated.
std::string_view site_value_columns();
// The values from nine result columns, the first at `first`.
SiteValues read_site_values(const sqlite::Statement& row, int first);
// "UPDATE pages SET inlinks=?2,...,near_duplicate_similarity=?10 WHERE id=?1"
const std::string& site_values_update_sql();
// Binds ?2..?10 of that statement.
sqlite::Result<void> bind_site_values(sqlite::Statement& statement, const SiteValues& values);

}  // namespace quarnel::store
