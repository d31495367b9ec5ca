/*
 * Checks how the model's widths behave as the table's width and its set of columns change. Each
 * test starts from one plain row, which gives seven columns with Feeds last at section 6, then
 * reads the definitions built for a given table width. Header widths are measured with the default
 * font.
 */
#include "app/screens/ai_pages/cards_table_model.h"

#include <gtest/gtest.h>

#include <QFont>
#include <algorithm>
#include <numeric>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::ai_pages {
namespace {

class CardWidths : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    // A first page without proposals, priorities or bot hits: URL to Not found, then Feeds.
    model_.reset({core::CardRow{}}, store::CardQuery{}, 1);
  }
  static float total(const std::vector<screens::ColumnDef>& defs) {
    return std::accumulate(defs.begin(), defs.end(), 0.0f,
                           [](float sum, const screens::ColumnDef& d) { return sum + d.width; });
  }
  // The fetcher is empty, as these tests never ask for pages.
  CardsTableModel model_{{}};
  const QFont font_;
};

TEST_F(CardWidths, FeedsFillsAWideTableAndCannotBeDraggedThen) {
  // At their defaults the first six columns take 320 + 90 + 200 + 130 + 130 + 100 = 970, which
  // leaves Feeds far more than its usual 200.
  const std::vector<screens::ColumnDef> wide = model_.column_definitions(font_, 2000);
  ASSERT_EQ(wide.size(), 7u);
  EXPECT_FLOAT_EQ(total(wide), 1999) << "the columns end one pixel short of the table";
  EXPECT_FALSE(wide.back().resizable);
  EXPECT_FLOAT_EQ(wide.back().max, wide.back().width);
  EXPECT_FLOAT_EQ(wide[0].width, 320) << "the others keep their widths";

  // At 600 nothing is left to fill, so Feeds returns to its default width and normal limits.
  const std::vector<screens::ColumnDef> narrow = model_.column_definitions(font_, 600);
  EXPECT_FLOAT_EQ(narrow.back().width, 200);
  EXPECT_TRUE(narrow.back().resizable);
  EXPECT_FLOAT_EQ(narrow.back().max, 900);
}

TEST_F(CardWidths, AReportWithinHalfAPixelOfTheFillIsNotKept) {
  std::vector<screens::ColumnDef> wide = model_.column_definitions(font_, 2000);
  std::vector<float> reported;
  for (const auto& d : wide) reported.push_back(d.width);
  // Differs from the filled width by less than half a pixel, so it counts as the fill itself and
  // not as a choice of the user. If it were kept, the narrow table would not return to 200.
  reported.back() -= 0.3f;
  model_.store_widths(reported);
  EXPECT_FLOAT_EQ(model_.column_definitions(font_, 600).back().width, 200);
}

TEST_F(CardWidths, AWidthBelongsToItsColumnKindAcrossColumnSets) {
  model_.column_definitions(font_, 600);
  std::vector<float> sizes;
  for (const auto& d : model_.column_definitions(font_, 600)) sizes.push_back(d.width);
  sizes[6] = 260;  // Feeds
  model_.store_drag(sizes, 6);
  core::CardRow with_proposals;
  with_proposals.proposals = 2;
  // Proposals now takes section 6 and moves Feeds to 7. The dragged 260 must move with Feeds and
  // not stay with the section number.
  model_.reset({with_proposals}, store::CardQuery{}, 1);
  ASSERT_EQ(model_.column_at(7), CardColumn::feeds);
  const std::vector<screens::ColumnDef> defs = model_.column_definitions(font_, 600);
  EXPECT_FLOAT_EQ(defs[7].width, 260);
  EXPECT_FLOAT_EQ(defs[6].width, std::max(100.0f, defs[6].min)) << "Proposals at its default, or its header";
}

}  // namespace
}  // namespace quarnel::app::ai_pages
