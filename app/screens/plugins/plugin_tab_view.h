// A plug-in's result tab as the plug-ins screen shows it: the heading with
// the full row count, the plug-in's note on its rows, the columns (one at
// least), and the first 300 rows cut or padded to the column count. Pure.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/backend/plugin_records.h"

namespace quarnel::app::screens {

inline constexpr std::size_t kPluginTabRowLimit = 300;

struct PluginTabView {
  std::string heading;
  std::string note;  // the plug-in's word on its rows (pages it leaves out); empty: none
  std::vector<std::string> columns;  // the tab's headings; one empty heading when it has none
  std::vector<std::vector<std::string>> rows;  // each exactly columns.size() cells
};

PluginTabView plugin_tab_view(const std::string& title, const PluginTab& tab);
// The texts of one row's cells, as many as there are columns.
std::vector<std::string> plugin_row_cell_texts(const std::vector<std::string>& row, std::size_t columns);

// A reload's summary lists each failure on a line of its own.
bool reload_failed(const std::string& summary);

// "v1.0 · Author", both parts always.
std::string plugin_byline(const PluginRow& plugin);

// From this window width the cards stand in two columns.
inline constexpr int kPluginGridWidth = 1024;

}  // namespace quarnel::app::screens
