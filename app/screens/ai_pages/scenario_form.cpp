/*
 * Carries a scenario into the editor's text fields and back. Lists become one text and are split
 * again on the way out, and an absent scope becomes an empty field and then absent again. The id
 * and the draft flag pass through unchanged, so an edited scenario keeps its identity.
 */
#include "app/screens/ai_pages/scenario_form.h"

#include "app/screens/ai_pages/export_form.h"
#include "app/screens/list/url_list_text.h"
#include "core/text/unicode.h"

namespace quarnel::app::ai_pages {

using core::text::trim_white_space;

std::vector<std::string> parse_url_list(std::string_view text) { return screens::split_items(text); }

namespace {
// The separator is one that parse_url_list splits at, and its space is trimmed there: "a" and "b"
// become "a; b" and then "a" and "b" again.
std::string joined(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) out += "; ";
    out += items[i];
  }
  return out;
}
}  // namespace

ScenarioFormValues fill_scenario_form(const store::Scenario* scenario) {
  if (scenario == nullptr) return {};
  ScenarioFormValues form;
  form.id = scenario->id;
  form.name = scenario->name;
  form.need = scenario->need;
  form.expected = joined(scenario->expected);
  form.must_not = joined(scenario->must_not);
  form.scope = scenario->scope.value_or("");
  form.draft = scenario->draft;
  return form;
}

store::Scenario to_input(const ScenarioFormValues& form) {
  store::Scenario input;
  input.id = form.id;
  input.name = std::string(trim_white_space(form.name));
  input.need = std::string(trim_white_space(form.need));
  input.expected = parse_url_list(form.expected);
  input.must_not = parse_url_list(form.must_not);
  const std::string_view scope = trim_white_space(form.scope);
  // A field of nothing but spaces leaves the scope unset, not empty.
  if (!scope.empty()) input.scope = std::string(scope);
  input.draft = form.draft;
  return input;
}

bool incomplete(const store::Scenario& input) {
  return trim_white_space(input.name).empty() || trim_white_space(input.need).empty();
}

}  // namespace quarnel::app::ai_pages
