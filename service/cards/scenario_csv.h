// The scenario CSV of the console: a header line (name, need, expected,
// must_not, scope, id, draft) and one line per scenario, lists joined with
// "; ". Fields that a spreadsheet would take for a formula carry one "'" in
// front, which reading takes off again, so a file written and read back
// gives the same scenarios.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "service/cards/card_records.h"
#include "service/service_error.h"

namespace quarnel::service {

std::string scenario_csv(const std::vector<CardScenario>& scenarios);

// Every line checked before anything is returned: "cannot read {}: {}",
// "csv: {}" for a line whose field count differs from the header's, and
// "line {}: " with the scenario rule a line breaks. Lines without a name
// and a need are skipped; updated_at is `now`.
ServiceResult<std::vector<CardScenario>> read_scenario_csv(const std::filesystem::path& path, core::CardTime now);

// A text that reads as a formula, or that starts with the "'" this guard
// puts in front of such a text, gets one more "'".
std::string guard_scenario_field(std::string_view text);
std::string unguard_scenario_field(std::string_view text);

}  // namespace quarnel::service
