/*
 * Builds one list of filters on first use: the catalogue regrouped by tab, with a made whole-tab
 * entry at the head of each tab that has none of its own. Lookups scan that list from the front,
 * and a tab's list for the crawl screen is copied out of it, with the entries of its companion
 * tabs added. The list is a function static that nothing changes once built, so spans and pointers
 * into it stay valid while the program runs.
 */
#include "app/backend/filter_order.h"

#include <array>
#include <deque>
#include <string>

namespace quarnel::app {
namespace {

using core::Tab;
using analysis::FilterDef;

// The build walks this array, so a tab left out of it drops out of the list together with its
// filters.
constexpr std::array<Tab, 30> kTabOrder = {
    Tab::internal,        Tab::external,      Tab::security,          Tab::response_codes, Tab::url,
    Tab::page_titles,     Tab::meta_description, Tab::meta_keywords,  Tab::h1,             Tab::h2,
    Tab::content,         Tab::images,        Tab::canonicals,        Tab::directives,     Tab::hreflang,
    Tab::javascript,      Tab::links,         Tab::amp,               Tab::structured_data, Tab::social,
    Tab::sitemaps,        Tab::mobile,        Tab::performance,       Tab::accessibility,  Tab::validation,
    Tab::custom_search,   Tab::custom_extraction, Tab::custom_js,     Tab::geo,            Tab::logs,
};

constexpr std::string_view kOpportunities = "links.internal_link_opportunities";

struct TabOrderList {
  std::deque<std::string> ids;  // the "all" ids made here; a deque keeps their addresses
  std::vector<FilterDef> defs;
};

const TabOrderList& tab_order_list() {
  static const TabOrderList list = [] {
    TabOrderList out;
    const auto catalogue = analysis::filter_catalogue();
    for (Tab tab : kTabOrder) {
      const std::string all = std::string(core::tab_key(tab)) + ".all";
      // The catalogue may bring its own whole-tab entry, as it does for custom_js; a second one
      // with the same id is not made.
      if (!analysis::find_filter(all)) {
        // The entry has to refer to the stored string, because the local `all` ends with this pass
        // of the loop.
        const std::string& id = out.ids.emplace_back(all);
        out.defs.push_back({id, "All", "", "", tab, analysis::FindingKind::error, analysis::FindingPriority::low,
                            false});
      }
      // One full pass for each tab brings together entries that stand apart in the catalogue, such
      // as the two runs of the content tab, and keeps their relative order.
      for (const FilterDef& def : catalogue) {
        if (def.tab == tab) out.defs.push_back(def);
      }
    }
    return out;
  }();
  return list;
}

std::span<const Tab> shown_with(Tab tab) {
  static constexpr Tab kInternal[] = {Tab::url};
  static constexpr Tab kMobile[] = {Tab::amp};
  static constexpr Tab kCustomSearch[] = {Tab::custom_extraction, Tab::custom_js};
  switch (tab) {
    case Tab::internal: return kInternal;
    case Tab::mobile: return kMobile;
    case Tab::custom_search: return kCustomSearch;
    default: return {};
  }
}

bool is_whole_tab(const FilterDef& def) { return def.id.ends_with(".all"); }

}  // namespace

std::span<const Tab> filter_tab_order() { return kTabOrder; }

std::span<const FilterDef> filters_by_tab() { return tab_order_list().defs; }

const FilterDef* find_filter_in_tab_order(std::string_view id) {
  for (const FilterDef& def : filters_by_tab()) {
    if (def.id == id) return &def;
  }
  return nullptr;
}

std::vector<FilterDef> filters_of_tab(Tab tab) {
  std::vector<FilterDef> out;
  for (const FilterDef& def : filters_by_tab()) {
    if (def.tab == tab && def.id != kOpportunities) out.push_back(def);
  }
  for (Tab other : shown_with(tab)) {
    for (const FilterDef& def : filters_by_tab()) {
      // Companions are added one level deep and lose their whole-tab entry: internal shows url's
      // filters but not url.all.
      if (def.tab == other && !is_whole_tab(def) && def.id != kOpportunities) out.push_back(def);
    }
  }
  return out;
}

}  // namespace quarnel::app
