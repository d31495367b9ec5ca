// The cells of the table the plug-in screen shows for a plug-in's tab: a
// header cell per column, at least 80 px wide, and per row one cell per
// header column (a short row gets empty cells, a long one loses its extra
// values). The table draws them in its extra-small text, the header in
// medium weight.
#pragma once

#include <string>
#include <vector>

#include "app/screens/text_table.h"

namespace quarnel::app::plugins {

std::vector<screens::TextColumn> build_plugin_tab_header_cells(const std::vector<std::string>& headers);
std::vector<screens::TextCell> build_plugin_tab_row_cells(const std::vector<std::string>& row, std::size_t columns);

}  // namespace quarnel::app::plugins
