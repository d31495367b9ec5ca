// The URL grid's question as the service asks it: the filter, the trimmed
// search and the sort key of the grid column.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "app/backend/grid_records.h"
#include "service/crawls/crawl_records.h"

namespace quarnel::app {

// The sort key of a grid column (its ordinal); none for a column without one.
std::optional<std::string_view> grid_sort_key(std::uint8_t column);

// A column without a sort key, or no sort, asks unsorted; no tab is named.
service::UrlQuery url_query_from_grid(const GridQuery& query, std::uint64_t offset, std::uint64_t limit);

}  // namespace quarnel::app
