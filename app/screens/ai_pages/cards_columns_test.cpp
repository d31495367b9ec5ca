/*
 * Checks the pure column rules: which columns a first page brings up, the text and tone of cells,
 * the sort cycle, and fitted widths. It also covers the cells of the scenarios table. Expected
 * texts are English, so the fixture loads the translations and sets the locale before each test.
 */
#include "app/screens/ai_pages/cards_columns.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/ai_pages/scenarios_table_model.h"

namespace quarnel::app::ai_pages {
namespace {

using C = CardColumn;

class CardsColumns : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

TEST_F(CardsColumns, OptionalColumnsFollowTheFirstPage) {
  EXPECT_EQ(shown_card_columns({}),
            (std::vector<C>{C::url, C::type, C::title, C::missing_openai, C::missing_merchant, C::not_found, C::feeds}));
  core::CardRow busy;
  busy.proposals = 1;
  busy.priority = 2.5;
  busy.bot_hits = 3;
  // One row with data is enough, even behind a row without any.
  EXPECT_EQ(shown_card_columns({core::CardRow{}, busy}),
            (std::vector<C>{C::url, C::type, C::title, C::missing_openai, C::missing_merchant, C::not_found,
                            C::proposals, C::feeds, C::priority, C::bots}));
}

TEST_F(CardsColumns, CellsShowCountsPlainAndPagesWithoutFeedFigures) {
  core::CardRow page;
  // Seven digits show that counts get no grouping marks.
  page.not_found = 1234567;
  EXPECT_EQ(card_cell(page, C::missing_openai), (CellText{"\u2014", CellTone::muted}));
  EXPECT_EQ(card_cell(page, C::feeds), (CellText{"\u2014", CellTone::muted}));
  EXPECT_EQ(card_cell(page, C::not_found), (CellText{"1234567", CellTone::danger, true}));
  EXPECT_EQ(card_cell(page, C::proposals), (CellText{"0", CellTone::muted, true}));
  EXPECT_EQ(card_cell(page, C::title).text, "No title");
  EXPECT_EQ(card_cell(page, C::priority).text, "");
  // A product with the default counts, so the cells below change only through the fields set here.
  core::CardRow product;
  product.kind = core::CardKind::product;
  product.missing_merchant = 2;
  product.ready_openai = true;
  EXPECT_EQ(card_cell(product, C::missing_merchant), (CellText{"2", CellTone::warning, true}));
  EXPECT_EQ(card_cell(product, C::feeds), (CellText{"OpenAI", CellTone::success}));
  product.ready_merchant = true;
  EXPECT_EQ(card_cell(product, C::feeds).text, "OpenAI, Merchant Center");
  product.ready_openai = product.ready_merchant = false;
  EXPECT_EQ(card_cell(product, C::feeds), (CellText{"Not feed-ready", CellTone::muted}));
  // The first entry is spelled as a pair because the element type of the list is deduced from it.
  // 1e20 would switch to an exponent in many number formats.
  for (const auto& [value, text] : {std::pair{3.0, "3"}, {0.25, "0.25"}, {2.5, "2.5"}, {1e20, "100000000000000000000"}}) {
    EXPECT_EQ(priority_text(value), text);
  }
  // The locale is shared state outside the fixture, so the test puts the earlier one back.
  const std::string previous = current_locale();
  ASSERT_TRUE(set_current_locale("de"));
  EXPECT_EQ(priority_text(2.5), "2,5");
  set_current_locale(previous);
}

TEST_F(CardsColumns, AHeaderStepsThroughAscendingDescendingAndTheDefault) {
  using S = store::CardSort;
  // Each result is fed into the next call, as repeated clicks on one header would do.
  auto step = next_card_sort(S::kind, false, S::url);
  EXPECT_EQ(step, (std::pair{S::url, false}));
  step = next_card_sort(step.first, step.second, S::url);
  EXPECT_EQ(step, (std::pair{S::url, true}));
  step = next_card_sort(step.first, step.second, S::url);
  EXPECT_EQ(step, (std::pair{S::kind, false}));
  // The default is itself kind ascending, so the step that clears the sort lands on the same
  // column and its header only switches direction.
  EXPECT_EQ(next_card_sort(S::kind, false, S::kind), (std::pair{S::kind, true})) << "Type alternates";
  EXPECT_FALSE(card_column_info(C::proposals).sort);
  EXPECT_FALSE(card_column_info(C::feeds).sort);
  EXPECT_EQ(card_sort_tooltip("URL", false, false), "Sort by URL");
  EXPECT_EQ(card_sort_tooltip("URL", true, true), "URL, sorted descending. Activate to clear the sort.");
}

TEST_F(CardsColumns, AFittedWidthCoversTheHeaderAndEveryCell) {
  EXPECT_EQ(fitted_width(10, {}), 48) << "never below 48";
  // 100.5 + 19 is 119.5, rounded up to 120.
  EXPECT_EQ(fitted_width(58, {100.5f}), 120);
  // 5000 + 19 is cut to the upper bound.
  EXPECT_EQ(fitted_width(58, {5000}), 900);
  // 100 + 19 + 20 is 139; the last 20 is the extra passed in.
  EXPECT_EQ(fitted_width(58, {100}, 20), 139) << "the outcome column's icon";
}

TEST_F(CardsColumns, ScenarioCellsShowTheShownRunsAnswer) {
  ScenarioRow row;
  row.scenario.name = "Trail";
  // State comes from the draft flag and outcome from the answer, so a row can be a draft and not
  // run at once.
  row.scenario.draft = true;
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::state), (ScenarioCell{"Draft", CellTone::muted}));
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::outcome), (ScenarioCell{"Not run", CellTone::muted}));
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::grounded).text, "");
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::product).text, "No product");
  row.scenario.draft = false;
  // The row now has an answer but no ranked product, which must read the same as having no answer
  // in the product column.
  row.answer = store::RunAnswer{};
  row.answer->scored.outcome = store::Outcome::partial;
  // 0.125 is exact in binary, so this is a true tie at 12.5%, and it rounds up to 13%.
  row.answer->scored.grounded = 0.125;
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::state), (ScenarioCell{"Active", CellTone::info}));
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::outcome),
            (ScenarioCell{"Partial", CellTone::warning, "icons/circle-alert.svg"}));
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::grounded).text, "13%");
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::product).text, "No product") << "an empty ranking";
  row.answer->answer.ranking.push_back({"https://shop.example/aria", {}});
  EXPECT_EQ(scenario_cell(row, ScenarioColumn::product).text, "https://shop.example/aria");
}

}  // namespace
}  // namespace quarnel::app::ai_pages
