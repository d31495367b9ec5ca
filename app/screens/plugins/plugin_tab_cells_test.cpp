#include "app/screens/plugins/plugin_tab_cells.h"

#include <gtest/gtest.h>

#include <QLabel>

#include "app/screens/compare/stat_tiles.h"

namespace quarnel::app::plugins {
namespace {

TEST(PluginTabCells, EveryRowHasOneCellPerHeaderColumn) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(plugin_row_cell_texts({"a"}, 3), (Strings{"a", "", ""}));
  EXPECT_EQ(plugin_row_cell_texts({"a", "b", "c", "d"}, 2), (Strings{"a", "b"}));
  QWidget host;
  EXPECT_EQ(build_plugin_tab_header_cells({"URL", "Words"}, ui::UiPalette{}, &host).size(), 2u);
  const auto cells = build_plugin_tab_row_cells({"https://x"}, 2, ui::UiPalette{}, &host);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(static_cast<QLabel*>(cells[1])->text(), QString());
  EXPECT_GE(cells[0]->minimumWidth(), 80);
}

TEST(StatTiles, TilesButTheLastAreSeparated) {
  QWidget host;
  const auto one = compare::build_stat_tiles({{"New URLs", "12", std::nullopt}}, ui::UiPalette{}, &host);
  ASSERT_EQ(one.size(), 1u);
  EXPECT_FALSE(one[0]->styleSheet().contains("border-right"));
  const auto two = compare::build_stat_tiles({{"New URLs", "12", std::nullopt}, {"Removed URLs", "3", QColor(Qt::red)}},
                                             ui::UiPalette{}, &host);
  EXPECT_TRUE(two[0]->styleSheet().contains("border-right"));
  EXPECT_FALSE(two[1]->styleSheet().contains("border-right"));
}

}  // namespace
}  // namespace quarnel::app::plugins
