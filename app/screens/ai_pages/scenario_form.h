// The scenario editor's form as values, how a stored scenario fills it and
// how it turns into the scenario handed to the backend.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "store/card_scenarios.h"

namespace quarnel::app::ai_pages {

struct ScenarioFormValues {
  std::string id;  // empty: a new scenario
  std::string name;
  std::string need;
  std::string expected;
  std::string must_not;
  std::string scope;
  bool draft = false;
};

// Split at semicolons and line feeds only, pieces trimmed, empty ones
// dropped, duplicates and order kept; nothing is checked to be a URL.
std::vector<std::string> parse_url_list(std::string_view text);

// A new scenario (none) empties every field; a stored one fills them, its
// lists joined with "; ".
ScenarioFormValues fill_scenario_form(const store::Scenario* scenario);
store::Scenario to_input(const ScenarioFormValues& form);
// What the screen refuses before the backend sees it.
bool incomplete(const store::Scenario& input);

}  // namespace quarnel::app::ai_pages
