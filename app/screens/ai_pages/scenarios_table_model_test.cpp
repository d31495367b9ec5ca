/*
 * Checks how the table's column widths react to the panel width, to reported widths and to drags.
 * The tests ask the model for its definitions at a given panel width, and two of them store widths
 * in between and ask again.
 */
#include "app/screens/ai_pages/scenarios_table_model.h"

#include <gtest/gtest.h>

#include <QFont>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::ai_pages {
namespace {

class ScenarioWidths : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
  // Columns 0 to 3 at their defaults: 340 + 110 + 150 + 110 = 710 px.
  ScenariosTableModel model_;
  const QFont font_;
};

TEST_F(ScenarioWidths, TheProposedProductColumnFillsAWidePanelAndKeepsItsOwnWidthInANarrowOne) {
  struct Case {
    float panel;
    float product;
    bool resizable;
  };
  // The product column gets the rest, panel - 710 - 1, only when that exceeds its own 340: 1051
  // leaves exactly 340 and keeps it resizable, 1052 leaves 341 and stretches it.
  const Case cases[] = {
      {1400, 689, false},  // 1400 - 710 - 1
      {1051, 340, true},   // exactly its own width
      {1052, 341, false},
      {700, 340, true},
      {0, 340, true},      // before the first layout
  };
  for (const Case& c : cases) {
    const std::vector<screens::ColumnDef> defs = model_.column_definitions(font_, c.panel);
    ASSERT_EQ(defs.size(), kScenarioColumns);
    EXPECT_FLOAT_EQ(defs[4].width, c.product) << c.panel;
    EXPECT_EQ(defs[4].resizable, c.resizable) << c.panel;
    // A stretched column is pinned by a maximum equal to its width.
    EXPECT_FLOAT_EQ(defs[4].max, c.resizable ? 900 : c.product) << c.panel;
    EXPECT_FLOAT_EQ(defs[0].width, 340);
    EXPECT_FLOAT_EQ(defs[2].width, 150);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_TRUE(defs[i].resizable) << i;
  }
}

TEST_F(ScenarioWidths, AWidthIsRememberedExceptTheFillOfAStretchingLastColumn) {
  // This request also sets the available width to 1400, the panel at which the 688.7 is then
  // reported.
  ASSERT_FLOAT_EQ(model_.column_definitions(font_, 1400)[4].width, 689);
  model_.store_widths({360, 110, 150, 110, 688.7f});
  EXPECT_FLOAT_EQ(model_.column_definitions(font_, 700)[4].width, 340) << "688.7 was the fill, not the user's";
  EXPECT_FLOAT_EQ(model_.column_definitions(font_, 700)[0].width, 360);

  // The last request was for 700, where the column does not stretch, so 420 counts as the user's
  // width.
  model_.store_widths({360, 110, 150, 110, 420});
  const std::vector<screens::ColumnDef> narrow = model_.column_definitions(font_, 700);
  EXPECT_FLOAT_EQ(narrow[4].width, 420);
  EXPECT_TRUE(narrow[4].resizable);
  EXPECT_FLOAT_EQ(model_.column_definitions(font_, 1400)[4].width, 1400 - 730 - 1) << "a wide panel still fills";
}

TEST_F(ScenarioWidths, ADragStopsAtTheHeaderAndAt900) {
  const std::vector<screens::ColumnDef> before = model_.column_definitions(font_, 700);
  model_.store_drag({2000, 110, 150, 110, 340}, 0);
  EXPECT_FLOAT_EQ(model_.column_definitions(font_, 700)[0].width, 900);
  // 900 + 110 + 150 + 110 is 1270, which leaves 729 of the 2000.
  EXPECT_FLOAT_EQ(model_.column_definitions(font_, 2000)[4].width, 2000 - (900 + 110 + 150 + 110) - 1)
      << "the fill counts the width the drag stopped at";
  model_.store_drag({900, 5, 150, 110, 340}, 1);
  const std::vector<screens::ColumnDef> after = model_.column_definitions(font_, 700);
  EXPECT_FLOAT_EQ(after[1].width, before[1].min);
  EXPECT_GT(after[1].min, screens::kMinColumnWidth) << "the measured header is the minimum";
  model_.store_drag({900, 110, 150, 110, 1500}, 4);
  EXPECT_FLOAT_EQ(model_.column_definitions(font_, 700)[4].width, 900);
}

}  // namespace
}  // namespace quarnel::app::ai_pages
