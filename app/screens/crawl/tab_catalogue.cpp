/*
 * Answers lookups about tabs from constant tables in which a tab's number is its row. The group
 * lists refer to tabs by those numbers; tab_group_tabs adds the side views to them, and
 * cycle_order joins the groups into one walk. A tab's id is also the prefix of its filter ids,
 * which is how tab_all_filter and tab_of_filter convert between the two. Separately from the
 * tables, sentence_case splits a label at spaces and hyphens and passes each part after the first
 * to lower_part.
 */
#include "app/screens/crawl/tab_catalogue.h"

#include <QString>

#include "app/i18n/translate.h"

namespace quarnel::app::screens {
namespace {

struct TabRow {
  std::string_view id;
  std::string_view name;
  std::string_view icon;
  bool badge;
};

// Rows cannot be reordered without renumbering kGroupTabs, kCatalogueOrder and the numbers written
// out in shown_under and tab_group_tabs. A missing row would still compile and leave an empty id
// at the end.
constexpr std::array<TabRow, kTabCount> kTabs = {{
    {"internal", "Internal", "icons/house.svg", true},
    {"external", "External", "icons/globe.svg", true},
    {"security", "Security", "icons/shield-check.svg", false},
    {"response_codes", "HTTP status", "icons/activity.svg", true},
    {"url", "URL", "icons/link-2.svg", false},
    {"page_titles", "Titles", "icons/heading.svg", false},
    {"meta_description", "Meta description", "icons/text-quote.svg", false},
    {"meta_keywords", "Meta keywords", "icons/tags.svg", false},
    {"h1", "H1", "icons/heading-1.svg", false},
    {"h2", "H2", "icons/heading-2.svg", false},
    {"content", "Content", "icons/file-text.svg", false},
    {"images", "Images", "icons/image.svg", false},
    {"canonicals", "Canonicals", "icons/copy-check.svg", false},
    {"directives", "Robots rules", "icons/bot.svg", false},
    {"hreflang", "Hreflang", "icons/languages.svg", false},
    {"javascript", "JavaScript", "icons/braces.svg", false},
    {"links", "Links", "icons/link.svg", false},
    {"amp", "AMP", "icons/zap.svg", false},
    {"structured_data", "Structured data", "icons/code-xml.svg", false},
    {"social", "Social", "icons/share-2.svg", false},
    {"sitemaps", "Sitemaps", "icons/map.svg", false},
    {"mobile", "Mobile", "icons/smartphone.svg", false},
    {"accessibility", "Accessibility", "icons/accessibility.svg", false},
    {"validation", "HTML structure", "icons/badge-check.svg", false},
    {"custom_search", "Text finder", "icons/search.svg", false},
    {"custom_extraction", "Extractors", "icons/pickaxe.svg", false},
    {"custom_js", "Page scripts", "icons/square-terminal.svg", false},
    {"performance", "Performance", "icons/gauge.svg", false},
    {"geo", "AI readiness", "icons/sparkles.svg", false},
    {"logs", "Bot hits", "icons/bot.svg", true},
}};

// Paired by position with kGroupTabs, so a group has to be added, moved or removed in both. Tabs
// 4, 17, 25 and 26 are in no group; they are the ones shown_under maps to another tab.
constexpr std::array<TabGroup, kTabGroupCount> kGroups = {{
    {"pages", "crawl.tab_group.pages", "icons/layers.svg"},
    {"on_page", "crawl.tab_group.on_page", "icons/file-text.svg"},
    {"indexing", "crawl.tab_group.indexing", "icons/map.svg"},
    {"links", "crawl.tab_group.links", "icons/link.svg"},
    {"server", "crawl.tab_group.server", "icons/server.svg"},
    {"rendering", "crawl.tab_group.rendering", "icons/app-window.svg"},
    {"markup", "crawl.tab_group.markup", "icons/code-xml.svg"},
    {"geo", "crawl.tab_group.geo", "icons/sparkles.svg"},
    {"your_rules", "crawl.tab_group.your_rules", "icons/search.svg"},
}};

// The groups' own tabs; the side views are inserted by tab_group_tabs.
const std::array<std::vector<TabKind>, kTabGroupCount> kGroupTabs = {{
    {0, 1},
    {5, 6, 8, 9, 10, 11, 7},
    {13, 12, 20, 14},
    {16},
    {3, 2, 29},
    {15, 27, 22, 21},
    {18, 19, 23},
    {28},
    {24},
}};

constexpr std::array<TabKind, kTabCount> kCatalogueOrder = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,
                                                            10, 11, 12, 13, 14, 15, 16, 17, 18, 19,
                                                            20, 21, 27, 22, 23, 24, 25, 26, 28, 29};

// One part between separators: kept, or its first letter lowered.
QString lower_part(const QString& part) {
  // Trimmed only for the name check, so "(Chrome)" is recognised and comes back with its brackets.
  // These names need a list because a single leading capital looks like any other word.
  QString stripped = part;
  while (!stripped.isEmpty() && !stripped.front().isLetterOrNumber()) stripped.remove(0, 1);
  while (!stripped.isEmpty() && !stripped.back().isLetterOrNumber()) stripped.chop(1);
  for (const char* name : {"Chromium", "Chrome", "Flesch", "Google"}) {
    if (stripped == QLatin1String(name)) return part;
  }
  // UTF-32 gives one element per code point, so a letter that takes two UTF-16 units is tested and
  // lowered whole.
  const std::u32string chars = part.toStdU32String();
  for (char32_t c : chars) {
    if (c >= U'0' && c <= U'9') return part;
  }
  // A capital after the first character marks an abbreviation or a mixed-case name, such as "HTML"
  // or "JavaScript", which stays as written. The count includes punctuation, so "(Title)" stays
  // too.
  for (std::size_t i = 1; i < chars.size(); ++i) {
    if (QChar::isUpper(chars[i])) return part;
  }
  for (std::size_t i = 0; i < chars.size(); ++i) {
    if (!QChar::isLetter(chars[i])) continue;
    const std::u32string before(chars.begin(), chars.begin() + static_cast<std::ptrdiff_t>(i));
    const std::u32string after(chars.begin() + static_cast<std::ptrdiff_t>(i) + 1, chars.end());
    return QString::fromStdU32String(before) + QString::fromUcs4(&chars[i], 1).toLower() +
           QString::fromStdU32String(after);
  }
  // Reached when the part has no letter, such as "&" or the empty part between two separators.
  return part;
}

}  // namespace

std::string_view tab_id(TabKind tab) { return tab < kTabCount ? kTabs[tab].id : std::string_view{}; }
std::string_view tab_english_name(TabKind tab) { return tab < kTabCount ? kTabs[tab].name : std::string_view{}; }

std::string_view tab_icon(TabKind tab) {
  if (tab < kTabCount) return kTabs[tab].icon;
  switch (tab) {
    case kImportedTab: return "icons/upload.svg";
    case kBrokenTab: return "icons/unlink.svg";
    case kOpportunitiesTab: return "icons/link.svg";
    default: return {};
  }
}

bool tab_has_badge(TabKind tab) { return tab < kTabCount && kTabs[tab].badge; }

// Meant for tabs 0 to 29: the side views have no id, so they would give just ".all".
std::string tab_all_filter(TabKind tab) { return std::string(tab_id(tab)) + ".all"; }

TabKind tab_of_filter(std::string_view filter_id) {
  // Without a dot, find returns npos and the whole text is the prefix, so "links" finds the same
  // tab as "links.all".
  const std::string_view prefix = filter_id.substr(0, filter_id.find('.'));
  for (TabKind t = 0; t < kTabCount; ++t) {
    if (kTabs[t].id == prefix) return t;
  }
  return 0;
}

// The targets 0, 21 and 24 map to themselves, so one call is enough.
TabKind shown_under(TabKind tab) {
  switch (tab) {
    case 4: return 0;
    case 17: return 21;
    case 25:
    case 26: return 24;
    default: return tab;
  }
}

std::uint8_t bot_hit_code(std::string_view filter_id) {
  if (filter_id == "logs.hit_not_in_crawl") return 3;
  if (filter_id == "logs.indexable_never_hit") return 4;
  if (filter_id == "logs.bot_error") return 5;
  if (filter_id == "logs.hit_despite_robots") return 8;
  // Other filters of the bot-hits tab, "logs.all" included, end here as well.
  return kKeepFilter;
}

std::span<const TabGroup> tab_groups() { return kGroups; }

std::vector<TabKind> tab_group_tabs(std::size_t group) {
  std::vector<TabKind> out;
  if (group >= kTabGroupCount) return out;
  for (TabKind tab : kGroupTabs[group]) {
    out.push_back(tab);
    // Placed by the tab before it and not by group, so the side views follow external and links if
    // those move to another group.
    if (tab == 1) out.push_back(kImportedTab);
    if (tab == 16) {
      out.push_back(kBrokenTab);
      out.push_back(kOpportunitiesTab);
    }
  }
  return out;
}

// Holds 29 entries, the 26 grouped tabs and the three side views, so a tab shown under another is
// not a stop of its own.
std::vector<TabKind> cycle_order() {
  std::vector<TabKind> out;
  for (std::size_t g = 0; g < kTabGroupCount; ++g) {
    for (TabKind tab : tab_group_tabs(g)) out.push_back(tab);
  }
  return out;
}

std::span<const TabKind> catalogue_tab_order() { return kCatalogueOrder; }

// For example, "HTTP Status Code" becomes "HTTP status code" and "Top-Level Page" becomes
// "Top-level page".
std::string sentence_case(std::string_view text) {
  const QString all = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString out;
  QString part;
  bool first = true;
  auto flush = [&] {
    // The first part is kept even when it is empty, so after a leading space the first word is
    // already lowered: " Open" becomes " open".
    out += first ? part : lower_part(part);
    first = false;
    part.clear();
  };
  for (QChar c : all) {
    if (c == QLatin1Char(' ') || c == QLatin1Char('-')) {
      flush();
      out += c;
    } else {
      part += c;
    }
  }
  // No separator follows the last part, so without this call the last word would be lost.
  flush();
  return out.toStdString();
}

std::string english_text_transform(std::string_view text) {
  // Only the exact code "en" matches; a regional code such as "en-GB" would leave the text
  // unchanged.
  if (current_locale() != "en") return std::string(text);
  return sentence_case(text);
}

}  // namespace quarnel::app::screens
