// The crawl screen's tabs and tab groups as plain data: the 30 tabs of the
// filter vocabulary (0 to 29) and the three side views among them (30
// imported data, 31 broken links, 32 link opportunities), their English
// names, icons and badges, the nine groups of the tab block, the tabs that
// show under another, and the bot-hit filter codes.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::app::screens {

using TabKind = std::uint8_t;

inline constexpr TabKind kTabCount = 30;
inline constexpr TabKind kImportedTab = 30;
inline constexpr TabKind kBrokenTab = 31;
inline constexpr TabKind kOpportunitiesTab = 32;
inline constexpr TabKind kLogsTab = 29;
inline constexpr std::uint8_t kKeepFilter = 255;
// The broken-links view's first filter: every broken link.
inline constexpr std::uint8_t kAllBrokenLinks = 0;

// "internal", "external", ... for 0 to 29.
std::string_view tab_id(TabKind tab);
// The fixed English name: "Internal", "HTTP status", ..., "Bot hits".
std::string_view tab_english_name(TabKind tab);
// "icons/house.svg", ...; the side views' icons for 30 to 32.
std::string_view tab_icon(TabKind tab);
// Internal, external, HTTP status and bot hits carry a count badge.
bool tab_has_badge(TabKind tab);
// The tab's all filter: "internal.all".
std::string tab_all_filter(TabKind tab);
// The tab of a filter id by its prefix; none matched gives internal.
TabKind tab_of_filter(std::string_view filter_id);
// url shows under internal, amp under mobile, the extractors and page
// scripts under the text finder; every other tab as itself.
TabKind shown_under(TabKind tab);
// 3, 4, 5 or 8 for the four coded "logs." filters; 255 for anything else.
std::uint8_t bot_hit_code(std::string_view filter_id);

struct TabGroup {
  std::string_view id;
  std::string_view label_key;
  std::string_view icon;
};
inline constexpr std::size_t kTabGroupCount = 9;
std::span<const TabGroup> tab_groups();
// A group's tabs in order, with imported data after external and the two
// link side views after links.
std::vector<TabKind> tab_group_tabs(std::size_t group);
// Every grouped tab in group order: the order next/previous tab walks.
std::vector<TabKind> cycle_order();
// The order 0 to 21, 27, 22 to 26, 28, 29 of lists that walk every tab.
std::span<const TabKind> catalogue_tab_order();

// An English label in sentence case while the interface language is "en";
// unchanged in every other language.
std::string english_text_transform(std::string_view text);
// The sentence-case step alone.
std::string sentence_case(std::string_view text);

}  // namespace quarnel::app::screens
