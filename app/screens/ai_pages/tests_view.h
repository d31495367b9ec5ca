// What the tests tab computes from the scenarios and runs it holds: the run
// labels of its pickers, the rows of the scenarios table with the shown
// run's answers, the outcome counts and the grounded share of a run, the
// scenario-by-scenario comparison of two runs and the tally of information
// the agent declared missing. Pure functions of the screen state.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/exports/ai_pages_orderings.h"
#include "app/screens/ai_pages/ai_pages_state.h"
#include "store/card_scenarios.h"

namespace quarnel::app::ai_pages {

// "%Y-%m-%d" of a UTC time; "%Y-%m-%d %H:%M" with `minutes`.
std::string utc_date_text(store::DateTime time, bool minutes);

// The label, two spaces, a middle dot, two spaces and the start date.
std::string run_choice_label(const store::TestRun& run);
std::vector<std::string> run_choice_labels(const std::vector<store::TestRun>& runs);

// The first answer of the run for the scenario, by exact id.
const store::RunAnswer* answer_for(const store::TestRun& run, const std::string& scenario_id);

struct ScenarioRow {
  store::Scenario scenario;
  std::optional<store::RunAnswer> answer;
  friend bool operator==(const ScenarioRow&, const ScenarioRow&) = default;
};

// `search` is already trimmed and lower-cased; only names are searched.
std::vector<ScenarioRow> build_scenario_rows(const std::vector<store::Scenario>& scenarios, const std::string& search,
                                             std::optional<std::size_t> shown, const std::vector<store::TestRun>& runs);

struct ScenarioRowsRefresh {
  std::vector<ScenarioRow> rows;
  std::optional<std::size_t> selected_row;  // none: the table keeps its own
};
// The scenario search box's text as typed; repairs the selected scenario
// when a search leaves it out.
ScenarioRowsRefresh refresh_scenario_rows(AiPagesState& state, std::string_view search_text);

std::uint64_t outcome_count(const store::TestRun& run, store::Outcome outcome);
// The share of all reasons of the run found grounded, each answer weighted
// by its reasons, as a whole percentage (halves away from zero).
std::uint64_t grounded_share(const store::TestRun& run);
// One answer's grounded value as a whole percentage; 0 for a value that is not a number.
std::uint64_t grounded_percent(double grounded);

// Failed 0, partial 1, passed 2.
int outcome_rank(store::Outcome outcome);

enum class Verdict : std::uint8_t { new_scenario, dropped, improved, worse, unchanged };

struct CompareRow {
  std::string name;
  std::optional<store::Outcome> before;
  std::optional<store::Outcome> after;
  Verdict verdict = Verdict::unchanged;
  friend bool operator==(const CompareRow&, const CompareRow&) = default;
};

// In scenario order; a scenario neither run answered gives no row. The
// positions are clamped to the last run; fewer than two runs give none.
std::vector<CompareRow> compare_rows(const std::vector<store::Scenario>& scenarios,
                                     const std::vector<store::TestRun>& runs, std::size_t from, std::size_t to);

// Every declaration of every answer of every run, trimmed, counted exactly,
// most declared first, then by the text's bytes.
std::vector<TallyEntry> collect_missing_information(const std::vector<store::TestRun>& runs);

}  // namespace quarnel::app::ai_pages
