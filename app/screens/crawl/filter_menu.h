// The filters a crawl tab lists: the screen's catalogue (every tab's "all"
// entry before its static filters, tabs in catalogue order), the entries of
// one tab with those of the tabs shown under it, and the labels of the
// filter dropdown.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/finding_catalogue.h"
#include "app/backend/grid_records.h"
#include "app/screens/crawl/choice_menus.h"
#include "app/screens/crawl/tab_catalogue.h"

namespace quarnel::app::screens {

struct FilterEntry {
  std::string id;
  std::string english_label;
  TabKind tab = 0;
  bool is_finding = false;
  std::uint8_t kind = 0;
  std::uint8_t priority = 0;
};

// 305 entries, built once.
const std::vector<FilterEntry>& screen_filter_catalogue();
const FilterEntry* find_filter_entry(std::string_view id);
// A tab's entries, then those of the tabs merged into it without their
// ".all" entries; never the link-opportunities view's id.
std::vector<FilterEntry> tab_filter_list(TabKind tab);
// "issues.<id>.filter" with the English label as fallback.
std::string filter_entry_label(const FilterEntry& entry);
// "tab.<id>" with the English name as fallback.
std::string tab_group_header(TabKind tab);
// "Filter: <name>  (<count>)".
// Without a count while the rows are still being counted.
std::string filter_button_label(const std::string& name, std::optional<std::uint64_t> count);
// A filter's count as the window shows it; none: not counted yet ("–").
using ShownCount = std::function<std::optional<std::uint64_t>(std::string_view id)>;
// The dropdown's choices: a header before each run of another tab.
std::vector<GroupedChoice> url_filter_menu(TabKind current_tab, const std::string& current_filter,
                                            const ShownCount& count);
// The same with every count as `counts` holds it.
std::vector<GroupedChoice> url_filter_menu(TabKind current_tab, const std::string& current_filter,
                                            const FilterCounts& counts);
// The label of the URL grid's filter button, with the rows the grid shows
// (CrawlScreen::rows_on_show: a search narrows them).
std::string current_filter_label(const std::string& current_filter, std::optional<std::uint64_t> rows);

}  // namespace quarnel::app::screens
