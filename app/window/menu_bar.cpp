/*
 * Builds the menu bar as plain data, made afresh from a MenuBarState on each call, without
 * touching a widget. The fixed texts are looked up in the current locale while building, so a
 * change of language or state shows only in menus built after it. An entry carries either an
 * Action or an EditRole, and its key text is derived from whichever is set. The Alt letters are
 * worked out separately, from the finished titles and their English counterparts, and the two
 * lists are paired by position. Recent addresses and configuration sections reach their actions by
 * counting on from a first enumerator, so the order of those enumerators matters.
 */
#include "app/window/menu_bar.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "app/i18n/translate.h"

namespace quarnel::app {
namespace {

// The position is also the offset from Action::ConfigSection0, so reordering the keys changes
// which action a label triggers. A new section also means raising the 12 in crawl_menu() and the
// 11 in config_section_menu_items().
constexpr std::array<std::string_view, 12> kConfigSectionKeys = {
    "menu.crawl.config.spider",          "menu.crawl.config.limits",     "menu.crawl.config.rendering",
    "menu.crawl.config.robots",          "menu.crawl.config.url_rewriting", "menu.crawl.config.include_exclude",
    "menu.crawl.config.speed",           "menu.crawl.config.user_agent", "menu.crawl.config.custom_search",
    "menu.crawl.config.content",         "menu.crawl.config.authentication", "menu.crawl.config.preferences",
};

// Keep the order of build_menu_bar(): title_mnemonics() lends the English letter at position i to
// the title at position i.
constexpr std::array<std::string_view, 8> kTitleKeys = {
    "menu.file.title",    "menu.edit.title",    "menu.view.title",          "menu.crawl.title",
    "menu.export.title",  "menu.reports.title", "menu.visualisations.title", "menu.help.title",
};

std::string tr(std::string_view key) { return translate(key).str(); }

// Gives 0 for anything but an ASCII letter. The bytes of a multi-byte UTF-8 character lie outside
// both ranges, so accented and non-Latin characters are passed over.
char upper_ascii_letter(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 'A');
  if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

// Qt takes a single & in a menu title as the mark of the Alt letter and && as a plain &, so "R&D"
// has to become "R&&D".
std::string doubled_ampersands(std::string_view text) {
  std::string out;
  for (char c : text) {
    out += c;
    if (c == '&') out += '&';
  }
  return out;
}

// The first letter of `title` not in `taken`, with its byte position.
std::optional<std::pair<std::size_t, char>> free_letter(std::string_view title, const std::string& taken) {
  for (std::size_t i = 0; i < title.size(); ++i) {
    const char letter = upper_ascii_letter(title[i]);
    // With E taken, "Edit" gives position 1 and 'D'. An ASCII byte never occurs inside a
    // multi-byte UTF-8 character, so the caller can cut the title at this position.
    if (letter != 0 && taken.find(letter) == std::string::npos) return std::pair{i, letter};
  }
  return std::nullopt;
}

MenuCommand command(std::string_view key, Action action) { return MenuCommand{tr(key), action}; }

// Leaves the action empty on purpose: menu_key_text() looks at the role only when there is no
// action.
MenuCommand edit(std::string_view key, EditRole role) {
  MenuCommand entry{tr(key), std::nullopt};
  entry.role = role;
  return entry;
}

// The text fields' own strokes: the window binds none of them.
std::string_view edit_role_stroke(EditRole role) {
  switch (role) {
    case EditRole::cut: return "ctrl-x";
    case EditRole::copy: return "ctrl-c";
    case EditRole::paste: return "ctrl-v";
    case EditRole::select_all: return "ctrl-a";
    case EditRole::undo: return "ctrl-z";
    case EditRole::redo: return "ctrl-shift-z";
    // Leads to the empty stroke below; menu_key_text() returns before asking for it.
    case EditRole::none: break;
  }
  return {};
}

// Takes the entry by value and hands it back, so it can wrap command() inside a menu's list. It
// overwrites the flag rather than adding to it.
MenuCommand disabled_if(MenuCommand entry, bool disabled) {
  entry.disabled = disabled;
  return entry;
}

MenuEntry submenu(std::string_view key, std::vector<MenuEntry> entries) {
  return MenuSubmenu{{Menu{tr(key), std::move(entries)}}};
}

// Holds only while the numbered actions are consecutive enumerators. The offset is not checked
// here, so callers cap it first: ConfigSection0 with offset 3 is the fourth section's action.
Action offset_action(Action first, std::size_t offset) {
  return static_cast<Action>(static_cast<std::size_t>(first) + offset);
}

Menu file_menu(const MenuBarState& state) {
  std::vector<MenuEntry> recent;
  if (state.recent_urls.empty()) {
    // Disabled, so its action never dispatches.
    MenuCommand none = command("menu.file.no_recent", Action::ShowAbout);
    none.disabled = true;
    recent.push_back(std::move(none));
  } else {
    // At most five addresses, numbered from 0, so the entry at position i carries OpenRecent0 + i.
    for (MenuCommand& entry : recent_address_menu_items(state.recent_urls, 5, 0)) recent.push_back(std::move(entry));
  }
  return Menu{tr("menu.file.title"),
              {
                  command("menu.file.new_crawl", Action::NewCrawl),
                  command("menu.file.open_crawl", Action::OpenCrawl),
                  submenu("menu.file.open_recent", std::move(recent)),
                  command("menu.file.import_data", Action::ImportData),
                  command("menu.file.import_logs", Action::ImportLogs),
                  command("menu.file.save_crawl", Action::SaveCrawl),
                  MenuSeparator{},
                  command("menu.file.save_profile", Action::SaveProfile),
                  command("menu.file.load_profile", Action::LoadProfile),
                  MenuSeparator{},
                  command("menu.file.export_view", Action::ExportView),
                  command("menu.file.export_all_tabs", Action::ExportAllTabs),
                  MenuSeparator{},
                  submenu("menu.file.generate", {command("menu.sitemaps.xml", Action::SitemapXml),
                                                 command("menu.sitemaps.image", Action::SitemapImage)}),
                  MenuSeparator{},
                  command("menu.settings", Action::OpenSettings),
                  command("menu.file.quit", Action::Quit),
              }};
}

// Only the last entry has an Action; the others are known by their role alone.
Menu edit_menu() {
  return Menu{tr("menu.edit.title"),
              {
                  edit("menu.edit.undo", EditRole::undo),
                  edit("menu.edit.redo", EditRole::redo),
                  MenuSeparator{},
                  edit("menu.edit.cut", EditRole::cut),
                  edit("menu.edit.copy", EditRole::copy),
                  edit("menu.edit.paste", EditRole::paste),
                  edit("menu.edit.select_all", EditRole::select_all),
                  MenuSeparator{},
                  command("menu.edit.find_in_table", Action::FocusSearch),
              }};
}

// The right and details panels can be toggled only on the crawl screen; the other entries stay
// enabled on every screen.
Menu view_menu(const MenuBarState& state) {
  return Menu{tr("menu.view.title"),
              {
                  command("menu.view.toggle_sidebar", Action::ToggleSidebar),
                  disabled_if(command("menu.view.toggle_right_panel", Action::ToggleRightPanel), !state.on_crawl_screen),
                  disabled_if(command("menu.view.toggle_details_panel", Action::ToggleDetailPanel),
                              !state.on_crawl_screen),
                  MenuSeparator{},
                  command("menu.view.next_tab", Action::NextTab),
                  command("menu.view.previous_tab", Action::PrevTab),
                  MenuSeparator{},
                  command("menu.view.toggle_theme", Action::ToggleTheme),
                  MenuSeparator{},
                  command("menu.view.go_crawl", Action::GoCrawl),
                  command("menu.view.go_list", Action::GoList),
                  command("menu.view.go_serp", Action::GoSerp),
                  command("menu.view.go_compare", Action::GoCompare),
                  command("menu.view.go_visualise", Action::GoVisualise),
                  command("menu.view.go_download", Action::GoDownload),
                  command("menu.view.go_ai_pages", Action::GoAiPages),
                  command("menu.view.go_history", Action::GoHistory),
                  command("menu.view.go_scheduler", Action::GoScheduler),
                  command("menu.view.go_plugins", Action::GoPlugins),
              }};
}

Menu crawl_menu(const MenuBarState& state) {
  // A crawl can be both paused and stopped. Then this is false and Start is enabled, Resume is
  // enabled because paused is set, and Stop is disabled. While only analysing is set, all three
  // are disabled.
  const bool in_progress = state.crawling || (state.paused && !state.stopped) || state.analysing;
  MenuCommand site = command("menu.crawl.mode_spider", Action::ModeSite);
  // The tick needs both conditions: on another screen, or on the crawl screen in list mode, no
  // entry of the mode submenu is ticked.
  site.ticked = state.on_crawl_screen && !state.list_mode;
  std::vector<MenuEntry> sections;
  for (MenuCommand& entry : config_section_menu_items(0, 12)) sections.push_back(std::move(entry));
  return Menu{tr("menu.crawl.title"),
              {
                  disabled_if(command("menu.crawl.start", Action::StartCrawl), in_progress),
                  disabled_if(command(state.paused ? "menu.crawl.resume" : "menu.crawl.pause", Action::PauseResume),
                              !(state.crawling || state.paused)),
                  // A paused crawl can be ended too; a stopped one has nothing left to stop.
                  disabled_if(command("menu.crawl.stop", Action::StopCrawl),
                              !(state.crawling || (state.paused && !state.stopped))),
                  MenuSeparator{},
                  submenu("menu.crawl.mode", {std::move(site), command("menu.crawl.mode_list", Action::ModeList),
                                              command("menu.crawl.mode_serp", Action::ModeSerp),
                                              command("menu.crawl.mode_compare", Action::ModeCompare)}),
                  submenu("menu.crawl.configuration", std::move(sections)),
                  command("menu.crawl.open_configuration", Action::OpenConfig),
              }};
}

// Takes no state, so nothing here is greyed out when there is no crawl; the receiver of the action
// has to deal with an empty one. The same goes for the reports menu.
Menu export_menu() {
  return Menu{tr("menu.export.title"),
              {
                  command("menu.export.internal_all", Action::BulkInternal),
                  command("menu.export.client_errors", Action::BulkClientErr),
                  command("menu.export.titles_missing", Action::BulkTitlesMissing),
                  command("menu.export.titles_duplicate", Action::BulkTitlesDup),
                  command("menu.export.images_missing_alt", Action::BulkImagesAlt),
                  command("menu.export.orphan_urls", Action::BulkOrphans),
                  MenuSeparator{},
                  command("menu.export.all_inlinks", Action::BulkAllInlinks),
                  command("menu.export.all_anchor_text", Action::BulkAnchorText),
                  command("menu.export.external_links", Action::BulkExternalLinks),
                  command("menu.export.broken_links", Action::BulkBrokenLinks),
                  command("menu.export.link_opportunities", Action::BulkLinkOpportunities),
                  command("menu.export.redirect_chains", Action::BulkRedirectChains),
                  MenuSeparator{},
                  command("menu.export.all_issues", Action::BulkIssues),
                  command("menu.export.response_headers", Action::BulkResponseHeaders),
                  command("menu.export.cookies", Action::BulkCookies),
              }};
}

Menu reports_menu() {
  return Menu{tr("menu.reports.title"),
              {
                  command("menu.reports.crawl_overview", Action::ReportCrawlOverview),
                  command("menu.reports.all_redirects", Action::ReportRedirects),
                  command("menu.reports.redirect_chains", Action::ReportRedirectChains),
                  command("menu.reports.canonical_chains", Action::ReportCanonicalChains),
                  command("menu.reports.hreflang", Action::ReportHreflang),
                  command("menu.reports.insecure_content", Action::ReportInsecure),
                  command("menu.reports.serp_summary", Action::ReportSerp),
                  command("menu.reports.orphan_pages", Action::ReportOrphans),
                  command("menu.reports.structured_data", Action::ReportStructuredData),
                  command("menu.reports.http_header_summary", Action::ReportHeaders),
              }};
}

// The first entry shares its action with the View menu's visualise entry, so both do the same and
// show the same key text.
Menu graphs_menu() {
  return Menu{tr("menu.visualisations.title"),
              {
                  command("menu.visualisations.crawl_force", Action::GoVisualise),
                  command("menu.visualisations.directory_tree", Action::DirectoryTreeVis),
              }};
}

// Checking for updates is offered only in the ready state; every other updater state disables it.
Menu help_menu(const MenuBarState& state) {
  return Menu{tr("menu.help.title"),
              {
                  command("menu.help.documentation", Action::OpenDocs),
                  command("menu.help.ask_support", Action::AskSupport),
                  command("menu.help.keyboard_shortcuts", Action::ShowShortcuts),
                  MenuSeparator{},
                  disabled_if(command("menu.check_for_updates", Action::CheckForUpdates),
                              state.updater != UpdaterAvailability::ready),
                  command("menu.about", Action::ShowAbout),
              }};
}

}  // namespace

// The action takes precedence over the role, and an entry with neither has no key text. Copy, for
// example, has no action, so its role gives "ctrl-c", which is then turned into Qt's text for it.
std::optional<std::string> menu_key_text(const MenuCommand& command) {
  if (command.action) return key_sequence_of(*command.action);
  if (command.role == EditRole::none) return std::nullopt;
  return qt_key_sequence_text(edit_role_stroke(command.role));
}

// The order is relied on elsewhere: it has to match kTitleKeys, and File has to stay first.
std::vector<Menu> build_menu_bar(const MenuBarState& state) {
  std::vector<Menu> menus;
  menus.push_back(file_menu(state));
  menus.push_back(edit_menu());
  menus.push_back(view_menu(state));
  menus.push_back(crawl_menu(state));
  menus.push_back(export_menu());
  menus.push_back(reports_menu());
  menus.push_back(graphs_menu());
  menus.push_back(help_menu(state));
  return menus;
}

// Hands out letters greedily from left to right, so an earlier title wins a shared letter. File,
// Edit, View, Crawl, Export get F, E, V, C and then X, because E is gone, and the last is marked
// "E&xport". A title with no free letter of its own tries the English one at its position, and
// goes without if that is taken too.
std::vector<TitleMnemonic> title_mnemonics(const std::vector<std::string>& titles,
                                           const std::vector<std::string>& english_titles) {
  // The English letters first: a title of another script borrows its own.
  std::string english_letters;
  for (const std::string& title : english_titles) {
    const auto found = free_letter(title, english_letters);
    // The space keeps the positions aligned when an English title finds no letter. It can't block
    // a later title, since only letters are looked up.
    english_letters += found ? found->second : ' ';
  }
  std::vector<TitleMnemonic> out;
  std::string taken;
  for (std::size_t i = 0; i < titles.size(); ++i) {
    const std::string& title = titles[i];
    TitleMnemonic mnemonic;
    mnemonic.plain = doubled_ampersands(title);
    if (const auto found = free_letter(title, taken)) {
      mnemonic.letter = found->second;
      // The position counts bytes of the raw title, so the cut comes before the doubling. "A&B"
      // with A taken is cut at 2 and becomes "A&&&B": a plain & followed by the marked B.
      mnemonic.marked = doubled_ampersands(std::string_view(title).substr(0, found->first)) + "&" +
                        doubled_ampersands(std::string_view(title).substr(found->first));
    } else {
      // A list of English titles shorter than the titles counts as having no letter to lend.
      const char borrowed = i < english_letters.size() ? english_letters[i] : ' ';
      mnemonic.marked = doubled_ampersands(title);
      if (borrowed != ' ' && taken.find(borrowed) == std::string::npos) {
        mnemonic.letter = borrowed;
        // A borrowed F is appended as "(&F)", since the title itself has no free letter to mark.
        mnemonic.marked += std::string("(&") + borrowed + ")";
      }
    }
    // Borrowed letters count as taken too, so no two titles end up with the same one.
    if (mnemonic.letter != 0) taken += mnemonic.letter;
    out.push_back(std::move(mnemonic));
  }
  return out;
}

std::vector<std::string> english_menu_titles() {
  std::vector<std::string> out;
  // Asks for English by name, whatever the current locale is. A missing text falls back to its
  // key, which keeps the list at full length and in step with the titles.
  for (std::string_view key : kTitleKeys) out.emplace_back(resolve_locale("en", key).value_or(key));
  return out;
}

// An index past the end gives the last section's label instead of reading outside the array.
std::string config_section_menu_label(std::size_t index) {
  return tr(kConfigSectionKeys[std::min<std::size_t>(index, kConfigSectionKeys.size() - 1)]);
}

std::vector<MenuCommand> recent_address_menu_items(const std::vector<std::string>& urls, std::size_t max_entries,
                                                   std::size_t first_number) {
  std::vector<MenuCommand> entries;
  const std::size_t count = std::min(max_entries, urls.size());
  for (std::size_t i = 0; i < count; ++i) {
    // Caps the offset at 4, so the action can't run past OpenRecent0 + 4 whatever first_number is.
    const std::size_t number = std::min<std::size_t>(first_number + i, 4);
    entries.push_back(MenuCommand{urls[i], offset_action(Action::OpenRecent0, number)});
  }
  return entries;
}

// Covers first up to but not including end, and gives an empty list when first is not below end:
// 10 and 12 give authentication and preferences. Label and action are both capped at 11, so they
// stay on the same section.
std::vector<MenuCommand> config_section_menu_items(std::size_t first, std::size_t end) {
  std::vector<MenuCommand> entries;
  for (std::size_t i = first; i < end; ++i) {
    entries.push_back(
        MenuCommand{config_section_menu_label(i), offset_action(Action::ConfigSection0, std::min<std::size_t>(i, 11))});
  }
  return entries;
}

}  // namespace quarnel::app
