/*
 * Drives the view state rules directly, without a window. Most tests fill an AiPagesState, pass it
 * through the begin and apply functions with answers built by hand, and read the fields back; the
 * count test alone asks a demo backend. The `answer` helper takes its query from the state at the
 * moment of the call, so a test that wants a changed query alters the filter or the search text
 * first. Tests that make several loads on one state depend on the order of their steps, because
 * each load compares itself with the one before.
 */
#include "app/screens/ai_pages/ai_pages_state.h"

#include <gtest/gtest.h>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_clock.h"

namespace quarnel::app::ai_pages {
namespace {

// Only the URL is filled, since the selection rules look at nothing else in a row.
core::CardRow card(std::string url) {
  core::CardRow row;
  row.url = std::move(url);
  return row;
}

// The total is given apart from the URLs, so a test can play a first page that is shorter than the
// matches, such as two rows of 500.
CardListAnswer answer(const AiPagesState& state, std::uint64_t generation, std::vector<std::string> urls,
                      std::uint64_t total) {
  CardListAnswer a;
  a.generation = generation;
  a.query = card_list_query(state);
  store::CardPage page;
  for (auto& url : urls) page.rows.push_back(card(std::move(url)));
  page.total = total;
  page.without_html = 4;
  a.list = std::move(page);
  a.counts = {total, 1, 2, 3, 4, 5};
  return a;
}

TEST(AiPagesSections, CycleOverTheShownFiltersAndTheThreeTestViews) {
  // Each entry holds a start, its successor and its predecessor. The last one shows that 6 moves
  // just as 0 does, to 1 and to 5.
  const struct {
    std::uint8_t from;
    std::uint8_t next;
    std::uint8_t previous;
  } filters[] = {{0, 1, 5}, {1, 2, 0}, {4, 5, 3}, {5, 0, 4}, {6, 1, 5}};
  for (const auto& c : filters) {
    AiPagesState state;
    state.card_filter = c.from;
    EXPECT_TRUE(next_section(state).cards);
    EXPECT_EQ(state.card_filter, c.next) << int(c.from);
    // Set back to the start, because next_section has already moved the filter on.
    state.card_filter = c.from;
    EXPECT_TRUE(previous_section(state).cards);
    EXPECT_EQ(state.card_filter, c.previous) << int(c.from);
  }
  AiPagesState tests;
  tests.tab = 1;
  // Three steps forward end on view 0 again, which is where the backward round has to start.
  const std::uint8_t forward[] = {1, 2, 0};
  for (const std::uint8_t view : forward) {
    EXPECT_FALSE(next_section(tests).cards);
    EXPECT_EQ(tests.tests_view, view);
  }
  const std::uint8_t backward[] = {2, 1, 0};
  for (const std::uint8_t view : backward) {
    previous_section(tests);
    EXPECT_EQ(tests.tests_view, view);
  }
}

TEST(AiPagesSections, ChoosingClampsAndOnlyTheTestsTabLoadsOnItsOwn) {
  AiPagesState state;
  // 9 is cut to 5, the last shown filter.
  EXPECT_TRUE(select_section(state, 9).cards);
  EXPECT_EQ(state.card_filter, 5);
  // Any index other than 0 means the tests tab.
  const Reload tests = select_tab(state, 3);
  EXPECT_EQ(state.tab, 1);
  EXPECT_TRUE(tests.tests);
  // The same 9 is now cut to 2, the last test view, and asks for no load because the views share
  // data already read.
  EXPECT_FALSE(select_section(state, 9).cards);
  EXPECT_EQ(state.tests_view, 2);
  EXPECT_EQ(state.card_filter, 5) << "the cards tab keeps its filter";
  const Reload cards = select_tab(state, 0);
  // Going back to the cards asks for nothing; the list already held is shown.
  EXPECT_FALSE(cards.cards || cards.tests);
  EXPECT_EQ(chosen_filter_tab(state), 5u);
  state.card_filter = 6;
  EXPECT_EQ(chosen_filter_tab(state), 0u);
}

TEST(AiPagesCardList, DropsTheAnswerOfAnOverTakenLoad) {
  AiPagesState state;
  const std::uint64_t first = begin_card_list_load(state);
  state.search_text = "jacket";
  const std::uint64_t second = begin_card_list_load(state);
  const CardListApplied newest = apply_card_list(state, answer(state, second, {"b"}, 1));
  EXPECT_TRUE(newest.applied);
  // Both answers carry the "jacket" query, as the state held it when they were built, so only the
  // generation, 1 against 2, tells them apart.
  const CardListApplied late = apply_card_list(state, answer(state, first, {"a", "x"}, 2));
  EXPECT_FALSE(late.applied);
  EXPECT_EQ(state.selected_card, "b");
  EXPECT_EQ(state.matching_total, 1u);
  EXPECT_FALSE(state.cards_loading);
  EXPECT_EQ(state.without_html, 4u);
}

TEST(AiPagesCardList, KeepsOrRepairsTheSelectedCard) {
  // A changed query moves the selection to the first card, even when the old one is still listed.
  AiPagesState state;
  // The first load finds no earlier query and selects "a", so "b" is then put in by hand.
  apply_card_list(state, answer(state, begin_card_list_load(state), {"a", "b"}, 2));
  state.selected_card = "b";
  // The filter is part of the list key, which makes the next answer one for a changed query.
  state.card_filter = 1;
  CardListApplied moved = apply_card_list(state, answer(state, begin_card_list_load(state), {"a", "b"}, 2));
  EXPECT_EQ(state.selected_card, "a");
  EXPECT_TRUE(moved.reset_view);
  EXPECT_TRUE(moved.load_detail);

  // The same query keeps a listed selection, and one not delivered while more cards match.
  state.selected_card = "b";
  // An empty card is enough to count as a detail on show, so no new load of it is asked for.
  state.card_detail = core::Card{};
  CardListApplied kept = apply_card_list(state, answer(state, begin_card_list_load(state), {"a", "b"}, 2));
  EXPECT_EQ(state.selected_card, "b");
  EXPECT_FALSE(kept.reset_view);
  EXPECT_FALSE(kept.load_detail) << "its detail is already shown";
  // "z" is in neither row, but 2 rows of 500 do not prove that it is gone.
  state.selected_card = "z";
  apply_card_list(state, answer(state, begin_card_list_load(state), {"a", "b"}, 500));
  EXPECT_EQ(state.selected_card, "z");

  // Every match delivered and the selection not among them: the first card.
  apply_card_list(state, answer(state, begin_card_list_load(state), {"a", "b"}, 2));
  EXPECT_EQ(state.selected_card, "a");
  EXPECT_FALSE(state.card_detail.has_value());

  // Nothing matches: no selection, no detail.
  state.card_detail = core::Card{};
  apply_card_list(state, answer(state, begin_card_list_load(state), {}, 0));
  EXPECT_EQ(state.selected_card, std::nullopt);
  EXPECT_FALSE(state.card_detail.has_value());
}

TEST(AiPagesCardList, AFailedLoadShowsItsTextAndKeepsTheCounts) {
  AiPagesState state;
  // A good load first, so that there is a selection to lose and a without_html of 4 to keep.
  apply_card_list(state, answer(state, begin_card_list_load(state), {"a"}, 1));
  CardListAnswer failed;
  failed.generation = begin_card_list_load(state);
  failed.query = card_list_query(state);
  // Filled by hand to show that the counts are taken over even beside a failed list;
  // load_card_list itself leaves them at zero in that case.
  failed.counts = {7, 0, 0, 0, 0, 0};
  failed.list = core::fail(std::string("Storage: the crawl file is locked"));
  apply_card_list(state, std::move(failed));
  EXPECT_EQ(state.card_error, "Storage: the crawl file is locked");
  EXPECT_FALSE(state.cards_loaded);
  EXPECT_EQ(state.matching_total, 0u);
  EXPECT_EQ(state.filter_counts[0], 7u);
  EXPECT_EQ(state.without_html, 4u) << "a failure leaves the stored figure";
  // No rows and a total of 0 read as a complete list, so "a" is dropped.
  EXPECT_EQ(state.selected_card, std::nullopt);
}

TEST(AiPagesCardList, TheLoadAsksEachShownFilterForItsCount) {
  // A real query path is needed here, because the counts come from six further list calls and not
  // from the state.
  demo::DemoBackend backend(std::make_shared<demo::InstantDemoClock>());
  AiPagesState state;
  const CardListAnswer all = load_card_list(backend, card_list_query(state), 1);
  ASSERT_TRUE(all.list);
  EXPECT_EQ(all.list->total, 3u);
  EXPECT_EQ(all.list->rows.front().kind, core::CardKind::product) << "kind ascending puts products first";
  // The last five add up to 6 for 3 cards, so a card can fall under more than one filter.
  EXPECT_EQ(all.counts, (std::array<std::uint64_t, 6>{3, 2, 1, 1, 1, 1}));
  // The counts follow the search text; a search that finds nothing gives six zeros.
  state.search_text = "jacket";
  const CardListAnswer jacket = load_card_list(backend, card_list_query(state), 2);
  EXPECT_EQ(jacket.counts, (std::array<std::uint64_t, 6>{1, 1, 1, 1, 0, 1}));
  state.search_text = "no such card";
  EXPECT_EQ(load_card_list(backend, card_list_query(state), 3).counts, (std::array<std::uint64_t, 6>{}));
}

TEST(AiPagesCardDetail, OnlyTheCardStillSelectedIsShown) {
  AiPagesState state;
  EXPECT_EQ(begin_card_detail_load(state), std::nullopt);
  state.selected_card = "a";
  ASSERT_EQ(begin_card_detail_load(state), "a");
  // "b" is chosen while the request for "a" is still out. The loading flag is not touched by the
  // choice.
  EXPECT_TRUE(select_card(state, "b"));
  EXPECT_FALSE(select_card(state, "b")) << "the same card again changes nothing";
  core::Card old;
  old.url = "a";
  EXPECT_FALSE(apply_card_detail(state, "a", old));
  EXPECT_TRUE(state.card_detail_loading) << "the newer request owns the flag";
  // A failure for the card still selected is applied like any answer: it ends the loading and
  // leaves no detail.
  EXPECT_TRUE(apply_card_detail(state, "b", core::fail(std::string("NotFound: gone"))));
  EXPECT_FALSE(state.card_detail.has_value());
  EXPECT_FALSE(state.card_detail_loading);
}

store::TestRun run(std::string label, std::optional<std::int64_t> started_ms) {
  store::TestRun r;
  // The label is copied into the id first, because the next line moves it away.
  r.id = label;
  r.label = std::move(label);
  // Left unset without a time, which is how a test makes an undated run.
  if (started_ms) r.started_at = store::DateTime(std::chrono::milliseconds(*started_ms));
  return r;
}

store::Scenario scenario(std::string id, bool draft = false) {
  store::Scenario s;
  s.id = id;
  s.name = "Scenario " + id;
  s.need = "need";
  s.draft = draft;
  return s;
}

TEST(AiPagesTests, RunsAreShownOldestFirstAndTheSelectionRepaired) {
  AiPagesState state;
  // Beyond the five runs to come, so it has to be lowered to position 4.
  state.compare_to = 7;
  apply_tests(state, std::vector{scenario("a"), scenario("b")},
              std::vector{run("newest", 3000), run("undated", std::nullopt), run("same-1", 2000), run("same-2", 2000),
                          run("oldest", 1000)});
  std::vector<std::string> order;
  for (const auto& r : state.runs) order.push_back(r.label);
  EXPECT_EQ(order, (std::vector<std::string>{"undated", "oldest", "same-1", "same-2", "newest"}));
  EXPECT_EQ(state.compare_to, 4u);
  EXPECT_EQ(state.selected_scenario, "a");
  EXPECT_EQ(shown_run(state), 4u) << "the latest run";
  // Out of range on purpose: the shown position is cut to 4.
  state.selected_run = 9;
  EXPECT_EQ(shown_run(state), 4u);

  state.selected_scenario = "b";
  // "b" is kept although "a" stands first. With no runs left, compare_to becomes 0 and no run is
  // shown.
  apply_tests(state, std::vector{scenario("a"), scenario("b")}, std::vector<store::TestRun>{});
  EXPECT_EQ(state.selected_scenario, "b");
  EXPECT_EQ(state.compare_to, 0u);
  EXPECT_EQ(shown_run(state), std::nullopt);
  apply_tests(state, std::vector{scenario("c")}, core::fail(std::string("Storage: locked")));
  EXPECT_EQ(state.selected_scenario, "c") << "a deleted scenario gives way to the first";
  apply_tests(state, core::fail(std::string("Storage: locked")), core::fail(std::string("Storage: locked")));
  EXPECT_TRUE(state.scenarios.empty());
  EXPECT_EQ(state.selected_scenario, std::nullopt);
}

TEST(AiPagesTests, ActivationTakesTheSelectedDraftElseTheFirstDraft) {
  AiPagesState state;
  state.scenarios = {scenario("active"), scenario("d1", true), scenario("d2", true)};
  // The second draft is selected, so returning the first one would be noticed.
  state.selected_scenario = "d2";
  EXPECT_EQ(scenario_to_activate(state)->id, "d2");
  // A selected scenario that is no draft does not count, and the search falls back to "d1".
  state.selected_scenario = "active";
  EXPECT_EQ(scenario_to_activate(state)->id, "d1");
  const store::Scenario input = activated(*scenario_to_activate(state));
  EXPECT_FALSE(input.draft);
  EXPECT_EQ(input.id, "d1");
  state.scenarios = {scenario("active")};
  EXPECT_EQ(scenario_to_activate(state), std::nullopt);
}

// A number is read only when the whole argument is one: "+9" gives 9, while "x", "-1" and an empty
// argument give 0. The longest case is 2 to the power of 64, one more than 64 bits can hold, and
// also gives 0. The argument text is kept in every case.
TEST(AiPagesStaging, ReadsNameArgumentAndNumber) {
  const struct {
    const char* text;
    const char* name;
    const char* argument;
    std::uint64_t number;
  } cases[] = {
      {"dock:1", "dock", "1", 1},       {"dock:7", "dock", "7", 7},      {"dock", "dock", "", 0},
      {"dock:x", "dock", "x", 0},       {"cards:-1", "cards", "-1", 0},  {"cards:+9", "cards", "+9", 9},
      {"find:Trail Run", "find", "Trail Run", 0}, {"a:b:c", "a", "b:c", 0},
      {"select:18446744073709551616", "select", "18446744073709551616", 0},
  };
  for (const auto& c : cases) {
    const StagingCommand command = parse_staging_command(c.text);
    EXPECT_EQ(command.name, c.name) << c.text;
    EXPECT_EQ(command.argument, c.argument) << c.text;
    EXPECT_EQ(command.number, c.number) << c.text;
  }
}

}  // namespace
}  // namespace quarnel::app::ai_pages
