/*
 * Turns the analysis catalogue into the crawl screen's own list of filters, and from it decides
 * what a tab's menu shows and in what words. screen_filter_catalogue builds the list at first use,
 * and the lookups and tab lists read from it. url_filter_menu adds group headers, counts and the
 * check mark to a tab's entries, while current_filter_label words the button for the filter in
 * use.
 */
#include "app/screens/crawl/filter_menu.h"

#include "app/i18n/translate.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "core/export_options/export_ids.h"

namespace quarnel::app::screens {
namespace {

std::uint64_t count_of(const FilterCounts& counts, const std::string& id) {
  const auto it = counts.find(id);
  return it == counts.end() ? 0 : it->second;
}

// Tabs whose filters are listed after the given tab's own. The merge goes one level deep: tab 24
// takes in 25 and then 26, and those two are not looked up in turn.
std::vector<TabKind> merged_tabs(TabKind tab) {
  switch (tab) {
    case 0: return {4};
    case 21: return {17};
    case 24: return {25, 26};
    default: return {};
  }
}

}  // namespace

// Built on the first call and unchanged afterwards, so the pointers find_filter_entry returns stay
// valid. Entries are grouped in catalogue_tab_order, and a definition whose tab is not in that
// order is left out.
const std::vector<FilterEntry>& screen_filter_catalogue() {
  static const std::vector<FilterEntry> entries = [] {
    std::vector<FilterEntry> out;
    for (TabKind tab : catalogue_tab_order()) {
      const std::string all = tab_all_filter(tab);
      bool listed = false;
      for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
        if (def.id == all) listed = true;
      }
      if (!listed) {
        // A tab whose all filter has no definition gets an entry here, ahead of its others. It is
        // marked as no finding, so its zero kind and priority are not shown in a badge.
        out.push_back({all, tab == 26 ? "Script results" : "All", tab, false, 0, 0});
      }
      for (const analysis::FilterDef& def : analysis::filter_catalogue()) {
        if (static_cast<TabKind>(def.tab) != tab) continue;
        out.push_back({std::string(def.id), std::string(def.name), tab, def.is_finding,
                       static_cast<std::uint8_t>(def.kind), static_cast<std::uint8_t>(def.priority)});
      }
    }
    return out;
  }();
  return entries;
}

const FilterEntry* find_filter_entry(std::string_view id) {
  for (const FilterEntry& entry : screen_filter_catalogue()) {
    if (entry.id == id) return &entry;
  }
  return nullptr;
}

std::vector<FilterEntry> tab_filter_list(TabKind tab) {
  std::vector<FilterEntry> out;
  for (const FilterEntry& entry : screen_filter_catalogue()) {
    if (entry.tab == tab && entry.id != "links.internal_link_opportunities") out.push_back(entry);
  }
  for (TabKind merged : merged_tabs(tab)) {
    for (const FilterEntry& entry : screen_filter_catalogue()) {
      // A merged tab's ".all" row is dropped, so the current tab's list does not gain a second one
      // from it.
      if (entry.tab == merged && !entry.id.ends_with(".all") && entry.id != "links.internal_link_opportunities") {
        out.push_back(entry);
      }
    }
  }
  return out;
}

std::string filter_entry_label(const FilterEntry& entry) {
  // The id forms the middle of the key: "h1.missing" looks up "issues.h1.missing.filter".
  return translate("issues." + entry.id + ".filter", entry.english_label).str();
}

std::string tab_group_header(TabKind tab) {
  return translate("tab." + std::string(tab_id(tab)), std::string(tab_english_name(tab))).str();
}

std::string filter_button_label(const std::string& name, std::optional<std::uint64_t> count) {
  if (!count) return ui::tr_str("crawl.filter.label", {arg("name", name)});
  // Two templates nest: name and count make the item, which then fills the label's name slot.
  // Without a count the bare name goes there.
  const std::string item = ui::tr_str("crawl.filter.item", {arg("name", name), arg("count", ui::format_count(*count))});
  return ui::tr_str("crawl.filter.label", {arg("name", item)});
}

std::vector<GroupedChoice> url_filter_menu(TabKind current_tab, const std::string& current_filter,
                                           const FilterCounts& counts) {
  return url_filter_menu(current_tab, current_filter, [&counts](std::string_view id) -> std::optional<std::uint64_t> {
    // An id missing from the map counts as 0 here, whereas the callback of the other overload can
    // also answer that there is no count.
    return count_of(counts, std::string(id));
  });
}

std::vector<GroupedChoice> url_filter_menu(TabKind current_tab, const std::string& current_filter,
                                           const ShownCount& count) {
  std::vector<GroupedChoice> lines;
  TabKind remembered = current_tab;
  for (const FilterEntry& entry : tab_filter_list(current_tab)) {
    GroupedChoice line;
    // A header goes on the first row of each run of another tab. For tab 24 its own rows have
    // none, the first row from 25 gets one, the rest of 25 none, and the first from 26 the next.
    if (entry.tab != remembered) {
      line.header = english_text_transform(tab_group_header(entry.tab));
      remembered = entry.tab;
    }
    line.label = ui::tr_str("crawl.filter.item", {arg("name", english_text_transform(filter_entry_label(entry))),
                                                 arg("count", shown_count_text(count(entry.id)))});
    line.key = entry.id;
    line.tab = entry.tab;
    line.checked = entry.id == current_filter;
    lines.push_back(std::move(line));
  }
  return lines;
}

std::string current_filter_label(const std::string& current_filter, std::optional<std::uint64_t> rows) {
  const FilterEntry* entry = find_filter_entry(current_filter);
  // A filter id the catalogue does not know is worded as the general "all" text, so the button
  // still has a label.
  const std::string name = entry != nullptr ? filter_entry_label(*entry) : ui::tr_str("crawl.filter.all");
  return filter_button_label(english_text_transform(name), rows);
}

}  // namespace quarnel::app::screens
