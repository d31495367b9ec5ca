// What a recommendation-test scenario must be before it is stored: a name
// and a buyer's need, within their lengths (Unicode characters of the text
// as given), at most 50 expected and 50 excluded URLs, a scope of at most
// 500 characters.
#pragma once

#include <optional>
#include <string>

#include "service/cards/card_records.h"

namespace quarnel::service {

inline constexpr std::size_t kMaxScenarioName = 200;
inline constexpr std::size_t kMaxScenarioNeed = 2000;
inline constexpr std::size_t kMaxScenarioScope = 500;
inline constexpr std::size_t kMaxScenarioUrls = 50;

// The first check that fails, or none.
std::optional<std::string> scenario_problem(const ScenarioInput& input);

// The stored record: a new id for a blank one, name and need trimmed, a
// blank scope dropped, updated now.
CardScenario complete_scenario(const ScenarioInput& input, core::CardTime now);

ScenarioInput scenario_input(const CardScenario& scenario);

}  // namespace quarnel::service
