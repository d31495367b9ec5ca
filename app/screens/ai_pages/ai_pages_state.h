// The AI pages screen's view state as plain values, and the rules that
// change it: the tab and section choices, the card list and its filter
// counts as a load answers them (stale answers dropped by generation, the
// selected card kept or repaired), the card detail of the selected card,
// and the scenarios and runs as their load answers them (runs oldest first,
// the selected scenario kept or repaired). The screen owns one value, changes
// it only on the UI thread and draws from it; nothing here touches a widget
// or the backend.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/backend.h"
#include "core/cards/card.h"
#include "core/export_options/cards_export_options.h"
#include "store/card_scenarios.h"
#include "store/cards.h"

namespace quarnel::app::ai_pages {

// The six filters of the section strip; 6 (has AI bot hits) belongs to the
// backend's vocabulary only.
inline constexpr std::size_t kShownFilters = 6;
// The first page of the card list.
inline constexpr std::uint64_t kFirstPageRows = 160;

// What a card list answered for: the part of a query that, when it
// changes, moves the selection to the first card.
struct CardListKey {
  bool descending = false;
  std::uint8_t filter = 0;
  std::uint8_t sort_key = 0;
  std::string search;
  friend bool operator==(const CardListKey&, const CardListKey&) = default;
};

struct AiPagesState {
  // Tab and section.
  std::uint8_t tab = 0;          // 0 cards, 1 tests
  std::uint8_t card_filter = 0;  // store::CardFilter as a byte
  std::uint8_t tests_view = 0;   // 0 scenarios, 1 missing information, 2 compare
  std::uint64_t card_dock_tab = 0;
  std::uint64_t scenario_dock_tab = 0;

  // Card list.
  std::string search_text;
  std::uint8_t sort_key = 0;  // store::CardSort as a byte; 0 is kind
  bool sort_descending = false;
  std::uint64_t load_generation = 0;
  bool cards_loading = false;
  bool cards_loaded = false;
  std::optional<std::string> card_error;
  std::array<std::uint64_t, kShownFilters> filter_counts{};
  std::uint64_t matching_total = 0;
  std::uint64_t without_html = 0;
  std::optional<CardListKey> last_query;
  std::optional<std::string> selected_card;
  std::optional<core::Card> card_detail;
  bool card_detail_loading = false;

  // Tests.
  std::vector<store::Scenario> scenarios;
  std::vector<store::TestRun> runs;  // oldest first
  std::optional<std::string> selected_scenario;
  std::optional<std::size_t> selected_run;  // none: the latest
  std::size_t compare_from = 0;
  std::size_t compare_to = 1;

  // Busy flags and export.
  bool building = false;
  bool exporting = false;
  std::optional<core::CardsExportOptions> export_options;
  std::string export_dir;
};

// --- Tab and section; each answers which load follows. ---------------------

struct Reload {
  bool cards = false;
  bool tests = false;
};

Reload select_tab(AiPagesState& state, std::size_t index);
Reload select_section(AiPagesState& state, std::size_t index);
Reload next_section(AiPagesState& state);
Reload previous_section(AiPagesState& state);
// The section strip's chosen tab on the cards tab: the filter, or "All" for 0 and 6.
std::size_t chosen_filter_tab(const AiPagesState& state);

// --- The card list -----------------------------------------------------------

// The query of the list itself: the untrimmed search text, offset 0, 160 rows.
store::CardQuery card_list_query(const AiPagesState& state);
CardListKey card_list_key(const store::CardQuery& query);

struct CardListAnswer {
  std::uint64_t generation = 0;
  store::CardQuery query;
  std::array<std::uint64_t, kShownFilters> counts{};
  Failable<store::CardPage> list = core::fail(std::string());
};

// The load's background job: the list, then one single-row query per shown
// filter for its count (none when the list failed; a failed count is 0).
CardListAnswer load_card_list(Backend& backend, const store::CardQuery& query, std::uint64_t generation);

struct CardListApplied {
  bool applied = false;     // false: an older load's answer, dropped
  bool reset_view = false;  // the selection moved to the first card
  bool load_detail = false;
  std::vector<core::CardRow> rows;  // for the cards table
};

// Starts a load: a new generation, the loading flag.
std::uint64_t begin_card_list_load(AiPagesState& state);
CardListApplied apply_card_list(AiPagesState& state, CardListAnswer answer);

// --- The selected card -------------------------------------------------------

// The URL to load, with the loading flag set; none (and the detail cleared)
// when no card is selected.
std::optional<std::string> begin_card_detail_load(AiPagesState& state);
// False when another card was selected meanwhile: the answer is dropped.
bool apply_card_detail(AiPagesState& state, const std::string& requested, Failable<core::Card> answer);
// A row of the cards table chosen: true when it names another card, which
// then becomes the selection with its detail cleared.
bool select_card(AiPagesState& state, const std::string& url);

// The proposed properties of the shown card, in its order.
std::vector<const core::CardProperty*> proposals(const std::optional<core::Card>& card);

// --- Scenarios and runs ------------------------------------------------------

// Replaces both lists (a failed load empties its list), sorts the runs by
// start time, oldest first and stable, runs without one first, keeps or
// repairs the selected scenario and lowers compare_to onto the last run.
void apply_tests(AiPagesState& state, Failable<std::vector<store::Scenario>> scenarios,
                 Failable<std::vector<store::TestRun>> runs);

// The position in `runs` that the tests tab shows: none without runs.
std::optional<std::size_t> shown_run(const AiPagesState& state);

const store::Scenario* find_scenario(const AiPagesState& state, const std::optional<std::string>& id);

// Next step 5: the selected scenario when it is a draft, else the first draft.
std::optional<store::Scenario> scenario_to_activate(const AiPagesState& state);
// The scenario saved again with its draft flag off.
store::Scenario activated(const store::Scenario& scenario);

// --- Screenshot staging commands ----------------------------------------------

struct StagingCommand {
  std::string name;
  std::string argument;
  std::uint64_t number = 0;  // the argument as an unsigned number, else 0
};
StagingCommand parse_staging_command(std::string_view text);

}  // namespace quarnel::app::ai_pages
