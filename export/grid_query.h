// What the desktop URL grid asks of the crawl: its state turned into the
// store's URL query (filter, trimmed search, the sort key of the sorted
// column, the page window), and the three grid cells read straight from a
// page record.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/records/page_record.h"
#include "store/url_grid.h"

namespace quarnel::exporting {

enum class SortDirection : std::uint8_t { none, ascending, descending };

struct GridState {
  std::string filter;
  std::string search;
  std::string sort_column;  // the grid column's id ("address", "title_len", ...)
  SortDirection direction = SortDirection::none;
  std::uint64_t offset = 0;
  std::uint64_t limit = 0;
};

// The store's sort key of a grid column; none for the columns without one.
std::optional<std::string_view> grid_sort_key(std::string_view column);

store::UrlQuery build_url_query(const GridState& state);

// The first response header named Strict-Transport-Security (ASCII case
// ignored, every other byte equal).
std::optional<std::pair<std::string, std::string>> find_hsts_header(
    const std::vector<std::pair<std::string, std::string>>& headers);
// The contents of "og:title" and "twitter:card", keys compared exactly.
std::optional<std::string> og_title_of(const core::PageData& data);
std::optional<std::string> twitter_card_of(const core::PageData& data);

}  // namespace quarnel::exporting
