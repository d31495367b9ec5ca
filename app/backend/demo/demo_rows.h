// The URL grid's rows of a demo crawl: the page numbers that pass a filter
// and a search, in the order of a grid column. Keys of the cheap columns
// come from the generated page alone, the others from its full record;
// equal keys fall to the page number, so no two requests order alike rows
// differently.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "app/backend/demo/demo_state.h"

namespace quarnel::app::demo {

// `search` lower-cased (empty: none); `sort` the column and whether
// ascending. An id the catalogue lacks lists what "internal.all" lists.
RowList build_demo_row_list(std::uint64_t page_count, std::string_view filter, std::string_view search,
                            const std::optional<std::pair<std::uint8_t, bool>>& sort);

}  // namespace quarnel::app::demo
