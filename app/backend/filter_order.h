// The filter catalogue in tab order, with a whole-tab entry ("<tab>.all")
// for every tab: the one list that resolves each filter id the desktop can
// show, and the filters the crawl screen lists under a tab.
#pragma once

#include <span>
#include <string_view>
#include <vector>

#include "analysis/finding_catalogue.h"
#include "core/export_options/export_ids.h"

namespace quarnel::app {

// The tabs in the order of the list: the Tab order, except that performance
// comes before accessibility.
std::span<const core::Tab> filter_tab_order();

// Built once, by whichever thread asks first; 305 entries.
std::span<const analysis::FilterDef> filters_by_tab();

// The first entry with this id, or null.
const analysis::FilterDef* find_filter_in_tab_order(std::string_view id);

// What the crawl screen lists for a tab: its own entries (without the
// link-opportunity finding, which has a side tab), then the entries of the
// tabs shown with it, without their whole-tab entries.
std::vector<analysis::FilterDef> filters_of_tab(core::Tab tab);

}  // namespace quarnel::app
