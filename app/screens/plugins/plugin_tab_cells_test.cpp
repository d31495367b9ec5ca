/*
 * Checks that header and row cells agree in number for short and long rows, first on the plain
 * texts and then on the built cells. The stat tiles of the compare screen are tested here too,
 * through their style sheets.
 */
#include "app/screens/plugins/plugin_tab_cells.h"

#include <gtest/gtest.h>

#include "app/screens/compare/stat_tiles.h"
#include "app/screens/plugins/plugin_tab_view.h"

namespace quarnel::app::plugins {
namespace {

TEST(PluginTabCells, EveryRowHasOneCellPerHeaderColumn) {
  using Strings = std::vector<std::string>;
  EXPECT_EQ(screens::plugin_row_cell_texts({"a"}, 3), (Strings{"a", "", ""}));
  EXPECT_EQ(screens::plugin_row_cell_texts({"a", "b", "c", "d"}, 2), (Strings{"a", "b"}));
  const auto headers = build_plugin_tab_header_cells({"URL", "Words"});
  ASSERT_EQ(headers.size(), 2u);
  EXPECT_EQ(headers[1].heading, QStringLiteral("Words"));
  // Only a lower bound is checked, so a wider minimum would pass as well.
  EXPECT_GE(headers[0].min_width, 80);
  const auto cells = build_plugin_tab_row_cells({"https://x"}, 2);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[0].text, QStringLiteral("https://x"));
  // The one-value row is padded to two columns, and the added cell carries an empty text.
  EXPECT_EQ(cells[1].text, QString());
  EXPECT_EQ(build_plugin_tab_row_cells({"a", "b", "c"}, 2).size(), 2u);
}

// A single tile is also the last one, so it has no border. With two, the first gets it and the
// second does not, which shows that the position decides and not the content.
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
