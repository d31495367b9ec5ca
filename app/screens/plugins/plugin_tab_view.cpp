/*
 * Shapes a plug-in's result tab into display data without touching a widget. The column count is
 * settled first, and each shown row is then brought to it by plugin_row_cell_texts, which the cell
 * builder calls as well. The reload check and the byline are independent helpers.
 */
#include "app/screens/plugins/plugin_tab_view.h"

#include <algorithm>

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {

PluginTabView plugin_tab_view(const std::string& title, const PluginTab& tab) {
  PluginTabView view;
  // Counts all rows, not the shown ones: a tab of 1200 rows says 1200 above the 300 listed.
  const TextArg args[] = {arg("title", title), arg("n", ui::format_count(tab.rows.size()))};
  view.heading = translate_plural("plugins.tab_rows", tab.rows.size(), args).str();
  view.note = tab.note;
  // With no headers the count is one, not zero, so the rows still show their first value.
  view.columns = tab.headers.empty() ? std::vector<std::string>{std::string()} : tab.headers;
  const std::size_t shown = std::min(tab.rows.size(), kPluginTabRowLimit);
  view.rows.reserve(shown);
  for (std::size_t r = 0; r < shown; ++r) view.rows.push_back(plugin_row_cell_texts(tab.rows[r], view.columns.size()));
  return view;
}

std::vector<std::string> plugin_row_cell_texts(const std::vector<std::string>& row, std::size_t columns) {
  // All cells start empty and the loop stops at the shorter length, so no index leaves either
  // vector: {"a"} with 3 columns gives "a", "", "".
  std::vector<std::string> texts(columns);
  for (std::size_t i = 0; i < columns && i < row.size(); ++i) texts[i] = row[i];
  return texts;
}

bool reload_failed(const std::string& summary) {
  return summary.find('\n') != std::string::npos;
}

std::string plugin_byline(const PluginRow& plugin) {
  return "v" + plugin.version + " \u00b7 " + plugin.author;
}

}  // namespace quarnel::app::screens
