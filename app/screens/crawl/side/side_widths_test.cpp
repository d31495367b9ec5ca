/*
 * Runs the width model on plain numbers, writing the table's width straight through
 * available_width in place of a layout. The table-driven tests build a fresh SideWidths for each
 * case, because stored widths would carry over into the next result. The other two tests keep one
 * object on purpose and check what an earlier step leaves behind.
 */
#include "app/screens/crawl/side/side_widths.h"

#include <gtest/gtest.h>

namespace quarnel::app::screens {
namespace {

// Three columns of 100, 200 and 300 px by default.
const std::vector<std::pair<SideColumn, float>> kShown = {{{0, 0}, 100}, {{1, 0}, 200}, {{2, 0}, 300}};
// Must list the same columns in the same order as kShown, since reported widths are matched to
// columns by position.
const std::vector<SideColumn> kColumns = {{0, 0}, {1, 0}, {2, 0}};

TEST(SideWidths, TheLastColumnFillsWhatTheOthersLeave) {
  struct Case {
    float table;
    float last_width;
    bool stretched;
  };
  const Case cases[] = {
      {0, 300, false},      // no layout yet
      {-5, 300, false},
      {500, 300, false},    // narrower than the columns: the last keeps its own width
      {601, 300, false},    // 601 - 300 - 1 = 300: nothing to fill
      {601.4f, 300.4f, false},  // less than half a pixel more: not stretching, but as wide
      {602, 301, true},
      {1400, 1099, true},   // the maximum is the stretch width, not 900
  };
  for (const Case& c : cases) {
    SideWidths widths;
    *widths.available_width = c.table;
    const std::vector<ColumnDef> defs = widths.column_definitions(kShown);
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_FLOAT_EQ(defs[2].width, c.last_width) << c.table;
    EXPECT_EQ(defs[2].resizable, !c.stretched) << c.table;
    // The maximum follows the stretch in both directions: a table of 602 px gives 301, well below
    // 900.
    EXPECT_FLOAT_EQ(defs[2].max, c.stretched ? c.last_width : kMaxColumnWidth) << c.table;
    EXPECT_EQ(widths.stretched_width.has_value(), c.stretched) << c.table;
    EXPECT_TRUE(defs[0].resizable && defs[1].resizable);
    EXPECT_FLOAT_EQ(defs[0].max, kMaxColumnWidth);
  }
}

TEST(SideWidths, TheMinimumIsTheHeaderOrElse48) {
  SideWidths widths;
  EXPECT_FLOAT_EQ(header_width_of(20.2f), 58.0f) << "label, padding, border, sort arrow, rounded up";
  EXPECT_TRUE(widths.store_header_width({1, 0}, 240));
  EXPECT_FALSE(widths.store_header_width({1, 0}, 240.4f)) << "half a pixel is no change";
  const std::vector<ColumnDef> defs = widths.column_definitions(kShown);
  EXPECT_FLOAT_EQ(defs[0].min, kMinColumnWidth);
  EXPECT_FLOAT_EQ(defs[1].min, 240);
  EXPECT_FLOAT_EQ(defs[1].width, 240) << "never narrower than its header";
}

TEST(SideWidths, ADragStopsAtTheMinimumAndAt900) {
  struct Case {
    std::size_t section;
    float dragged;
    float stored;
  };
  // The table width stays 0 here, so the last column is not stretched and 1200 stops at the
  // ordinary maximum. Column 1 stops at its measured header of 120 instead of 48.
  const Case cases[] = {
      {0, 2000, 900}, {0, 10, kMinColumnWidth}, {1, 10, 120}, {0, 350, 350}, {2, 1200, 900},
  };
  for (const Case& c : cases) {
    SideWidths widths;
    widths.store_header_width({1, 0}, 120);
    std::vector<float> sizes = {100, 200, 300};
    sizes[c.section] = c.dragged;
    widths.store_drag(kShown, sizes, c.section);
    // A default of 0 keeps the expected width from coming out of the defaults.
    EXPECT_FLOAT_EQ(widths.column_width(kColumns[c.section], 0), c.stored) << c.section << " to " << c.dragged;
  }
}

TEST(SideWidths, AStretchedLastColumnKeepsNoWidthTheFillGaveIt) {
  SideWidths widths;
  *widths.available_width = 1400;
  // This call also records the stretch of 1099, without which the 1098.7 reported next would be
  // stored as the user's width.
  ASSERT_FLOAT_EQ(widths.column_definitions(kShown)[2].width, 1099);
  widths.store_column_widths(kColumns, {100, 200, 1098.7f});
  EXPECT_EQ(widths.widths.count({2, 0}), 0u) << "a report within half a pixel of the fill";
  EXPECT_FLOAT_EQ(widths.widths.at({0, 0}), 100);

  *widths.available_width = 500;
  // At 500 px the fill is 500 - 300 - 1 = 199, less than the column's own 300, so this call clears
  // the recorded stretch.
  widths.column_definitions(kShown);
  widths.store_column_widths(kColumns, {100, 200, 340});
  EXPECT_FLOAT_EQ(widths.widths.at({2, 0}), 340) << "not stretched: remembered";
  EXPECT_FLOAT_EQ(widths.column_definitions(kShown)[2].width, 340);
}

}  // namespace
}  // namespace quarnel::app::screens
