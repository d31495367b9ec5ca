// The export of the URL grid's view as it is on screen: its filter, search
// and sort, page by page through the backend's grid query, in the tab's
// export columns. A view without search and sort goes to the backend's own
// tab export.
#pragma once

#include <cstdint>
#include <string>

#include "app/backend/backend.h"

namespace quarnel::app::screens {

// Rows asked per query while the file is written.
inline constexpr std::uint64_t kExportPageRows = 5000;

Failable<std::uint64_t> export_grid_view(Backend& backend, const GridQuery& query, const std::string& path,
                                         std::uint64_t page_rows = kExportPageRows);

}  // namespace quarnel::app::screens
