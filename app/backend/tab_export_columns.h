// The columns a tab's export writes by default: the URL-grid column
// numbers, the address always first. Both backends export tabs with them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/export_options/export_ids.h"

namespace quarnel::app {

std::vector<std::uint8_t> tab_export_columns(core::Tab tab);
// The English export title of each column, in order.
std::vector<std::string> export_column_titles(const std::vector<std::uint8_t>& columns);

}  // namespace quarnel::app
