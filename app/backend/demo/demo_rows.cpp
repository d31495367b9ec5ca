/*
 * Regenerates each page from 0 up to page_count and keeps the numbers of those that pass the
 * filter and the search. When a sort is given, each kept page gets a key of one number or text
 * plus its page number; the keys are sorted, reversed for descending, and their page numbers
 * written back over the list. needs_record and the two switches in key_of must agree on which
 * columns read the full record.
 */
#include "app/backend/demo/demo_rows.h"

#include <algorithm>
#include <string>
#include <variant>

#include "app/backend/demo/demo_filter_catalog.h"
#include "app/backend/demo/demo_page_record.h"
#include "app/backend/demo/demo_site.h"
#include "core/text/unicode.h"

namespace quarnel::app::demo {
namespace {

struct SortKey {
  std::variant<double, std::string> value;  // a number sorts before any text
  std::uint32_t page = 0;
};

// Ascending: numbers by value (a pair that does not compare is equal),
// texts by bytes, then the page number.
bool key_less(const SortKey& a, const SortKey& b) {
  // key_of gives one column's keys all the same kind, so this does not decide within one sort; it
  // keeps std::get below from asking for the wrong alternative.
  if (a.value.index() != b.value.index()) return a.value.index() < b.value.index();
  if (a.value.index() == 0) {
    const double x = std::get<0>(a.value);
    const double y = std::get<0>(b.value);
    if (x < y) return true;
    if (y < x) return false;
  } else {
    const int c = std::get<1>(a.value).compare(std::get<1>(b.value));
    if (c != 0) return c < 0;
  }
  return a.page < b.page;
}

std::string_view resource_type_name(DemoType type) {
  switch (type) {
    case DemoType::html: return "Html";
    case DemoType::js: return "Js";
    case DemoType::css: return "Css";
    case DemoType::image: return "Image";
    case DemoType::pdf: return "Pdf";
    case DemoType::other: return "Other";
  }
  return "Unknown";
}

// A column added here needs a case in the second switch of key_of, or it sorts by link score as
// column 27 does.
bool needs_record(std::uint8_t column) {
  switch (column) {
    case 4: case 5: case 6: case 7: case 8: case 9: case 10: case 11: case 12: case 13:
    case 23: case 24: case 25: case 26: case 27:
      return true;
    default: return false;
  }
}

// Columns 6 and 7 read the title, 9 and 10 the description, 12 and 13 the heading. No data or an
// empty list gives empty text, which sorts first.
std::string first_text(const core::PageRecord& r, std::uint8_t column) {
  if (!r.data) return {};
  const auto& list = column <= 7 ? r.data->titles : column <= 10 ? r.data->meta_descriptions : r.data->h1;
  return list.empty() ? std::string() : list.front();
}

SortKey key_of(std::uint32_t p, std::uint8_t column, std::uint64_t page_count) {
  if (!needs_record(column)) {
    const DemoPage page = demo_page(p);
    switch (column) {
      case 0: return {demo_page_url(page), p};
      case 1: return {std::string(resource_type_name(page.resource_type)), p};
      case 2:
      case 3: return {static_cast<double>(page.status), p};
      case 16: return {static_cast<double>(page.word_count), p};
      case 20: return {static_cast<double>(page.size_bytes), p};
      case 21: return {static_cast<double>(page.response_ms), p};
      case 22: return {static_cast<double>(page.depth), p};
      // Columns without a case of their own sort by page number.
      default: return {static_cast<double>(p), p};
    }
  }
  const core::PageRecord r = demo_page_record(p, page_count);
  switch (column) {
    case 4:
    case 5: return {r.indexability_reason.value_or(""), p};
    case 6:
    case 9:
    case 12: return {first_text(r, column), p};
    case 7:
    case 10:
    case 13: return {static_cast<double>(core::text::scalar_count(first_text(r, column))), p};
    case 8: return {static_cast<double>(r.title_px.value_or(0)), p};
    case 11: return {static_cast<double>(r.desc_px.value_or(0)), p};
    case 23: return {static_cast<double>(r.inlinks), p};
    case 24: return {static_cast<double>(r.unique_inlinks), p};
    case 25: return {static_cast<double>(r.outlinks), p};
    case 26: return {static_cast<double>(r.external_outlinks), p};
    default: return {r.link_score.value_or(0.0), p};
  }
}

}  // namespace

RowList build_demo_row_list(std::uint64_t page_count, std::string_view filter, std::string_view search,
                            const std::optional<std::pair<std::uint8_t, bool>>& sort) {
  // The fallback for an unknown id relies on "internal.all" being at position 0.
  const std::size_t row = demo_filter_position(filter).value_or(0);
  std::vector<std::uint32_t> pages;
  for (std::uint64_t p = 0; p < page_count; ++p) {
    const DemoPage page = demo_page(p);
    if (!demo_filter_matches(page, row)) continue;
    // Only the address is lower-cased here, so a capital letter in the search would match nothing.
    if (!search.empty() && core::text::to_lower(demo_page_url(page)).find(search) == std::string::npos) continue;
    // Rows are 32 bits wide, so page_count must not exceed 2^32.
    pages.push_back(static_cast<std::uint32_t>(p));
  }
  if (sort) {
    // Keys are built once per page, so comparisons do not regenerate records.
    std::vector<SortKey> keys;
    keys.reserve(pages.size());
    for (std::uint32_t p : pages) keys.push_back(key_of(p, sort->first, page_count));
    std::stable_sort(keys.begin(), keys.end(), key_less);
    // Reversing turns ties around too: pages 3 and 8 with equal keys list as 3, 8 ascending and 8,
    // 3 descending.
    if (!sort->second) std::reverse(keys.begin(), keys.end());
    for (std::size_t i = 0; i < keys.size(); ++i) pages[i] = keys[i].page;
  }
  return std::make_shared<const std::vector<std::uint32_t>>(std::move(pages));
}

}  // namespace quarnel::app::demo
