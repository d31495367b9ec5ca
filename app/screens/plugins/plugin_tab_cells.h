// The cells of the table the plug-in screen shows for a plug-in's tab: a
// header cell per column, and per row one cell per header column (a short
// row gets empty cells, a long one loses its extra values). Only the first
// 300 rows of a tab are drawn.
#pragma once

#include <QString>
#include <QWidget>
#include <string>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::plugins {

inline constexpr std::size_t kPluginTabRowsShown = 300;

// The texts of one row's cells, as many as there are columns.
std::vector<std::string> plugin_row_cell_texts(const std::vector<std::string>& row, std::size_t columns);

std::vector<QWidget*> build_plugin_tab_header_cells(const std::vector<std::string>& headers,
                                                    const ui::UiPalette& palette, QWidget* parent = nullptr);
std::vector<QWidget*> build_plugin_tab_row_cells(const std::vector<std::string>& row, std::size_t columns,
                                                 const ui::UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app::plugins
