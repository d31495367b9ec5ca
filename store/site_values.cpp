/*
 * Moves one page's site values between a PageRecord, a SiteValues and the nine columns of a
 * `pages` row. A read turns the columns of site_value_columns into a SiteValues with
 * read_site_values, which apply_site_values can lay over a record; a write binds a SiteValues to
 * the update statement. The column list, the read offsets, the statement text and the binds repeat
 * one order, so a column added or moved in one must change in all of them.
 */
#include "store/site_values.h"

#include <limits>

namespace quarnel::store {

namespace {

// Clamps instead of wrapping, since the column holds 64 bits and the count 32: -1 gives 0 and
// 5000000000 gives 4294967295.
std::uint32_t count_of(const sqlite::Statement& row, int column) {
  const std::int64_t v = row.column_int64(column);
  if (v < 0) return 0;
  return v > std::numeric_limits<std::uint32_t>::max() ? std::numeric_limits<std::uint32_t>::max()
                                                        : static_cast<std::uint32_t>(v);
}

// The null test is needed because SQLite reads NULL as 0.0, which would turn an absent value into
// a real zero.
std::optional<double> real_of(const sqlite::Statement& row, int column) {
  if (row.column_is_null(column)) return std::nullopt;
  return row.column_double(column);
}

}  // namespace

SiteValues site_values_of(const core::PageRecord& record) {
  return {record.inlinks,    record.unique_inlinks, record.outlinks,     record.external_outlinks,
          record.link_score, record.in_sitemap,     record.duplicate_of, record.near_duplicate_of,
          record.near_duplicate_similarity};
}

// Overwrites all nine fields, so an empty optional in `values` clears what the record held.
void apply_site_values(core::PageRecord& record, SiteValues values) {
  record.inlinks = values.inlinks;
  record.unique_inlinks = values.unique_inlinks;
  record.outlinks = values.outlinks;
  record.external_outlinks = values.external_outlinks;
  record.link_score = values.link_score;
  record.in_sitemap = values.in_sitemap;
  record.duplicate_of = std::move(values.duplicate_of);
  record.near_duplicate_of = std::move(values.near_duplicate_of);
  record.near_duplicate_similarity = values.near_duplicate_similarity;
}

std::string_view site_value_columns() {
  return "inlinks,unique_inlinks,outlinks,external_outlinks,link_score,in_sitemap,duplicate_of,"
         "near_duplicate_of,near_duplicate_similarity";
}

// With `first` at 4, inlinks comes from column 4 and near_duplicate_similarity from column 12.
SiteValues read_site_values(const sqlite::Statement& row, int first) {
  SiteValues v;
  v.inlinks = count_of(row, first);
  v.unique_inlinks = count_of(row, first + 1);
  v.outlinks = count_of(row, first + 2);
  v.external_outlinks = count_of(row, first + 3);
  v.link_score = real_of(row, first + 4);
  v.in_sitemap = row.column_int64(first + 5) != 0;
  v.duplicate_of = row.column_optional_text(first + 6);
  v.near_duplicate_of = row.column_optional_text(first + 7);
  v.near_duplicate_similarity = real_of(row, first + 8);
  return v;
}

const std::string& site_values_update_sql() {
  static const std::string text =
      "UPDATE pages SET inlinks=?2,unique_inlinks=?3,outlinks=?4,external_outlinks=?5,link_score=?6,"
      "in_sitemap=?7,duplicate_of=?8,near_duplicate_of=?9,near_duplicate_similarity=?10 WHERE id=?1";
  return text;
}

sqlite::Result<void> bind_site_values(sqlite::Statement& s, const SiteValues& v) {
  // The row form of build_page_row: absent and empty texts are both NULL.
  auto text = [](const std::optional<std::string>& t) {
    return t && !t->empty() ? t : std::optional<std::string>();
  };
  // The braced list runs all nine binds before the loop looks at a result; the first failure in
  // column order is the one returned.
  for (auto r : {s.bind(2, v.inlinks), s.bind(3, v.unique_inlinks), s.bind(4, v.outlinks),
                 s.bind(5, v.external_outlinks), s.bind(6, v.link_score), s.bind(7, v.in_sitemap ? 1 : 0),
                 s.bind(8, text(v.duplicate_of)), s.bind(9, text(v.near_duplicate_of)),
                 s.bind(10, v.near_duplicate_similarity)}) {
    if (!r) return r;
  }
  return {};
}

}  // namespace quarnel::store
