/*
 * Wraps plain strings as table cells, leaving the padding and cutting of rows to
 * plugin_row_cell_texts, so the caller must pass the same column count for the rows as it has
 * headers.
 */
#include "app/screens/plugins/plugin_tab_cells.h"

#include "app/screens/plugins/plugin_tab_view.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::plugins {

std::vector<screens::TextColumn> build_plugin_tab_header_cells(const std::vector<std::string>& headers) {
  std::vector<screens::TextColumn> cells;
  for (const std::string& header : headers) cells.push_back({ui::qtext(header), 0, 80, Qt::AlignLeft});
  return cells;
}

std::vector<screens::TextCell> build_plugin_tab_row_cells(const std::vector<std::string>& row, std::size_t columns) {
  std::vector<screens::TextCell> cells;
  for (const std::string& text : screens::plugin_row_cell_texts(row, columns)) {
    // A default QColor is invalid, so the cell names no colour of its own.
    cells.push_back({ui::qtext(text), QColor()});
  }
  return cells;
}

}  // namespace quarnel::app::plugins
