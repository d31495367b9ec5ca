#include "app/backend/tab_export_columns.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "export/tab_table.h"

namespace quarnel::app {
namespace {

bool engine_shows_cut(core::Tab tab) {
  const auto columns = exporting::default_tab_columns(tab);
  return std::any_of(columns.begin(), columns.end(), [](const exporting::Column& c) { return c.id == "page_cut"; });
}

// The window's tab exports mark a cut page wherever the engine's do, so an
// empty title, viewport or link count is never read as the page's own. The
// window's Security export shows headers and cookies only, none of the body.
TEST(TabExportColumns, EndWithTheCutColumnWhereTheEnginesTabShowsIt) {
  for (std::uint8_t n = 0; n <= static_cast<std::uint8_t>(core::Tab::logs); ++n) {
    const auto tab = static_cast<core::Tab>(n);
    SCOPED_TRACE(std::string(core::tab_key(tab)));
    const std::vector<std::string> titles = export_column_titles(tab_export_columns(tab));
    ASSERT_FALSE(titles.empty());
    const bool cut = titles.back() == "Cut at Size Limit";
    EXPECT_EQ(cut, tab != core::Tab::security && engine_shows_cut(tab));
    EXPECT_EQ(std::count(titles.begin(), titles.end(), "Cut at Size Limit"), cut ? 1 : 0);
  }
}

}  // namespace
}  // namespace quarnel::app
