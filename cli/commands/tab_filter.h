// Tab names and filter ids as the commands take them: a tab key typed in
// any case with blanks or hyphens for underscores, and a filter id that
// names its tab through the filter catalogue.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli/commands/cli_error.h"
#include "core/export_options/export_ids.h"

namespace quarnel::cli {

// The 30 tabs in the order of their first entry in the filter catalogue.
const std::vector<core::Tab>& catalogue_tabs();

// "unknown tab '{}'. Tabs: {}" for a text that names no tab.
core::Result<core::Tab, CliError> parse_tab(std::string_view text);

struct TabFilter {
  core::Tab tab = core::Tab::internal;
  std::optional<std::string> filter;
};

// With a tab: that tab and the filter as typed. With only a filter: the tab
// of the catalogue entry of exactly that id.
core::Result<TabFilter, CliError> resolve_tab_filter(const std::optional<std::string>& tab,
                                                     const std::optional<std::string>& filter);

}  // namespace quarnel::cli
