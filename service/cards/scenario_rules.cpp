/*
 * Checks a scenario as it was entered and turns an accepted one into the record that is stored.
 * scenario_problem has to run first, because complete_scenario repeats none of its checks.
 * scenario_input goes the other way, so a finished record can be put through the same checks.
 */
#include "service/cards/scenario_rules.h"

#include "core/text/unicode.h"
#include "core/os_random.h"

namespace quarnel::service {

std::optional<std::string> scenario_problem(const ScenarioInput& input) {
  using core::text::scalar_count;
  using core::text::trim_white_space;
  if (trim_white_space(input.name).empty()) return std::string("the scenario needs a name");
  if (trim_white_space(input.need).empty()) return std::string("the scenario needs the buyer's need");
  // Lengths count the untrimmed text: one space and 200 letters make 201 and are refused, although
  // the stored name would fit.
  if (scalar_count(input.name) > kMaxScenarioName) return std::string("the scenario name is longer than 200 characters");
  if (scalar_count(input.need) > kMaxScenarioNeed) {
    return std::string("the scenario need is longer than 2000 characters");
  }
  if (input.expected.size() > kMaxScenarioUrls || input.must_not.size() > kMaxScenarioUrls) {
    return std::string("at most 50 expected and 50 excluded URLs per scenario");
  }
  if (input.scope && scalar_count(*input.scope) > kMaxScenarioScope) {
    return std::string("the scenario scope is longer than 500 characters");
  }
  return std::nullopt;
}

CardScenario complete_scenario(const ScenarioInput& input, core::CardTime now) {
  CardScenario s;
  // Trimming only decides whether the id is blank. An id such as " a " keeps its spaces.
  s.id = core::text::trim_white_space(input.id).empty() ? core::random_uuid() : input.id;
  s.name = std::string(core::text::trim_white_space(input.name));
  s.need = std::string(core::text::trim_white_space(input.need));
  if (input.scope && !core::text::trim_white_space(*input.scope).empty()) s.scope = input.scope;
  s.expected = input.expected;
  s.must_not = input.must_not;
  s.draft = input.draft;
  s.updated_at = now;
  return s;
}

ScenarioInput scenario_input(const CardScenario& s) {
  return {s.id, s.name, s.need, s.expected, s.must_not, s.scope, s.draft};
}

}  // namespace quarnel::service
