/*
 * Turns the scenarios and test runs held by the screen into labels, table rows, counts and
 * verdicts. Answers are paired with scenarios by id through answer_for, so a repeated answer in a
 * run is ignored in the rows and the comparison, while the outcome count, the grounded share and
 * the missing tally go over all answers. refresh_scenario_rows ties the table to the selection and
 * can change the selected scenario in the state it is given.
 */
#include "app/screens/ai_pages/tests_view.h"

#include <cmath>
#include <ctime>
#include <map>

#include "core/text/unicode.h"
#include "app/ui/number_format.h"

namespace quarnel::app::ai_pages {

std::string utc_date_text(store::DateTime time, bool minutes) {
  // floor goes to the earlier second, also before 1970: half a second before the epoch gives -1
  // and so the last day of 1969, where truncation would give 0 and the next day.
  const auto seconds = std::chrono::floor<std::chrono::seconds>(time).time_since_epoch().count();
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  // gmtime_r fails when the year does not fit the tm field; the text is then empty.
  if (gmtime_r(&t, &utc) == nullptr) return {};
  char buffer[32];
  std::strftime(buffer, sizeof buffer, minutes ? "%Y-%m-%d %H:%M" : "%Y-%m-%d", &utc);
  return buffer;
}

std::string run_choice_label(const store::TestRun& run) {
  return run.label + "  \u00b7  " +
         (run.started_at ? ui::format_date_time_text(utc_date_text(*run.started_at, false)) : std::string());
}

std::vector<std::string> run_choice_labels(const std::vector<store::TestRun>& runs) {
  std::vector<std::string> labels;
  for (const store::TestRun& run : runs) labels.push_back(run_choice_label(run));
  return labels;
}

// The pointer refers into run.answers, so it holds only while that vector lives unchanged. Null
// means the run has no answer for the scenario.
const store::RunAnswer* answer_for(const store::TestRun& run, const std::string& scenario_id) {
  for (const store::RunAnswer& answer : run.answers) {
    if (answer.scenario_id == scenario_id) return &answer;
  }
  return nullptr;
}

std::vector<ScenarioRow> build_scenario_rows(const std::vector<store::Scenario>& scenarios, const std::string& search,
                                             std::optional<std::size_t> shown, const std::vector<store::TestRun>& runs) {
  std::vector<ScenarioRow> rows;
  for (const store::Scenario& scenario : scenarios) {
    if (!search.empty() && core::text::to_lower(scenario.name).find(search) == std::string::npos) continue;
    ScenarioRow row{scenario, std::nullopt};
    // A position past the last run is treated like no shown run: the rows come without answers.
    if (shown && *shown < runs.size()) {
      if (const store::RunAnswer* answer = answer_for(runs[*shown], scenario.id)) row.answer = *answer;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

ScenarioRowsRefresh refresh_scenario_rows(AiPagesState& state, std::string_view search_text) {
  ScenarioRowsRefresh out;
  const std::string search = core::text::to_lower(core::text::trim_white_space(search_text));
  out.rows = build_scenario_rows(state.scenarios, search, shown_run(state), state.runs);
  if (state.selected_scenario) {
    for (std::size_t i = 0; i < out.rows.size(); ++i) {
      if (out.rows[i].scenario.id == *state.selected_scenario) {
        out.selected_row = i;
        return out;
      }
    }
  }
  // Without a search the rows hold all scenarios, so a selection not found above has no scenario
  // in the list; it stays as it is. With a search, an empty selection also moves to the first
  // match.
  if (search.empty()) return out;
  // A search that leaves the selection out moves it to the first match.
  if (out.rows.empty()) {
    state.selected_scenario.reset();
  } else {
    state.selected_scenario = out.rows.front().scenario.id;
    out.selected_row = 0;
  }
  return out;
}

std::uint64_t outcome_count(const store::TestRun& run, store::Outcome outcome) {
  std::uint64_t n = 0;
  for (const store::RunAnswer& answer : run.answers) n += answer.scored.outcome == outcome;
  return n;
}

// Multiplying each answer's share by its number of reasons gives back its grounded reasons, so the
// sum can be divided by all reasons.
std::uint64_t grounded_share(const store::TestRun& run) {
  std::uint64_t reasons = 0;
  double grounded = 0;
  for (const store::RunAnswer& answer : run.answers) {
    std::uint64_t r = 0;
    for (const auto& product : answer.answer.ranking) r += product.reasons.size();
    reasons += r;
    grounded += answer.scored.grounded * static_cast<double>(r);
  }
  if (reasons == 0) return 0;
  const double share = std::round(grounded / static_cast<double>(reasons) * 100.0);
  // Converting NaN or a negative number to an unsigned integer is undefined, so those become 0.
  // One NaN answer makes the whole sum NaN.
  return std::isfinite(share) && share > 0 ? static_cast<std::uint64_t>(share) : 0;
}

std::uint64_t grounded_percent(double grounded) {
  const double percent = std::round(grounded * 100.0);
  return std::isfinite(percent) && percent > 0 ? static_cast<std::uint64_t>(percent) : 0;
}

int outcome_rank(store::Outcome outcome) {
  switch (outcome) {
    case store::Outcome::failed: return 0;
    case store::Outcome::partial: return 1;
    case store::Outcome::passed: return 2;
  }
  // Reached only by a value outside the enumerators, which then ranks as failed.
  return 0;
}

std::vector<CompareRow> compare_rows(const std::vector<store::Scenario>& scenarios,
                                     const std::vector<store::TestRun>& runs, std::size_t from, std::size_t to) {
  std::vector<CompareRow> rows;
  // Must come before the clamping: with no runs, size() - 1 would wrap to a huge position.
  if (runs.size() < 2) return rows;
  from = std::min(from, runs.size() - 1);
  to = std::min(to, runs.size() - 1);
  for (const store::Scenario& scenario : scenarios) {
    const store::RunAnswer* before = answer_for(runs[from], scenario.id);
    const store::RunAnswer* after = answer_for(runs[to], scenario.id);
    if (!before && !after) continue;
    CompareRow row;
    row.name = scenario.name;
    if (before) row.before = before->scored.outcome;
    if (after) row.after = after->scored.outcome;
    if (!before) {
      row.verdict = Verdict::new_scenario;
    } else if (!after) {
      row.verdict = Verdict::dropped;
    } else {
      const int a = outcome_rank(before->scored.outcome);
      const int b = outcome_rank(after->scored.outcome);
      row.verdict = b > a ? Verdict::improved : b < a ? Verdict::worse : Verdict::unchanged;
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<TallyEntry> collect_missing_information(const std::vector<store::TestRun>& runs) {
  std::map<std::string, std::uint64_t> counts;
  for (const store::TestRun& run : runs) {
    for (const store::RunAnswer& answer : run.answers) {
      // A text of white space only is counted too, under the empty string.
      for (const std::string& text : answer.answer.missing) ++counts[std::string(core::text::trim_white_space(text))];
    }
  }
  std::vector<TallyEntry> entries;
  for (auto& [text, count] : counts) entries.push_back(TallyEntry{text, count});
  order_missing_tally(entries);
  return entries;
}

}  // namespace quarnel::app::ai_pages
