/*
 * Drives QuarnelApp, the root widget, against a demo backend and checks the state, child widgets
 * and toasts that come of it. Tests act through dispatch(), poll_tick(), switch_screen() or
 * clicks, call render() where a redraw is needed, and find widgets by object name. Screens fetch
 * part of their data in the background, so such results are awaited with qWaitFor() before they
 * are compared. Tick numbers matter: a multiple of five makes the root read the backend again, any
 * other number only delivers the events passed in. Locale, theme, appearance source and
 * application font are process-wide, so they outlive a single test.
 */
#include "app/window/root_view.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QKeySequence>
#include <QMenu>
#include <QPushButton>
#include <QLineEdit>
#include <QTest>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <utility>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/language_choice.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/platform/system_appearance.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/settings/settings_screen.h"
#include "app/screens/visualise/visualise_screen.h"
#include "app/window/theme.h"
#include "app/ui/number_format.h"
#include "app/ui/toast.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app {
namespace {

// Gives each test a fresh demo backend, a 1480 by 920 window and a root inside it. The window is
// not shown here; tests that need real exposure, focus or layout call show() themselves.
class RootView : public ::testing::Test {
 protected:
  void SetUp() override {
    // Translations are registered before the locale is chosen, and both come before the root is
    // built, because the widgets take their texts in the language current at that time.
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    window_ = std::make_unique<QWidget>();
    window_->resize(1480, 920);
    // The window is the root's Qt parent and so its owner. That is why root_ is a plain pointer
    // and is not deleted anywhere.
    root_ = new QuarnelApp(backend_, window_.get());
    root_->resize(1480, 920);
  }
  void TearDown() override {
    // Deletes the root together with the window. backend_ is still held by the fixture at this
    // point, so the root's destructor runs while the backend is alive.
    window_.reset();
    // Several tests leave another locale set, such as "de" or "xx-keys". The locale belongs to the
    // process, so it goes back to English for whatever test runs next.
    set_current_locale("en");
  }

  std::shared_ptr<demo::DemoBackend> backend_;
  std::unique_ptr<QWidget> window_;
  QuarnelApp* root_ = nullptr;
};

TEST_F(RootView, FreshWindowShowsTheCrawlScreenInAutomaticModeWithCsv) {
  EXPECT_EQ(root_->current_screen(), Screen::Crawl);
  EXPECT_EQ(root_->sidebar_preference(), SidebarPreference::automatic);
  EXPECT_EQ(root_->export_format(), 0);
  // No tick has run yet, so this shows that the root takes the crawl's state from the backend
  // while it is being built.
  EXPECT_EQ(root_->crawl_state(), backend_->crawl_state());
  auto* title = root_->findChild<QLabel*>("titlebar-title");
  ASSERT_NE(title, nullptr);
  EXPECT_EQ(title->text().toStdString(), "Crawl  ·  Demo data");
  root_->switch_screen(Screen::History);
  EXPECT_EQ(title->text().toStdString(), "History  ·  Demo data");
  // Menu buttons carry "menu" and their index, in model order.
  auto* first = root_->findChild<QAbstractButton*>("menu0");
  auto* last = root_->findChild<QAbstractButton*>("menu7");
  ASSERT_NE(first, nullptr);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(first->text().toStdString(), "File");
  EXPECT_EQ(last->text().toStdString(), "Help");
  // findChild() returns null when no child has the name, which together with the checks above pins
  // the bar to eight menus, 0 to 7.
  EXPECT_EQ(root_->findChild<QAbstractButton*>("menu8"), nullptr);
}

// Only the crawl screen is built with the window; any other is built the
// first time it is shown or asked for, in the language and theme of then.
TEST_F(RootView, ScreensAreBuiltOnFirstNeedInTheLanguageAndThemeOfThen) {
  EXPECT_TRUE(root_->screen_built(Screen::Crawl));
  // Starting at 1 leaves out Crawl, which is screen 0 and already built. The index is streamed so
  // that a failure names the screen.
  for (std::size_t i = 1; i < kScreenCount; ++i) EXPECT_FALSE(root_->screen_built(static_cast<Screen>(i))) << i;

  // An accessor builds its screen, and the view in the stack is that screen.
  screens::SettingsScreen* settings = root_->settings_screen();
  ASSERT_NE(settings, nullptr);
  EXPECT_TRUE(root_->screen_built(Screen::Settings));
  EXPECT_EQ(root_->screen_view(Screen::Settings), settings);
  EXPECT_EQ(root_->settings_screen(), settings);  // built once
  EXPECT_EQ(root_->current_screen(), Screen::Crawl);
  EXPECT_NE(root_->screen_view(Screen::Visualise), nullptr);
  EXPECT_TRUE(root_->screen_built(Screen::Visualise));

  // The theme in force depends on what ran earlier in the process. Remembering it lets the test
  // switch to the opposite one, so the change is real whichever it was, and go back at the end.
  const bool was_dark = active_theme_is_dark();
  set_current_locale("de");
  apply_theme(was_dark ? ThemeMode::Light : ThemeMode::Dark, std::nullopt);
  // Read after apply_theme(), since the palette follows the active theme. A colour taken earlier
  // would belong to the theme just left.
  const QString primary = ui::css(ui_palette().primary);
  EXPECT_FALSE(root_->screen_built(Screen::History));
  ASSERT_TRUE(root_->dispatch(Action::GoHistory));  // a shortcut's action
  EXPECT_TRUE(root_->screen_built(Screen::History));
  QWidget* history = root_->screen_view(Screen::History);
  auto* rename = history->findChild<QLineEdit*>("rn-input");
  ASSERT_NE(rename, nullptr);
  // The German text shows that History was built after the switch to "de"; the other screens in
  // this test were built while English was set.
  EXPECT_EQ(rename->placeholderText().toStdString(), "Neuer Name");
  auto* new_crawl = history->findChild<QPushButton*>("h-new");
  ASSERT_NE(new_crawl, nullptr);
  EXPECT_TRUE(new_crawl->styleSheet().contains(primary, Qt::CaseInsensitive)) << new_crawl->styleSheet().toStdString();
  apply_theme(was_dark ? ThemeMode::Dark : ThemeMode::Light, std::nullopt);

  // The sidebar's items reach the screens not built yet.
  auto* plugins_item = root_->findChild<QPushButton*>("nav-plugins");
  ASSERT_NE(plugins_item, nullptr);
  plugins_item->click();
  EXPECT_EQ(root_->current_screen(), Screen::Plugins);
  EXPECT_TRUE(root_->screen_built(Screen::Plugins));
}

TEST_F(RootView, SidebarCollapsesBelow1180PixelsUntilTheUserChooses) {
  // The automatic preference flips between 1179 and 1180 pixels. The other case in each list shows
  // an explicit preference winning over the width: collapsed at 1600, expanded at 900.
  const std::pair<SidebarPreference, int> collapsed_cases[] = {
      {SidebarPreference::automatic, 1179}, {SidebarPreference::collapsed, 1600}};
  const std::pair<SidebarPreference, int> expanded_cases[] = {
      {SidebarPreference::automatic, 1180}, {SidebarPreference::expanded, 900}};
  for (auto [pref, width] : collapsed_cases) EXPECT_TRUE(sidebar_collapsed_for(pref, width)) << width;
  for (auto [pref, width] : expanded_cases) EXPECT_FALSE(sidebar_collapsed_for(pref, width)) << width;

  window_->resize(1000, 800);
  // Whether the sidebar is collapsed is worked out again on render(). The preference is still
  // automatic, so a window of 1000 pixels, below 1180, collapses it.
  root_->render();
  EXPECT_TRUE(root_->sidebar_collapsed());
  EXPECT_TRUE(root_->dispatch(Action::ToggleSidebar));
  // The toggle turns round what is shown and not the stored preference: automatic at 1000 pixels
  // shows a collapsed sidebar, so the stored choice becomes expanded.
  EXPECT_EQ(root_->sidebar_preference(), SidebarPreference::expanded);
  EXPECT_FALSE(root_->sidebar_collapsed());
  window_->resize(900, 800);
  root_->render();
  EXPECT_FALSE(root_->sidebar_collapsed());  // an explicit choice ignores the width
}

TEST_F(RootView, ListenersFollowTheCrawlStateAndScreen) {
  // The demo data opens on a finished crawl, so a new one can be started while there is nothing to
  // pause or stop.
  EXPECT_TRUE(root_->handles(Action::StartCrawl));
  EXPECT_FALSE(root_->handles(Action::PauseResume));
  EXPECT_FALSE(root_->handles(Action::StopCrawl));
  EXPECT_TRUE(root_->handles(Action::NextTab));
  EXPECT_TRUE(root_->handles(Action::ToggleRightPanel));
  root_->switch_screen(Screen::Scheduler);
  // NextTab is tied to the screen on show: the crawl screen took it a moment ago, the scheduler
  // does not.
  EXPECT_FALSE(root_->handles(Action::NextTab));
  // The panel toggles reach the crawl screen from any screen, which shows
  // the change when it is shown again.
  const bool detail = root_->crawl_screen()->show_detail_panel;
  const bool right = root_->crawl_screen()->show_right_panel;
  EXPECT_TRUE(root_->dispatch(Action::ToggleDetailPanel));
  EXPECT_TRUE(root_->dispatch(Action::ToggleRightPanel));
  EXPECT_EQ(root_->crawl_screen()->show_detail_panel, !detail);
  EXPECT_EQ(root_->crawl_screen()->show_right_panel, !right);
  EXPECT_TRUE(root_->dispatch(Action::ToggleDetailPanel));
  EXPECT_EQ(root_->crawl_screen()->show_detail_panel, detail);
  EXPECT_EQ(root_->current_screen(), Screen::Scheduler);
  root_->switch_screen(Screen::AiPages);
  // The AI pages screen has tabs of its own, so the tab actions are handled again here.
  EXPECT_TRUE(root_->handles(Action::PrevTab));
}

// Ctrl+Shift+. stops a crawl in every active state, paused included.
TEST_F(RootView, StopReachesTheBackendInEveryActiveState) {
  struct Case {
    CrawlState state;
    bool stops;
  };
  const Case cases[] = {{CrawlState::running, true},  {CrawlState::paused, true},  {CrawlState::analysing, true},
                        {CrawlState::idle, false},    {CrawlState::finished, false}, {CrawlState::failed, false}};
  for (const Case& c : cases) {
    // Tick 1 is not a multiple of five, so the state from the event stays in force. With tick 5
    // the root would read the demo backend's own state over it and the case would test the wrong
    // one.
    root_->poll_tick({crawler::event::StateChanged{c.state}}, 1);
    EXPECT_EQ(root_->handles(Action::StopCrawl), c.stops) << static_cast<int>(c.state);
    // dispatch() returns whether the action was handled, so it has to agree with handles() in each
    // state.
    EXPECT_EQ(root_->dispatch(Action::StopCrawl), c.stops) << static_cast<int>(c.state);
  }
}

TEST_F(RootView, HidingTheAppMinimisesItsWindowsAndShowingAllBringsThemBack) {
  window_->show();
  // Minimising is a window-system state, so the test waits until the window is really on screen
  // before it asks for a change.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  EXPECT_TRUE(root_->dispatch(Action::HideApp));
  EXPECT_TRUE(window_->isMinimized());
  EXPECT_TRUE(root_->dispatch(Action::HideOthers));
  // HideOthers must not bring this program's own window back; it stays minimised until
  // ShowAllApps.
  EXPECT_TRUE(window_->isMinimized());
  EXPECT_TRUE(root_->dispatch(Action::ShowAllApps));
  EXPECT_FALSE(window_->isMinimized());
}

TEST_F(RootView, ScreenActionsSwitchScreens) {
  const std::pair<Action, Screen> cases[] = {
      {Action::GoList, Screen::List},          {Action::ModeList, Screen::List},
      {Action::GoSerp, Screen::Serp},          {Action::ModeSerp, Screen::Serp},
      {Action::ModeCompare, Screen::Compare},  {Action::DirectoryTreeVis, Screen::Visualise},
      {Action::GoDownload, Screen::Download},  {Action::GoAiPages, Screen::AiPages},
      {Action::OpenCrawl, Screen::History},    {Action::GoScheduler, Screen::Scheduler},
      {Action::GoPlugins, Screen::Plugins},    {Action::OpenMcp, Screen::Settings},
      {Action::OpenConfig, Screen::Settings},  {Action::ConfigSection11, Screen::Settings},
      {Action::ImportLogs, Screen::Crawl},     {Action::OpenBackgroundService, Screen::Settings},
      {Action::ModeSite, Screen::Crawl},
  };
  for (auto [action, screen] : cases) {
    // Each case starts from Download, so ending on another screen is the doing of the action and
    // not left over from the case before.
    root_->switch_screen(Screen::Download);
    EXPECT_TRUE(root_->dispatch(action)) << action_name(action);
    EXPECT_EQ(root_->current_screen(), screen) << action_name(action);
  }
  // The AI-pages actions do nothing off their screen.
  root_->switch_screen(Screen::Crawl);
  // The return value is not looked at; what counts is that BuildCards does not pull the user over
  // to the AI pages.
  root_->dispatch(Action::BuildCards);
  EXPECT_EQ(root_->current_screen(), Screen::Crawl);
}

TEST_F(RootView, TheFolderTreeEntryOpensTheVisualisationOnItsFolders) {
  root_->dispatch(Action::GoVisualise);
  // The pointer stays good through the screen switches below, because a screen is built once and
  // then kept. The cast is needed since screen_view() hands out a plain widget.
  auto* visualise = dynamic_cast<screens::VisualiseScreen*>(root_->screen_view(Screen::Visualise));
  ASSERT_NE(visualise, nullptr);
  EXPECT_EQ(visualise->mode(), screens::GraphMode::Links);
  root_->switch_screen(Screen::Crawl);
  root_->dispatch(Action::DirectoryTreeVis);
  EXPECT_EQ(root_->current_screen(), Screen::Visualise);
  // The same screen object changes its mode, so an already built visualisation has to take the new
  // mode as well as a new one does.
  EXPECT_EQ(visualise->mode(), screens::GraphMode::Directories);
  // The graph it fetches on the way in is the folders'.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !visualise->graph()->nodes.empty(); }, 20000));
  // The first node is the root folder. Its label is the path "/", two spaces and an opening
  // bracket, a form that tells the folder graph from the links graph shown before.
  EXPECT_TRUE(visualise->graph()->labels.front().starts_with("/  (")) << visualise->graph()->labels.front();
}

TEST_F(RootView, OpenRecentPastTheListDoesNothing) {
  root_->switch_screen(Screen::History);
  root_->dispatch(Action::OpenRecent4);
  // OpenRecent4 counts from zero and so needs a fifth address. With four addresses the screen
  // stays on History, with five it goes to the crawl screen.
  const bool has_five = backend_->recent_urls().size() > 4;
  EXPECT_EQ(root_->current_screen(), has_five ? Screen::Crawl : Screen::History);
}

TEST_F(RootView, QuitWhileIdleShutsDownWithoutAsking) {
  int asked = 0;
  int quits = 0;
  RootHooks hooks;
  // The counters are captured by reference and the hooks run inside dispatch(), so they can be
  // read straight after it. The quit hook counts the request where the program would end.
  hooks.open_quit_dialog = [&](std::function<void()>) { ++asked; };
  hooks.quit_application = [&] { ++quits; };
  root_->set_hooks(hooks);
  root_->dispatch(Action::Quit);
  EXPECT_EQ(asked, 0);
  EXPECT_EQ(quits, 1);
}

TEST_F(RootView, StatusBarOfTheDemoData) {
  auto text = [&](const char* id) {
    auto* label = root_->findChild<QLabel*>(id);
    // A missing label and a hidden one both read "(hidden)". isVisibleTo() asks whether the label
    // would show if the root did, so it works although this test does not show the window.
    return label && label->isVisibleTo(root_) ? label->text().toStdString() : std::string("(hidden)");
  };
  // The demo data opens with a finished crawl.
  ASSERT_EQ(backend_->crawl_state(), CrawlState::finished);
  EXPECT_EQ(text("status-state-label"), "Finished");
  EXPECT_EQ(text("status-crawled"), "Crawled " + ui::format_count(backend_->crawl_progress().crawled));
  // Rate and thread figures describe a crawl at work, so a finished one hides them.
  EXPECT_EQ(text("status-rate"), "(hidden)");
  EXPECT_EQ(text("status-threads"), "(hidden)");
}

// The Summary's Redirects and Errors tiles beside the status bar's errors,
// on the demo data: each figure is the one its response-code rows add up to.
TEST_F(RootView, TheSummaryTilesAndTheStatusBarCountTheResponseCodeRows) {
  window_->show();
  screens::CrawlScreen& screen = *root_->crawl_screen();
  // The filter counts arrive in the background; comparing before they are in would set the tiles
  // against an empty summary.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.filter_counts.empty(); }, 10000));
  const FilterCounts counts = backend_->list_filters();
  auto row = [&](const char* id) {
    const auto found = counts.find(id);
    // An id without an entry counts as zero, so a response class that did not occur adds nothing
    // to the sums below.
    return found == counts.end() ? std::uint64_t{0} : found->second;
  };
  const std::uint64_t redirects = row("response_codes.redirection_3xx");
  // Errors are client errors, server errors and addresses that gave no response. Rows of 12, 3 and
  // 2 would make a figure of 17; redirects are not part of it.
  const std::uint64_t errors =
      row("response_codes.client_error_4xx") + row("response_codes.server_error_5xx") + row("response_codes.no_response");
  // With zero rows a tile that shows nothing but 0 would pass, so the demo data must hold some
  // redirects and client errors.
  ASSERT_GT(redirects, 0u);
  ASSERT_GT(row("response_codes.client_error_4xx"), 0u);
  // A tile: its label, then its figure.
  auto tile = [&](const char* key) -> std::string {
    // Finds a tile by its translated label and returns the text beside it. The label may occur
    // elsewhere in the window, so a match counts only if it is visible and is the first of exactly
    // two labels directly under its parent.
    for (QLabel* label : root_->findChildren<QLabel*>()) {
      if (label->text() != QString::fromStdString(translate(key).str()) || !label->isVisibleTo(root_)) continue;
      const QList<QLabel*> parts = label->parentWidget()->findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
      if (parts.size() == 2 && parts[0] == label) return parts[1]->text().toStdString();
    }
    return "(none)";
  };
  EXPECT_TRUE(QTest::qWaitFor([&] {
    // Rendering belongs inside the wait: the figures may arrive between two tries, and the tile
    // shows them after the view is drawn again.
    root_->crawl_view()->render();
    return tile("crawl.overview.errors") == ui::format_count(errors);
  }, 10000)) << tile("crawl.overview.errors") << " for " << errors;
  EXPECT_EQ(tile("crawl.overview.redirects"), ui::format_count(redirects));
  root_->render();
  auto* button = root_->findChild<QPushButton*>("status-errors");
  ASSERT_NE(button, nullptr);
  // The expected text is built through translate() with the same count, so the check follows the
  // wording of the locale and fails only on another number.
  const TextArg args[] = {arg("n", ui::format_count(errors))};
  EXPECT_EQ(button->text().toStdString(), translate("app.status.errors", std::nullopt, args).str());
}

// The status bar's "Broken links: N" entry opens every broken link: a 5xx
// filter chosen earlier in the broken-links view does not stay on, and the
// table holds the N rows the entry names.
TEST_F(RootView, TheBrokenLinksEntryOfTheStatusMenuShowsEveryBrokenLink) {
  window_->show();
  screens::CrawlScreen& screen = *root_->crawl_screen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.broken_counts.all > 0; }, 10000));
  // A copy, not a reference: the test compares against these figures after it has changed the
  // filter and the screen.
  const store::BrokenLinkCounts counts = screen.broken_counts;
  // The two checks make the filter's effect measurable. There must be server errors to show, and
  // fewer of them than of all broken links, or the filtered and the full table would have the same
  // number of rows.
  ASSERT_GT(counts.server_error, 0u);
  ASSERT_LT(counts.server_error, counts.all);
  constexpr std::uint8_t kServerErrors = 4;
  // Sets up the leftover state: the table is narrowed to server errors, and the wait below makes
  // sure that it has really taken effect before the test leaves the screen.
  screen.show_broken_links(kServerErrors);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.broken_table()->row_count() == counts.server_error; }, 10000));
  // Leaving the crawl screen means the menu entry has to bring it back as well as clear the
  // filter.
  root_->switch_screen(Screen::History);

  root_->render();
  auto* button = root_->findChild<QPushButton*>("status-errors");
  ASSERT_NE(button, nullptr);
  button->click();
  QAction* entry = nullptr;
  // click() has to return with the menu still open, because the entry is looked for among the
  // menus on show. Menus that are not visible are passed over even if they hold an entry of the
  // same name.
  for (QMenu* menu : root_->findChildren<QMenu*>()) {
    if (auto* found = menu->findChild<QAction*>("status-broken-links"); found && menu->isVisible()) entry = found;
  }
  ASSERT_NE(entry, nullptr);
  entry->trigger();
  EXPECT_EQ(root_->current_screen(), Screen::Crawl);
  EXPECT_TRUE(screen.show_broken);
  // Filter 0 is the one that lets all broken links through, so the row count below must grow to
  // the full total.
  EXPECT_EQ(screen.broken_table()->filter, 0);
  EXPECT_TRUE(QTest::qWaitFor([&] { return screen.broken_table()->row_count() == counts.all; }, 10000))
      << screen.broken_table()->row_count() << " rows for " << counts.all;
}

// "Find & extract" in the menu bar's Crawl, Configuration submenu reads as
// itself in every language: its "&" marks no Alt key.
TEST_F(RootView, AnAmpersandInAMenuEntryShowsAsItself) {
  for (const char* locale : {"en", "de", "fr", "ja", "pl"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    QMenu crawl;
    // The path picks a menu by its place in the menu bar, counted from zero: {3} is the fourth,
    // Crawl.
    root_->build_context_menu(&crawl, root_->menu_bar_state(), {3});
    const std::string wanted = translate("menu.crawl.config.custom_search").str();
    QAction* entry = nullptr;
    for (QAction* item : crawl.actions()) {
      if (item->menu() == nullptr) continue;
      // The entry sits one level down, so the search goes through the entries of each submenu;
      // top-level entries without one are skipped.
      for (QAction* sub : item->menu()->actions()) {
        // A menu text is the label, a tab and then the shortcut, so the part before the tab is the
        // label. Qt draws "&&" as one "&", and undoing that gives the text a reader sees.
        QString shown = sub->text().section(QLatin1Char('\t'), 0, 0);
        shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (shown.toStdString() == wanted) entry = sub;
      }
    }
    ASSERT_NE(entry, nullptr) << wanted;
    // mnemonic() is empty when no single "&" marks a key. "Find && extract" gives none, whereas a
    // lone "&" would be swallowed and would mark the character after it.
    EXPECT_TRUE(QKeySequence::mnemonic(entry->text()).isEmpty()) << entry->text().toStdString();
  }
}

TEST(StatusBarTexts, ElapsedTimeAndProgressFill) {
  // Fractions are cut off and not rounded, so 59.9 is still 0:59. Hours appear from 3600 seconds
  // on, and 3725 is 3600 + 120 + 5, hence 1:02:05. A negative time reads as zero.
  const std::pair<double, const char*> cases[] = {
      {59.9, "0:59"}, {75, "1:15"}, {3599, "59:59"}, {3600, "1:00:00"}, {3725, "1:02:05"}, {-1, "0:00"},
  };
  for (auto [seconds, text] : cases) EXPECT_EQ(elapsed_text(seconds), text) << seconds;
  // The second argument is what is left and not the total: 250 / (250 + 750) is 0.25. With nothing
  // done and nothing left the sum is zero, and the result is 0 instead of a division by zero.
  EXPECT_FLOAT_EQ(progress_fraction(250, 750), 0.25f);
  EXPECT_FLOAT_EQ(progress_fraction(0, 0), 0.0f);
}

TEST_F(RootView, ThemeToggleStoresTheOppositeAndSystemFollowsTheAppearance) {
  apply_theme(ThemeMode::Dark, std::nullopt);
  root_->dispatch(Action::ToggleTheme);
  // The toggle has to reach the stored settings as well as the screen, or the next start would
  // come up in the old theme.
  EXPECT_EQ(backend_->settings().theme, ThemeMode::Light);
  EXPECT_FALSE(active_theme_is_dark());

  // A fixed source takes the place of the desktop's real setting, so the result does not depend on
  // the machine that runs the test.
  platform::set_system_appearance_source([] { return platform::Appearance::dark; });
  apply_theme(ThemeMode::System, std::nullopt);
  EXPECT_TRUE(active_theme_is_dark());
  platform::set_system_appearance_source([] { return platform::Appearance::light; });
  apply_theme(ThemeMode::System, std::nullopt);
  EXPECT_FALSE(active_theme_is_dark());
  // The source is process-wide, so the test's lambda is taken out again before other tests run.
  platform::set_system_appearance_source({});
}

// A theme that cannot be saved is not shown: the window keeps the theme the
// Settings screen and the next start show, and the failure is told as an
// error; once the save works again the toggle goes through.
TEST_F(RootView, AThemeThatCannotBeSavedIsToldAndNotShown) {
  // Passes everything on to the demo backend except saving, which fails for as long as the flag is
  // set. Reads still show what is really stored.
  class SaveBackend : public ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    bool fails = true;
    using ForwardingBackend::save_settings;
    // Overriding this overload alone would hide the inherited ones from callers of this class; the
    // using declaration above keeps them visible.
    Failable<void> save_settings(const DesktopSettings& settings, const DesktopSettings& as_read) override {
      if (fails) return core::fail(std::string("settings.json could not be written: the disk is full"));
      return ForwardingBackend::save_settings(settings, as_read);
    }
  };
  DesktopSettings light = backend_->settings();
  light.theme = ThemeMode::Light;
  // Saved through the demo backend itself, past the failing wrapper, so that stored and active
  // theme agree on Light before the toggle.
  ASSERT_TRUE(backend_->save_settings(light));
  apply_theme(ThemeMode::Light, std::nullopt);
  auto backend = std::make_shared<SaveBackend>(backend_);
  // A second root with the same parent as the fixture's. It lives on the stack and is destroyed at
  // the end of the test, before TearDown() deletes the window, and Qt takes it off the parent's
  // list of children then.
  QuarnelApp root(backend, window_.get());
  // Built before the toggle on purpose: the screen holds its own copy of the settings, and the
  // test checks that the copy stays in step when saving fails and when it works.
  screens::SettingsScreen* settings = root.settings_screen();
  ASSERT_NE(settings, nullptr);

  root.dispatch(Action::ToggleTheme);
  EXPECT_FALSE(active_theme_is_dark());
  EXPECT_EQ(backend->settings().theme, ThemeMode::Light);
  EXPECT_EQ(settings->settings_copy().theme, ThemeMode::Light);
  EXPECT_EQ(root.visible_toasts(), std::vector<std::string>{"settings.json could not be written: the disk is full"});

  backend->fails = false;
  root.dispatch(Action::ToggleTheme);
  EXPECT_TRUE(active_theme_is_dark());
  EXPECT_EQ(backend->settings().theme, ThemeMode::Dark);
  EXPECT_EQ(settings->settings_copy().theme, ThemeMode::Dark);
  // Still the one toast of the failure: a save that works announces nothing.
  EXPECT_EQ(root.visible_toasts().size(), 1u);
  apply_theme(ThemeMode::Light, std::nullopt);
}

// Every text the shell shows is a key in xx-keys, apart from the product's name.
TEST_F(RootView, EveryVisibleTextIsAKey) {
  std::set<std::string> keys;
  std::ifstream list(QUARNEL_SOURCE_DIR "/app/locales/keys.txt");
  for (std::string line; std::getline(list, line);) {
    if (!line.empty()) keys.insert(line);
  }
  // A file that cannot be opened yields no lines and no error here. The lower bound turns that, or
  // a shortened list, into a clear failure at this point instead of one for each text.
  ASSERT_GT(keys.size(), 3000u);
  // In this locale a translated text is shown as its own key, so a text that is not in the list
  // did not go through translation.
  set_current_locale("xx-keys");
  window_->show();
  for (Screen screen : {Screen::Crawl, Screen::Settings}) {
    root_->switch_screen(screen);
    // The preference is automatic, so 1480 pixels shows the sidebar expanded and 1000, below 1180,
    // shows it collapsed. Both layouts have their texts and tooltips checked.
    for (int width : {1480, 1000}) {
      window_->resize(width, 900);
      root_->resize(width, 900);
      root_->render();
      std::vector<std::string> texts;
      for (QLabel* label : root_->findChildren<QLabel*>()) {
        // Crawl data (addresses, ids, titles) is shown as it is.
        if (label->property("data").toBool()) continue;
        if (label->isVisibleTo(root_) && !label->text().isEmpty()) texts.push_back(label->text().toStdString());
      }
      for (QAbstractButton* button : root_->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root_)) continue;
        // A text too long for its button is elided; its tooltip holds it all.
        if (button->text().endsWith(QStringLiteral("…"))) {
          // The shortened text without its "…" must be the beginning of the tooltip. The whole key
          // is then checked through the tooltip, which is collected below; the shortened one could
          // not be found in the list.
          EXPECT_TRUE(button->toolTip().startsWith(button->text().chopped(1))) << button->toolTip().toStdString();
        } else if (!button->text().isEmpty()) {
          texts.push_back(button->text().toStdString());
        }
        if (!button->toolTip().isEmpty()) texts.push_back(button->toolTip().toStdString());
      }
      // Without this an empty window would pass, since the loop below would have nothing to check.
      ASSERT_FALSE(texts.empty());
      for (const std::string& text : texts) {
        // The product's name and the elapsed time are shown untranslated.
        if (text == "Quarnel" || text.find_first_not_of("0123456789:") == std::string::npos) continue;
        EXPECT_TRUE(keys.contains(text)) << "not a key: " << text;
      }
    }
  }
  QMenu popup;
  root_->build_context_menu(&popup, root_->menu_bar_state(), {0});
  for (QAction* action : popup.actions()) {
    if (action->isSeparator()) continue;
    // The key sequence after the tab is the binding's, not a text.
    const std::string label = action->text().section(QLatin1Char('\t'), 0, 0).toStdString();
    EXPECT_TRUE(keys.contains(label)) << "not a key: " << label;
  }
}

// A sidebar label longer than the column ends in "…" with the whole label as
// its tooltip; one that fits is shown as it is, without a tooltip.
// In the program's pinned font every language's labels fit the column; a
// longer one (the pseudo-locale's) ends in "…" and shows in full as its
// tooltip.
TEST_F(RootView, SidebarLabelsFitTheColumnOrAreElided) {
  // Label widths depend on the font, so a fixed family and size make the measurements repeatable.
  // The old font is kept because the change applies to the whole application.
  const QFont before = QApplication::font();
  QFont font(QStringLiteral("DejaVu Sans"));
  font.setPixelSize(14);
  QApplication::setFont(font);
  std::vector<std::string> codes;
  for (const LanguageEntry& language : language_list()) codes.push_back(language.code);
  // The pseudo-locale has labels longer than the column, which gives the eliding branch something
  // to work on.
  codes.push_back("xx");
  for (const std::string& code : codes) {
    SCOPED_TRACE(code);
    set_current_locale(code);
    // Each language gets a window of its own, so the labels are laid out from the start in that
    // language. It owns the root and takes it along at the end of the round.
    QWidget window;
    window.resize(1480, 920);
    auto* root = new QuarnelApp(backend_, &window);
    root->resize(1480, 920);
    window.show();
    root->render();
    // The labels are measured in the expanded column, so the sidebar must not be collapsed; 1480
    // pixels is wide enough in automatic mode.
    ASSERT_FALSE(root->sidebar_collapsed());
    // Filled after the locale was set, so these are the full labels in the language under test. A
    // button text found here was not shortened.
    std::set<QString> labels;
    for (std::size_t i = 0; i < kScreenCount; ++i) labels.insert(QString::fromStdString(screen_label(static_cast<Screen>(i))));
    bool elided = false;
    int items = 0;
    for (auto* item : root->findChildren<QPushButton*>()) {
      if (!item->objectName().startsWith(QStringLiteral("nav-"))) continue;
      ++items;
      // The room for the text is the button's content width less its icon. With 200 pixels inside
      // and an icon of 18, a label may take up to 182.
      EXPECT_LE(item->fontMetrics().horizontalAdvance(item->text()),
                item->contentsRect().width() - item->iconSize().width());
      if (labels.contains(item->text())) {
        EXPECT_TRUE(item->toolTip().isEmpty()) << item->text().toStdString();
        continue;
      }
      elided = true;
      // Real languages must fit, so a shortened label there is a failure. ADD_FAILURE() goes on,
      // which lists all labels that were cut in one run.
      if (code != "xx") ADD_FAILURE() << "cut: " << item->text().toStdString();
      EXPECT_TRUE(item->text().endsWith(QStringLiteral("…"))) << item->text().toStdString();
      EXPECT_TRUE(labels.contains(item->toolTip())) << item->toolTip().toStdString();
    }
    // One item for each screen. A lower count would mean that the search by the "nav-" prefix
    // missed some and the checks above covered less than they seem to.
    EXPECT_EQ(items, static_cast<int>(kScreenCount));
    EXPECT_EQ(elided, code == "xx");
  }
  set_current_locale("en");
  QApplication::setFont(before);
}

TEST_F(RootView, PopupsCollapseSeparatorsAndBuildSubmenusAtOnce) {
  QMenu popup;
  root_->build_context_menu(&popup, root_->menu_bar_state(), {0});
  QAction* recent = nullptr;
  for (QAction* action : popup.actions()) {
    if (action->menu() != nullptr && action->text() == "Open Recent") recent = action;
  }
  ASSERT_NE(recent, nullptr);
  // The submenu is filled while the popup is being built, so its entries are there without the
  // menu ever being opened.
  EXPECT_FALSE(recent->menu()->actions().empty());
  // A path into a submenu fills the popup with that submenu's entries.
  QMenu generate;
  // Further numbers in the path go down a level: menu 0, then its entry 13. Indexes follow the
  // menu model, so an entry inserted before that one shifts the number.
  root_->build_context_menu(&generate, root_->menu_bar_state(), {0, 13});
  ASSERT_EQ(generate.actions().size(), 2);
  EXPECT_EQ(generate.actions()[0]->text().toStdString(), "XML sitemap…");
}


TEST_F(RootView, TicksCarryEventsAndTheStartupNotice) {
  // The third argument is the reason the data service did not start. It ends up in brackets in the
  // toast checked below.
  QuarnelApp root(backend_, window_.get(), "no data directory");
  root.poll_tick({crawler::event::StateChanged{CrawlState::running}}, 1);
  EXPECT_EQ(root.crawl_state(), CrawlState::running);
  EXPECT_TRUE(root.handles(Action::StopCrawl));
  EXPECT_TRUE(root.handles(Action::PauseResume));
  EXPECT_FALSE(root.handles(Action::StartCrawl));
  ASSERT_EQ(root.visible_toasts().size(), 1u);
  EXPECT_EQ(root.visible_toasts()[0],
            "Could not start the data service (no data directory). Quarnel is showing demo data and nothing will be "
            "saved.");
  // While a crawl is analysing it can neither be paused nor can another be started.
  root.poll_tick({crawler::event::StateChanged{CrawlState::analysing}}, 2);
  EXPECT_FALSE(root.handles(Action::StartCrawl));
  EXPECT_FALSE(root.handles(Action::PauseResume));
  root.poll_tick({}, 5);  // every fifth tick re-reads the backend
  // The demo backend did not take part in the events above, so its own state wins once it is read
  // again.
  EXPECT_EQ(root.crawl_state(), backend_->crawl_state());
  EXPECT_EQ(root.visible_toasts().size(), 1u);
}

// The window hands the allocator's free pages back once, after the last of
// the ended crawl's reads is in: not while one is under way, nor while
// another waits behind it.
TEST_F(RootView, FreePagesGoBackAfterTheEndedCrawlsLastRefresh) {
  // Lets the test decide when a read of the issue list may finish. Each call reports that it has
  // entered and then waits for a permit, so a refresh can be held halfway for as long as needed.
  class HeldSummary : public ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    CrawlState crawl_state() const override { return state; }
    IssueList list_issues() override {
      std::unique_lock lock(mutex);
      ++entered;
      changed.notify_all();
      // Waits off the main thread, or the test could not go on to hand out the permit. The
      // predicate covers early wake-ups and permits given before the wait began.
      changed.wait(lock, [&] { return permits > 0; });
      --permits;
      return ForwardingBackend::list_issues();
    }
    void permit() {
      // The count changes under the same mutex the waiting read checks it with, so a permit cannot
      // slip in unseen between check and wait.
      std::lock_guard lock(mutex);
      ++permits;
      changed.notify_all();
    }
    int entered_now() {
      std::lock_guard lock(mutex);
      return entered;
    }
    // Atomic because it is read and written without the mutex that guards the counters.
    std::atomic<CrawlState> state{CrawlState::running};
    std::mutex mutex;
    std::condition_variable changed;
    int entered = 0;
    // Plenty to begin with, so the reads made while the window starts up pass through; the test
    // takes them away later.
    int permits = 1000;
  };
  auto backend = std::make_shared<HeldSummary>(backend_);
  QuarnelApp root(backend, window_.get());
  screens::CrawlScreen& screen = *root.crawl_screen();
  std::uint64_t tick = 0;
  // Goes up by five each time, so each poll is one on which the root reads the backend again and
  // may release memory.
  auto poll = [&](std::vector<CrawlEvent> events = {}) { root.poll_tick(std::move(events), tick += 5); };
  // The window reads the backend's running crawl; the screen's own reads are in.
  poll();
  ASSERT_TRUE(root.crawl_live());
  // The first reads must be finished before the permits go. Otherwise one of them could be held
  // instead of the read that belongs to the ended crawl, and the counting from here on would be
  // off.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen.reads_under_way(); }, 10000));
  {
    std::lock_guard lock(backend->mutex);
    backend->permits = 0;
  }
  const int before = backend->entered_now();
  // Set before the poll, because the tick reads the backend too and would otherwise put the state
  // back to running.
  backend->state = CrawlState::finished;
  poll({crawler::event::StateChanged{CrawlState::finished}});
  screen.refresh_once();  // a second read, queued behind the first
  // Exactly one more call has entered: the first read is held, and the second has not started but
  // is marked as pending.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend->entered_now() == before + 1; }, 10000));
  ASSERT_TRUE(screen.refresh_pending);
  // Several ticks go by to give an early release the chance to happen; a single one would prove
  // less.
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_EQ(root.memory_releases(), 0u) << "a read waits behind the one under way";
  // The first read answers; the queued one is now under way.
  backend->permit();
  // One permit lets the first read finish and the queued one start, so the entered count goes to
  // two and nothing is pending any more.
  ASSERT_TRUE(QTest::qWaitFor([&] { return backend->entered_now() == before + 2 && !screen.refresh_pending; }, 10000));
  for (int i = 0; i < 3; ++i) poll();
  EXPECT_EQ(root.memory_releases(), 0u) << "the last read is under way";
  backend->permit();
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // The release happens on a tick, so the wait has to keep polling after the last read has
    // answered.
    poll();
    return root.memory_releases() > 0;
  }, 10000));
  EXPECT_FALSE(screen.refreshing);
  for (int i = 0; i < 3; ++i) poll();
  // More ticks after the release must not cause another: it is once for each ended crawl, not once
  // for each idle tick.
  EXPECT_EQ(root.memory_releases(), 1u);
  // Leaves one permit over, so that a further read of the list can return instead of waiting while
  // the root is taken down.
  backend->permit();
}

// The backend's notices reach the window on the half-second tick: an
// information notice as a success toast, a problem as an error toast, a
// job that went on without something as a warning toast.
TEST_F(RootView, NoticesBecomeToastsOfTheirKind) {
  class NoticeBackend : public ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    std::vector<Notice> waiting;
    // Hands over what is waiting and leaves the list empty in one step, so a notice is delivered
    // once.
    std::vector<Notice> take_notices() override { return std::exchange(waiting, {}); }
  };
  auto backend = std::make_shared<NoticeBackend>(backend_);
  // The first value marks a problem, and the optional third one a job that went on without
  // something. The third notice is no problem but carries that mark, hence a warning and not a
  // success.
  backend->waiting = {{false, "Schedule saved"},
                      {true, "The export could not be written"},
                      {false, "The login window did not open", true}};
  QuarnelApp root(backend, window_.get());
  root.poll_tick({}, 1);
  EXPECT_TRUE(root.visible_toasts().empty()) << "notices wait for the half-second tick";
  root.poll_tick({}, 5);
  // Looks at the root's own children only, so a toast area nested deeper in a screen cannot be
  // picked up by mistake.
  auto* area = root.findChild<ui::ToastArea*>(QStringLiteral("toasts"), Qt::FindDirectChildrenOnly);
  ASSERT_NE(area, nullptr);
  std::vector<std::pair<ui::ToastKind, std::string>> shown;
  for (ui::Toast* toast : area->toasts()) shown.emplace_back(toast->kind(), toast->message().toStdString());
  const std::vector<std::pair<ui::ToastKind, std::string>> expected = {
      {ui::ToastKind::Success, "Schedule saved"},
      {ui::ToastKind::Error, "The export could not be written"},
      {ui::ToastKind::Warning, "The login window did not open"}};
  // Comparing the whole list checks kind, text and order together: toasts keep the order in which
  // the notices came.
  EXPECT_EQ(shown, expected);
  EXPECT_TRUE(backend->waiting.empty());
}

TEST_F(RootView, ToastsLeaveTheCrawlScreensActionsFree) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  root_->push_toast(ui::ToastKind::Success, "Profile saved");
  root_->push_toast(ui::ToastKind::Error, "The export could not be written: the disk is full");
  // Lets the pending layout and show events run, so the geometry read below is the final one.
  QApplication::processEvents();
  // The program-wide list, the root's own.
  auto* area = root_->findChild<ui::ToastArea*>(QStringLiteral("toasts"), Qt::FindDirectChildrenOnly);
  ASSERT_NE(area, nullptr);
  ASSERT_EQ(root_->visible_toasts().size(), 2u);
  const QRect toasts = area->geometry();
  EXPECT_TRUE(root_->rect().contains(toasts));
  for (const char* id : {"new-crawl", "import", "toggle-filters", "panel-bottom", "panel-right", "url-input", "start"}) {
    auto* control = root_->findChild<QWidget*>(QString::fromLatin1(id));
    ASSERT_NE(control, nullptr) << id;
    // The toast area is a direct child, so its geometry is in the root's coordinates. The controls
    // sit deeper and are mapped to the root before the rectangles are compared.
    const QRect at(control->mapTo(root_, QPoint(0, 0)), control->size());
    EXPECT_FALSE(toasts.intersects(at)) << id;
  }
  // Nor do they cover the status bar below them.
  auto* status = root_->findChild<QWidget*>("statusbar");
  ASSERT_NE(status, nullptr);
  EXPECT_LE(toasts.bottom(), status->geometry().top());
}

// The crawl defaults keep Reset and Apply at the bottom right, where the
// toasts appear: the toast their Apply raises stands above them.
TEST_F(RootView, ToastsStandAboveTheCrawlDefaultsButtons) {
  window_->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_.get()));
  root_->switch_screen(Screen::Settings);
  root_->settings_screen()->select_section(screens::SettingsSection::Defaults);
  QApplication::processEvents();
  auto* apply = root_->findChild<QPushButton*>(QStringLiteral("cfg-ok"));
  ASSERT_NE(apply, nullptr);
  apply->click();
  QApplication::processEvents();
  // An assertion, because without the toast on show the area would have nothing to keep clear of
  // the buttons.
  ASSERT_EQ(root_->visible_toasts(), std::vector<std::string>{"Crawl defaults saved. New crawls start with them."});
  const QRect toasts = root_->findChild<ui::ToastArea*>(QStringLiteral("toasts"), Qt::FindDirectChildrenOnly)->geometry();
  for (const char* id : {"cfg-ok", "cfg-reset"}) {
    auto* button = root_->findChild<QPushButton*>(QString::fromLatin1(id));
    ASSERT_NE(button, nullptr) << id;
    // A hidden button would pass the overlap check whatever its place, so it must be on show.
    ASSERT_TRUE(button->isVisible()) << id;
    const QRect at(button->mapTo(root_, QPoint(0, 0)), button->size());
    EXPECT_FALSE(toasts.intersects(at)) << id;
  }
}

TEST_F(RootView, OnlyTheSystemThemeFollowsTheAppearance) {
  platform::set_system_appearance_source([] { return platform::Appearance::dark; });
  // The appearance is dark in both rounds. With System stored the theme turns dark; with Light
  // stored it stays as it was.
  for (auto [theme, dark_after] : {std::pair{ThemeMode::System, true}, std::pair{ThemeMode::Light, false}}) {
    // Both rounds start from Light, so the dark theme left by the first cannot decide the second.
    apply_theme(ThemeMode::Light, std::nullopt);
    DesktopSettings settings = backend_->settings();
    settings.theme = theme;
    ASSERT_TRUE(static_cast<bool>(backend_->save_settings(settings)));
    follow_system_appearance(*backend_);
    EXPECT_EQ(active_theme_is_dark(), dark_after);
  }
  platform::set_system_appearance_source({});
}

}  // namespace
}  // namespace quarnel::app

namespace quarnel::app {
namespace {

// Set up in the same way as RootView, for actions that reach into the crawl screen. TearDown()
// leaves the locale alone, as the tests here do not move it away from English.
class RootCrawlActions : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    window_ = std::make_unique<QWidget>();
    window_->resize(1480, 920);
    root_ = new QuarnelApp(backend_, window_.get());
    root_->resize(1480, 920);
  }
  void TearDown() override { window_.reset(); }

  std::shared_ptr<demo::DemoBackend> backend_;
  std::unique_ptr<QWidget> window_;
  QuarnelApp* root_ = nullptr;
};

TEST_F(RootCrawlActions, RecentAddressesFillTheUrlInputWithoutStarting) {
  // Two started crawls make sure that the list of recent addresses has an entry at index 1.
  for (const char* url : {"https://a.example/", "https://b.example/"}) {
    core::CrawlConfig config;
    config.start_urls = {url};
    ASSERT_TRUE(backend_->start_crawl(config));
  }
  const std::vector<std::string> recent = backend_->recent_urls();
  ASSERT_GE(recent.size(), 2u);
  root_->switch_screen(Screen::History);
  root_->dispatch(Action::OpenRecent1);
  EXPECT_EQ(root_->current_screen(), Screen::Crawl);
  // OpenRecent1 counts from zero and takes the second address. It is filled in for the user to
  // look at, and the crawl is not started.
  EXPECT_EQ(root_->crawl_screen()->url_input, recent[1]);
  EXPECT_FALSE(root_->crawl_screen()->starting);
  // An entry past the list changes nothing, not even the screen.
  root_->switch_screen(Screen::History);
  // Relies on the OpenRecent actions following one another in the enum: with two addresses the sum
  // is OpenRecent2, the first entry past the list.
  root_->dispatch(static_cast<Action>(static_cast<int>(Action::OpenRecent0) + static_cast<int>(recent.size())));
  EXPECT_EQ(root_->current_screen(), recent.size() < 5 ? Screen::History : Screen::Crawl);
}

TEST_F(RootCrawlActions, TabsPanelsAndConfigurationSectionsReachTheScreen) {
  screens::CrawlScreen& screen = *root_->crawl_screen();
  root_->dispatch(Action::PrevTab);
  // The tabs run from 0 to 24 and wrap round at both ends: one back from the first is 24, and one
  // forward from there is 0 again.
  EXPECT_EQ(screen.current_tab, 24);
  root_->dispatch(Action::NextTab);
  EXPECT_EQ(screen.current_tab, 0);
  const bool detail = screen.show_detail_panel;
  const bool right = screen.show_right_panel;
  root_->dispatch(Action::ToggleDetailPanel);
  root_->dispatch(Action::ToggleRightPanel);
  EXPECT_NE(screen.show_detail_panel, detail);
  EXPECT_NE(screen.show_right_panel, right);
  // Stays empty unless the hook is called, so the check below also proves that the call was made.
  std::optional<std::pair<core::CrawlConfig, std::uint8_t>> edited;
  RootHooks hooks;
  hooks.edit_crawl_defaults = [&](const core::CrawlConfig& config, std::uint8_t section) {
    edited = std::make_pair(config, section);
  };
  root_->set_hooks(hooks);
  // An unusual value set on the crawl screen itself. Finding it in the hook's argument shows that
  // the screen's present configuration is handed over, along with the section number from the
  // action.
  screen.config.max_urls = 77;
  root_->dispatch(Action::ConfigSection2);
  ASSERT_TRUE(edited);
  EXPECT_EQ(edited->second, 2);
  EXPECT_EQ(edited->first.max_urls, 77u);
  EXPECT_EQ(root_->current_screen(), Screen::Settings);
}

TEST_F(RootCrawlActions, NewCrawlAfterAFinishedCrawlClearsWithoutAsking) {
  int asked = 0;
  RootHooks hooks;
  hooks.open_new_crawl_dialog = [&](std::function<void()>) { ++asked; };
  root_->set_hooks(hooks);
  window_->show();
  root_->crawl_screen()->url_input = "https://old.example/";
  ASSERT_EQ(root_->crawl_screen()->crawl_state, CrawlState::finished);
  root_->dispatch(Action::NewCrawl);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(root_->crawl_screen()->url_input.empty());
  // Clearing goes as far as the backend: the finished crawl's progress is gone, not just the text
  // in the address field.
  EXPECT_EQ(backend_->crawl_progress().crawled, 0u);
  // focusWidget() names the child that has the focus within this window, so the check does not
  // need the window to be the active one on the desktop.
  EXPECT_EQ(window_->focusWidget(), root_->crawl_view()->url_field());
}

// The question reads the crawl's state when New crawl is asked for, not the
// last state the screen heard of: a crawl that has just ended asks nothing,
// one that has just started does.
TEST_F(RootCrawlActions, NewCrawlAsksByTheCrawlsStateOfNow) {
  // Lets the backend's state differ from what the screen last heard, a gap that otherwise exists
  // only for a moment between two ticks.
  class StateBackend : public ForwardingBackend {
   public:
    using ForwardingBackend::ForwardingBackend;
    CrawlState now = CrawlState::finished;
    CrawlState crawl_state() const override { return now; }
  };
  struct Case {
    CrawlState heard;
    CrawlState now;
    bool asks;
  };
  // Whether to ask follows the second column alone. The first one is chosen to disagree with it,
  // except in the last row, where both states are active ones.
  const Case cases[] = {
      {CrawlState::running, CrawlState::finished, false},
      {CrawlState::analysing, CrawlState::finished, false},
      {CrawlState::running, CrawlState::failed, false},
      {CrawlState::paused, CrawlState::idle, false},
      {CrawlState::finished, CrawlState::running, true},
      {CrawlState::running, CrawlState::analysing, true},
  };
  for (const Case& c : cases) {
    auto backend = std::make_shared<StateBackend>(backend_);
    backend->now = c.now;
    QWidget window;
    window.resize(1480, 920);
    auto* root = new QuarnelApp(backend, &window);
    int asked = 0;
    RootHooks hooks;
    hooks.open_new_crawl_dialog = [&](std::function<void()>) { ++asked; };
    root->set_hooks(hooks);
    // Written straight into the screen after the root was built, since building it takes the state
    // from the backend.
    root->crawl_screen()->crawl_state = c.heard;
    root->crawl_screen()->url_input = "https://old.example/";
    ASSERT_TRUE(root->dispatch(Action::NewCrawl));
    EXPECT_EQ(asked, c.asks ? 1 : 0) << static_cast<int>(c.heard) << " heard, " << static_cast<int>(c.now) << " now";
    // Without a question the address is cleared at once. When one is asked, the hook drops the
    // function it is given, which leaves the question unanswered, so the address must still be
    // there.
    EXPECT_EQ(root->crawl_screen()->url_input.empty(), !c.asks);
  }
}

// A job that ends while the window is not in front is collected by the
// half-second tick and announced.
TEST_F(RootCrawlActions, FinishedJobsAreCollectedAndAnnounced) {
  const auto schedules = backend_->list_schedules();
  ASSERT_FALSE(schedules.empty());
  // A false result is taken to mean that the run was accepted; the job then ends in the
  // background.
  ASSERT_FALSE(backend_->run_schedule_now(schedules.front().id));
  const std::uint32_t before = root_->job_notifications().unseen();
  std::uint64_t tick = 5;
  ASSERT_TRUE(QTest::qWaitFor([&] {
    // Starts at 5 and goes up by five, so each try is a half-second tick, the kind that collects
    // finished jobs.
    root_->poll_tick({}, tick);
    tick += 5;
    return root_->job_notifications().unseen() > before;
  }, 10000));
  // Exactly one more, although the wait may have polled many times: a finished job is announced
  // once.
  EXPECT_EQ(root_->job_notifications().unseen(), before + 1);
}

TEST_F(RootCrawlActions, TheUrlCountFollowsTheCrawlScreen) {
  window_->show();
  auto* urls = root_->findChild<QLabel*>("status-urls");
  ASSERT_NE(urls, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_->crawl_screen()->has_results(); }, 10000));
  // Having results does not mean that the table's rows have been counted yet, so the total is
  // awaited separately before it is compared.
  ASSERT_TRUE(QTest::qWaitFor([&] { return root_->crawl_screen()->pages_table()->total_rows() > 0; }, 10000));
  root_->render();
  EXPECT_TRUE(urls->isVisibleTo(root_));
  EXPECT_EQ(urls->text().toStdString(),
            ui::format_count(root_->crawl_screen()->pages_table()->total_rows()) + " URLs");
  root_->switch_screen(Screen::History);
  // The count belongs to the crawl screen's table, and switching away hides it without a further
  // render().
  EXPECT_FALSE(urls->isVisibleTo(root_));
}

}  // namespace
}  // namespace quarnel::app
