/*
 * Builds the menu model from hand-set window states and checks it as plain data: titles, labels,
 * actions, ticks and disabled flags. A test fills a MenuBarState, passes it to build_menu_bar and
 * looks entries up by label or position; the Alt letters and the two item builders are also called
 * directly. The labels depend on the current locale, which is shared by the whole process, so the
 * locale has to be set before a menu is built. Under the fixture's locale, expected labels can be
 * written as translation keys.
 */
#include "app/window/menu_bar.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app {
namespace {

class MenuBar : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("xx-keys");  // labels read as their keys
  }
  // The locale outlives a test, and some tests switch it midway; without this the next user of the
  // process would start in whatever language was left.
  void TearDown() override { set_current_locale("en"); }

  // The result refers into `menus`, so it is valid only as long as that vector. A missing title
  // records a failure and yields the first menu, which lets the test run on but needs a non-empty
  // vector.
  static const Menu& menu(const std::vector<Menu>& menus, std::string_view title) {
    for (const Menu& m : menus) {
      if (m.title == title) return m;
    }
    ADD_FAILURE() << "no menu " << title;
    return menus.front();
  }
  // Searches depth first in entry order, going into submenus, and returns the first command with
  // that label. Submenu titles themselves are not matched. The result is null when nothing matches
  // and otherwise points into `m`.
  static const MenuCommand* find(const Menu& m, std::string_view label) {
    for (const MenuEntry& entry : m.entries) {
      if (const auto* c = std::get_if<MenuCommand>(&entry); c && c->label == label) return c;
      if (const auto* s = std::get_if<MenuSubmenu>(&entry)) {
        if (const MenuCommand* c = find(s->get(), label)) return c;
      }
    }
    return nullptr;
  }
  // Looks at the direct entries only, unlike find. On a miss it records a failure and hands back
  // `m` itself, so the checks after it then run against the wrong menu.
  static const Menu& submenu(const Menu& m, std::string_view title) {
    for (const MenuEntry& entry : m.entries) {
      if (const auto* s = std::get_if<MenuSubmenu>(&entry); s && s->get().title == title) return s->get();
    }
    ADD_FAILURE() << "no submenu " << title;
    return m;
  }
};

TEST_F(MenuBar, EightMenusInOrder) {
  std::vector<std::string> titles;
  for (const Menu& m : build_menu_bar({})) {
    titles.push_back(m.title);
    EXPECT_FALSE(m.disabled);
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"menu.file.title", "menu.edit.title", "menu.view.title",
                                              "menu.crawl.title", "menu.export.title", "menu.reports.title",
                                              "menu.visualisations.title", "menu.help.title"}));
}

// Each title takes its first letter no title before it took; a title in a
// script without such letters borrows its English title's in brackets; a
// title's own "&" shows as itself.
TEST_F(MenuBar, TitlesTakeDistinctAltLetters) {
  const std::vector<std::string> english = english_menu_titles();
  EXPECT_EQ(english, (std::vector<std::string>{"File", "Edit", "View", "Crawl", "Export", "Reports", "Graphs", "Help"}));
  struct Case {
    const char* locale;
    std::string letters;
    std::vector<std::string> marked;
  };
  // German shows the skipping: by "Berichte" both B and E are taken, by "Bearbeiten" and "Export",
  // so it gets R. In English "Edit" has E, which leaves X for "Export". An empty `marked` list
  // skips the comparison of whole titles.
  const Case cases[] = {
      {"en", "FEVCXRGH", {"&File", "&Edit", "&View", "&Crawl", "E&xport", "&Reports", "&Graphs", "&Help"}},
      {"de", "DBACERGH", {"&Datei", "&Bearbeiten", "&Ansicht", "&Crawl", "&Export", "Be&richte", "&Graphen", "&Hilfe"}},
      {"ja", "FEVCXRGH", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    set_current_locale(c.locale);
    std::vector<std::string> titles;
    for (const Menu& m : build_menu_bar({})) titles.push_back(m.title);
    const std::vector<TitleMnemonic> mnemonics = title_mnemonics(titles, english);
    ASSERT_EQ(mnemonics.size(), titles.size());
    std::string letters;
    for (std::size_t i = 0; i < mnemonics.size(); ++i) {
      letters += mnemonics[i].letter;
      EXPECT_NE(mnemonics[i].letter, 0) << titles[i];
      EXPECT_EQ(mnemonics[i].plain, titles[i]) << "a title without a \"&\" shows unchanged";
      // The marker stands before the letter, in the title or in its brackets.
      const std::size_t marker = mnemonics[i].marked.find('&');
      // Has to stop the test here: npos + 1 wraps to 0, and the next check would then read the
      // title's first character as if it were marked.
      ASSERT_NE(marker, std::string::npos) << titles[i];
      // The marked letter keeps the title's own case, 'x' in "E&xport", while `letter` is upper
      // case. The cast is needed because toupper is undefined for negative char values.
      EXPECT_EQ(std::toupper(static_cast<unsigned char>(mnemonics[i].marked[marker + 1])), mnemonics[i].letter);
    }
    EXPECT_EQ(std::set<char>(letters.begin(), letters.end()).size(), letters.size()) << letters;
    EXPECT_EQ(letters, c.letters);
    if (!c.marked.empty()) {
      std::vector<std::string> marked;
      for (const TitleMnemonic& m : mnemonics) marked.push_back(m.marked);
      EXPECT_EQ(marked, c.marked);
    }
  }
  set_current_locale("ja");
  // Titles and English titles pair up by index, so one title against the full English list is
  // matched with "File" and borrows F.
  EXPECT_EQ(title_mnemonics({translate("menu.file.title").str()}, english).front().marked,
            translate("menu.file.title").str() + "(&F)");
  // The marker goes before R and the title's own "&" is doubled, giving "&R" + "&&" + "D".
  const auto ampersand = title_mnemonics({"R&D", "Q"}, {"R&D", "Q"});
  EXPECT_EQ(ampersand[0].marked, "&R&&D");
  EXPECT_EQ(ampersand[0].plain, "R&&D");
  EXPECT_EQ(ampersand[1].letter, 'Q');
}

TEST_F(MenuBar, OpenRecentShowsTheFirstFiveUrlsUnchanged) {
  // Copied into a Menu by value: the reference from submenu points into the temporary vector,
  // which is gone at the end of this statement.
  const Menu empty = submenu(menu(build_menu_bar({}), "menu.file.title"), "menu.file.open_recent");
  ASSERT_EQ(empty.entries.size(), 1u);
  const auto& none = std::get<MenuCommand>(empty.entries[0]);
  EXPECT_EQ(none.label, "menu.file.no_recent");
  EXPECT_TRUE(none.disabled);

  MenuBarState state;
  // Seven addresses for five places, so "f" and "g" get no entry. One is spelt like a translation
  // key and must still appear as that same text.
  state.recent_urls = {"https://a.test/", "menu.file.quit", "https://c.test", "d", "e", "f", "g"};
  const Menu recent = submenu(menu(build_menu_bar(state), "menu.file.title"), "menu.file.open_recent");
  ASSERT_EQ(recent.entries.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    const auto& entry = std::get<MenuCommand>(recent.entries[i]);
    EXPECT_EQ(entry.label, state.recent_urls[i]);
    // Relies on the OpenRecent actions being consecutive enumerators: entry 4 must carry
    // OpenRecent0 + 4.
    EXPECT_EQ(entry.action, static_cast<Action>(static_cast<int>(Action::OpenRecent0) + static_cast<int>(i)));
    EXPECT_FALSE(entry.disabled);
    EXPECT_FALSE(entry.ticked);
  }
}

TEST_F(MenuBar, CrawlControlsFollowTheCrawlState) {
  struct Case {
    const char* name;
    bool crawling, paused, analysing;
    bool start, pause_enabled, stop;
    const char* pause_label;
  };
  const Case cases[] = {
      {"idle", false, false, false, true, false, false, "menu.crawl.pause"},
      {"crawling", true, false, false, false, true, true, "menu.crawl.pause"},
      // A paused crawl can be ended.
      {"paused", false, true, false, false, true, true, "menu.crawl.resume"},
      {"analysing", false, false, true, false, false, false, "menu.crawl.pause"},
  };
  for (const Case& c : cases) {
    MenuBarState state;
    state.crawling = c.crawling;
    state.paused = c.paused;
    state.analysing = c.analysing;
    const Menu crawl = menu(build_menu_bar(state), "menu.crawl.title");
    // Taken by position because the second entry's label changes between Pause and Resume while
    // its action stays the same. std::get throws if one of these places holds a separator or
    // submenu.
    const auto& start = std::get<MenuCommand>(crawl.entries[0]);
    const auto& pause = std::get<MenuCommand>(crawl.entries[1]);
    const auto& stop = std::get<MenuCommand>(crawl.entries[2]);
    EXPECT_EQ(!start.disabled, c.start) << c.name;
    EXPECT_EQ(pause.label, c.pause_label) << c.name;
    EXPECT_EQ(pause.action, Action::PauseResume) << c.name;
    EXPECT_EQ(!pause.disabled, c.pause_enabled) << c.name;
    EXPECT_EQ(!stop.disabled, c.stop) << c.name;
  }
}

TEST_F(MenuBar, ScreenDependentEntries) {
  struct Case {
    bool on_crawl_screen, list_mode;
    bool panels_enabled, site_ticked;
  };
  // The panel entries need only the crawl screen; the site mode tick also needs list mode off. The
  // list mode entry stays unticked in all three cases, even with list mode on.
  for (const Case& c : {Case{false, false, false, false}, Case{true, false, true, true}, Case{true, true, true, false}}) {
    MenuBarState state;
    state.on_crawl_screen = c.on_crawl_screen;
    state.list_mode = c.list_mode;
    // Kept in a local because `view` and `crawl` below refer into it.
    const auto menus = build_menu_bar(state);
    const Menu& view = menu(menus, "menu.view.title");
    EXPECT_EQ(!find(view, "menu.view.toggle_right_panel")->disabled, c.panels_enabled);
    EXPECT_EQ(!find(view, "menu.view.toggle_details_panel")->disabled, c.panels_enabled);
    const Menu& crawl = menu(menus, "menu.crawl.title");
    EXPECT_EQ(find(crawl, "menu.crawl.mode_spider")->ticked, c.site_ticked);
    EXPECT_FALSE(find(crawl, "menu.crawl.mode_list")->ticked);
  }
}

TEST_F(MenuBar, UpdateCheckOnlyWithAReadyUpdater) {
  for (auto [updater, enabled] : {std::pair{UpdaterAvailability::ready, true}, std::pair{UpdaterAvailability::busy, false},
                                  std::pair{UpdaterAvailability::absent, false}}) {
    MenuBarState state;
    state.updater = updater;
    EXPECT_EQ(!find(menu(build_menu_bar(state), "menu.help.title"), "menu.check_for_updates")->disabled, enabled);
  }
}

TEST_F(MenuBar, ConfigurationSectionsClampToTheLast) {
  const Menu sections = submenu(menu(build_menu_bar({}), "menu.crawl.title"), "menu.crawl.configuration");
  ASSERT_EQ(sections.entries.size(), 12u);
  EXPECT_EQ(std::get<MenuCommand>(sections.entries[0]).label, "menu.crawl.config.spider");
  EXPECT_EQ(std::get<MenuCommand>(sections.entries[11]).action, Action::ConfigSection11);
  for (std::size_t index : {11u, 12u, 200u}) EXPECT_EQ(config_section_menu_label(index), "menu.crawl.config.preferences");
  // Positions 10 to 13 run past the last section, yet none is dropped: four entries come back, and
  // the last one carries section 11's action.
  const auto beyond = config_section_menu_items(10, 14);
  ASSERT_EQ(beyond.size(), 4u);
  EXPECT_EQ(beyond[0].action, Action::ConfigSection10);
  EXPECT_EQ(beyond[3].action, Action::ConfigSection11);
  // Numbering starts at 3, so the three addresses would be numbers 3, 4 and 5. The limit of five
  // entries does not cut the list.
  const auto recent = recent_address_menu_items({"a", "b", "c"}, 5, 3);
  ASSERT_EQ(recent.size(), 3u);
  EXPECT_EQ(recent[0].action, Action::OpenRecent3);
  EXPECT_EQ(recent[2].action, Action::OpenRecent4);  // clamped
}

TEST_F(MenuBar, LabelsFollowTheLanguageButUrlsDoNot) {
  MenuBarState state;
  state.recent_urls = {"https://shop.test/"};
  set_current_locale("en");
  const auto english = build_menu_bar(state);
  EXPECT_EQ(english[0].title, "File");
  // The address sits in the Open recent submenu, which find reaches by recursion.
  EXPECT_NE(find(english[0], "https://shop.test/"), nullptr);
  set_current_locale("xx");
  // Labels are made when the model is built, so a language change shows only in a new one;
  // `english` keeps its old strings.
  const auto pseudo = build_menu_bar(state);
  EXPECT_NE(pseudo[0].title, "File");
  EXPECT_NE(find(pseudo[0], "https://shop.test/"), nullptr);
}

}  // namespace
}  // namespace quarnel::app
