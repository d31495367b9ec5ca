/*
 * Turns the tab and filter a user typed into a typed pair, or into an error saying what to pass
 * instead. resolve_tab_filter sends a given tab through parse_tab, and otherwise finds the tab
 * from the filter's catalogue entry. parse_tab matches only against catalogue_tabs, so a tab
 * without a catalogue entry cannot be named.
 */
#include "cli/commands/tab_filter.h"

#include <algorithm>

#include "analysis/finding_catalogue.h"
#include "core/text/ascii.h"

namespace quarnel::cli {

const std::vector<core::Tab>& catalogue_tabs() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const std::vector<core::Tab> tabs = [] {
    std::vector<core::Tab> out;
    for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
      if (std::find(out.begin(), out.end(), def.tab) == out.end()) out.push_back(def.tab);
    }
    return out;
  }();
  return tabs;
}

core::Result<core::Tab, CliError> parse_tab(std::string_view text) {
  std::string_view trimmed = text;
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!trimmed.empty() && blank(trimmed.front())) trimmed.remove_prefix(1);
  while (!trimmed.empty() && blank(trimmed.back())) trimmed.remove_suffix(1);
  std::string key = core::text::ascii_lower(trimmed);
  // Trimming has to come first, or outer blanks would turn into underscores: " Foo-Bar " gives
  // "foo_bar".
  std::replace(key.begin(), key.end(), ' ', '_');
  std::replace(key.begin(), key.end(), '-', '_');
  std::string keys;
  for (core::Tab tab : catalogue_tabs()) {
    if (core::tab_key(tab) == key) return tab;
    // The list is complete only when no tab matched, which is when the error uses it.
    if (!keys.empty()) keys += ", ";
    keys += core::tab_key(tab);
  }
  return core::fail(CliError::plain("unknown tab '" + std::string(text) + "'. Tabs: " + keys));
}

core::Result<TabFilter, CliError> resolve_tab_filter(const std::optional<std::string>& tab,
                                                     const std::optional<std::string>& filter) {
  if (tab) {
    auto parsed = parse_tab(*tab);
    if (!parsed) return core::fail(std::move(parsed).error());
    return TabFilter{*parsed, filter};
  }
  if (filter) {
    if (const analysis::FilterDef* def = analysis::find_filter(*filter)) return TabFilter{def->tab, filter};
    return core::fail(CliError::plain("cannot tell which tab the filter '" + *filter +
                                      "' belongs to: pass --tab (see `quarnel-cli filters`)"));
  }
  return core::fail(CliError::plain("--tab is required (see `quarnel-cli filters` for the tab names)"));
}

}  // namespace quarnel::cli
