// The export of the URL grid's view as it is on screen: its filter, search
// and sort, page by page through the backend's grid query, in the grid's
// columns with their headers, numbers kept as numbers. Without columns a
// view takes the tab's export columns. Every tab the window exports (the
// view on screen, a filter, all tabs) is written here, so its headers and
// values are in the window's language alike; an address column holds the
// exact URL and its header says so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/backend/backend.h"
#include "export/table.h"

namespace quarnel::app::screens {

// Rows asked per query while the file is written.
inline constexpr std::uint64_t kExportPageRows = 5000;

Failable<std::uint64_t> export_grid_view(Backend& backend, const GridQuery& query,
                                         const std::vector<std::uint8_t>& columns, const std::string& path,
                                         std::uint64_t page_rows = kExportPageRows);
// One cell as the file keeps it: a number for a numeric column, else the
// grid's text; empty for a link figure the rows do not hold yet, where the
// grid shows "–".
exporting::Cell grid_export_cell(const core::PageRecord& record, std::uint8_t column, LinkFigures figures);

}  // namespace quarnel::app::screens
