/*
 * Checks the tests tab's computations on small runs and scenarios built by hand. The two builders
 * below fill only the fields these computations read and leave the rest at their defaults. Some
 * tests call a function several times on the same run or state, so the order of their steps
 * matters.
 */
#include "app/screens/ai_pages/tests_view.h"

#include <gtest/gtest.h>

#include <cmath>

namespace quarnel::app::ai_pages {
namespace {

// All reasons go into one product, which is enough because grounded_share adds up the reasons over
// the products. With zero reasons the ranking stays empty and the grounded value has no weight.
store::RunAnswer answer(std::string scenario_id, store::Outcome outcome, double grounded = 0, std::size_t reasons = 0,
                        std::vector<std::string> missing = {}) {
  store::RunAnswer a;
  a.scenario_id = std::move(scenario_id);
  a.scored.outcome = outcome;
  a.scored.grounded = grounded;
  if (reasons > 0) {
    core::Recommendation product;
    product.url = "https://shop.example/p";
    // Only the number of reasons is read, so default ones will do.
    product.reasons.resize(reasons);
    a.answer.ranking.push_back(product);
  }
  a.answer.missing = std::move(missing);
  return a;
}

store::Scenario scenario(std::string id, std::string name) {
  store::Scenario s;
  s.id = std::move(id);
  s.name = std::move(name);
  return s;
}

TEST(RunLabels, NameTheRunAndItsUtcDay) {
  store::TestRun run;
  run.label = "Baseline";
  // 2026-11-15 23:30 UTC
  run.started_at = store::DateTime(std::chrono::seconds(1794785400));
  // Half an hour before midnight UTC, a conversion to a local time zone east of UTC would already
  // show 11/16.
  EXPECT_EQ(run_choice_label(run), "Baseline  \u00b7  11/15/2026");
  run.started_at.reset();
  EXPECT_EQ(run_choice_label(run), "Baseline  \u00b7  ");
}

TEST(GroundedShare, WeighsEachAnswerByItsReasons) {
  store::TestRun run;
  // A run without answers has no reasons, and the early return avoids dividing zero by zero.
  EXPECT_EQ(grounded_share(run), 0u);
  // 0.5 * 2 + 1.0 * 1 gives 2 grounded reasons of 3, or 67 percent; a plain mean of the two shares
  // would give 75.
  run.answers = {answer("a", store::Outcome::passed, 0.5, 2), answer("b", store::Outcome::passed, 1.0, 1)};
  EXPECT_EQ(grounded_share(run), 67u);  // two of three reasons
  run.answers = {answer("a", store::Outcome::failed, 1.0, 0)};
  EXPECT_EQ(grounded_share(run), 0u) << "an answer without reasons weighs nothing";
  // 0.125 is exact in binary, so 12.5 is a true half and must go up to 13; rounding halves to even
  // would give 12.
  for (const auto& [value, percent] : {std::pair<double, std::uint64_t>{0.125, 13}, {0.5, 50}, {1.0, 100}, {std::nan(""), 0}}) {
    EXPECT_EQ(grounded_percent(value), percent) << value;
  }
}

TEST(ScenarioRows, SearchNamesOnlyAndPairTheShownRunsFirstAnswer) {
  const std::vector<store::Scenario> scenarios = {scenario("s1", "Trail running on wet paths"),
                                                  scenario("s2", "Winter jacket")};
  store::TestRun run;
  // The two answers for s1 differ in outcome, so the check below can tell which one was taken.
  run.answers = {answer("s1", store::Outcome::partial), answer("s1", store::Outcome::passed)};
  const auto rows = build_scenario_rows(scenarios, "trail", 0, {run});
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_TRUE(rows[0].answer);
  EXPECT_EQ(rows[0].answer->scored.outcome, store::Outcome::partial) << "the first answer of the run";
  const auto all = build_scenario_rows(scenarios, "", std::nullopt, {run});
  ASSERT_EQ(all.size(), 2u);
  EXPECT_FALSE(all[0].answer) << "no shown run, no answers";
}

TEST(ScenarioRows, ASearchThatHidesTheSelectionMovesItToTheFirstMatch) {
  AiPagesState state;
  state.scenarios = {scenario("s1", "Trail running"), scenario("s2", "Winter jacket"), scenario("s3", "Trail shoes")};
  state.selected_scenario = "s2";
  // The search needs both trimming and lower-casing to match. It leaves s1 and s3, so the
  // selection moves from the hidden s2 to s1.
  ScenarioRowsRefresh rows = refresh_scenario_rows(state, "  TRAIL ");
  EXPECT_EQ(rows.rows.size(), 2u);
  EXPECT_EQ(state.selected_scenario, "s1");
  EXPECT_EQ(rows.selected_row, 0u);
  // Works on the state left by the call before, where s1 is now selected and is found again at row
  // 0.
  rows = refresh_scenario_rows(state, "");
  EXPECT_EQ(state.selected_scenario, "s1") << "clearing the search keeps the selection";
  EXPECT_EQ(rows.selected_row, 0u);
  state.selected_scenario = "gone";
  rows = refresh_scenario_rows(state, "   ");
  EXPECT_EQ(rows.selected_row, std::nullopt) << "spaces are no search: the table keeps its own";
  EXPECT_EQ(state.selected_scenario, "gone");
  // The selection is still the unknown id here; a search without matches clears it.
  rows = refresh_scenario_rows(state, "nothing");
  EXPECT_TRUE(rows.rows.empty());
  EXPECT_EQ(state.selected_scenario, std::nullopt);
}

TEST(CompareRows, GiveEachAnsweredScenarioItsVerdict) {
  using O = store::Outcome;
  // One scenario for each verdict, and one that neither run answers.
  const std::vector<store::Scenario> scenarios = {scenario("up", "Up"),     scenario("down", "Down"),
                                                  scenario("same", "Same"), scenario("new", "New"),
                                                  scenario("gone", "Gone"), scenario("none", "None")};
  store::TestRun before, after;
  before.answers = {answer("up", O::partial), answer("down", O::passed), answer("same", O::failed),
                    answer("gone", O::failed), answer("deleted", O::passed)};
  after.answers = {answer("up", O::passed), answer("down", O::failed), answer("same", O::failed),
                   answer("new", O::passed)};
  const auto rows = compare_rows(scenarios, {before, after}, 0, 1);
  ASSERT_EQ(rows.size(), 5u) << "no row for a scenario neither run answered, nor for a deleted one";
  // Rows follow the order of the scenarios, not of the answers. Up goes from rank 1 to 2 and Down
  // from 2 to 0.
  EXPECT_EQ(rows[0], (CompareRow{"Up", O::partial, O::passed, Verdict::improved}));
  EXPECT_EQ(rows[1], (CompareRow{"Down", O::passed, O::failed, Verdict::worse}));
  EXPECT_EQ(rows[2], (CompareRow{"Same", O::failed, O::failed, Verdict::unchanged}));
  EXPECT_EQ(rows[3], (CompareRow{"New", std::nullopt, O::passed, Verdict::new_scenario}));
  EXPECT_EQ(rows[4], (CompareRow{"Gone", O::failed, std::nullopt, Verdict::dropped}));
  // Positions beyond the list read the last run; one run compares nothing.
  for (const CompareRow& row : compare_rows(scenarios, {before, after}, 5, 9)) {
    // Positions 5 and 9 both become 1, so the later run is compared with itself and no verdict may
    // differ from unchanged.
    if (row.before && row.after) {
      EXPECT_EQ(row.verdict, Verdict::unchanged) << row.name;
    }
  }
  EXPECT_TRUE(compare_rows(scenarios, {before}, 0, 1).empty());
}

TEST(MissingInformation, CountsTrimmedTextsExactlyOverEveryRun) {
  store::TestRun first, second;
  first.answers = {answer("a", store::Outcome::partial, 0, 0, {"Weight in grams", "Waterproof rating"})};
  // The padded text joins the one from the first run and brings it to 2, while the lower-case
  // spelling stays an entry of its own. The three spaces are trimmed to the empty text.
  second.answers = {answer("a", store::Outcome::partial, 0, 0, {" Weight in grams ", "weight in grams", "   "}),
                    answer("b", store::Outcome::failed, 0, 0, {"Colour", "price", "price"})};
  const auto entries = collect_missing_information({first, second});
  // Equal counts are ordered by bytes, where capitals come before small letters: "Weight in grams"
  // precedes "price" at 2, and "Waterproof rating" precedes "weight in grams" at 1. The empty text
  // sorts first among the single ones.
  const std::vector<TallyEntry> expected = {{"Weight in grams", 2}, {"price", 2},           {"", 1},
                                            {"Colour", 1},          {"Waterproof rating", 1}, {"weight in grams", 1}};
  EXPECT_EQ(entries, expected);
  EXPECT_TRUE(collect_missing_information({}).empty());
}

}  // namespace
}  // namespace quarnel::app::ai_pages
