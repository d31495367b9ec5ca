// The window from the keyboard alone, on the service backend with a crawled
// site: Tab walks every kind of control of the crawl screen and leaves the
// URL grid (whose arrows move inside it), Alt and F10 open the menus, the
// arrows walk them, and the menus show the key sequences of their actions
// and the text fields' editing strokes.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QMenu>
#include <QScrollBar>
#include <QTest>
#include <cmath>
#include <set>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/window/root_view.h"
#include "app/window/theme.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app {
namespace {

class KeyboardReach : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    apply_theme(ThemeMode::Light, std::nullopt);
    env_ = std::make_unique<app::testing::BackendSite>(12);
    env_->crawl_to_the_end();
    window_ = std::make_unique<QWidget>();
    window_->resize(1480, 920);
    root_ = new QuarnelApp(env_->backend, window_.get());
    root_->resize(1480, 920);
    window_->show();
    window_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window_.get()));
    // Enough ticks for the crawl screen to show the crawl's rows.
    root_->switch_screen(Screen::Crawl);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          root_->poll_tick({}, ++tick_ * 5);
          return root_->crawl_screen()->has_results() && root_->crawl_view()->grid()->isVisible() &&
                 root_->crawl_view()->grid()->model()->rowCount() > 0;
        },
        20000));
  }
  void TearDown() override {
    window_.reset();
    env_.reset();
  }

  QWidget* focused() const { return QApplication::focusWidget(); }
  // The id of the focused control: its own, or its nearest named parent's.
  std::string focused_id() const {
    for (QWidget* w = focused(); w != nullptr; w = w->parentWidget()) {
      if (!w->objectName().isEmpty()) return w->objectName().toStdString();
    }
    return {};
  }

  std::unique_ptr<app::testing::BackendSite> env_;
  std::unique_ptr<QWidget> window_;
  QuarnelApp* root_ = nullptr;
  std::uint64_t tick_ = 0;
};

// Whether the window shows a control that Tab can reach whose id (its own
// or its nearest named parent's) is `id`, or starts with it when `prefix`.
bool shows_tab_stop(QWidget* window, const std::string& id, bool prefix) {
  for (QWidget* w : window->findChildren<QWidget*>()) {
    if (!w->isVisible() || !w->isEnabled() || (w->focusPolicy() & Qt::TabFocus) == 0) continue;
    for (QWidget* named = w; named != nullptr; named = named->parentWidget()) {
      const std::string name = named->objectName().toStdString();
      if (name.empty()) continue;
      if (prefix ? name.starts_with(id) : name == id) return true;
      break;
    }
  }
  return false;
}

TEST_F(KeyboardReach, TabReachesTheSidebarTabStripsFilterAndGridAndLeavesTheGrid) {
  auto* grid = root_->crawl_view()->grid();
  // What the walk below must reach is on show first: on a busy machine the
  // panels are drawn a moment after the grid's rows.
  const std::pair<const char*, bool> stops[] = {{"nav-crawl", false}, {"nav-settings", false}, {"tab-groups-", true},
                                                {"tabs-", true},      {"right-tabs-", true},    {"filter", false},
                                                {"url-grid", false},  {"url-input", false}};
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        root_->crawl_view()->render();
        for (const auto& [id, prefix] : stops) {
          if (!shows_tab_stop(window_.get(), id, prefix)) return false;
        }
        return true;
      },
      20000));
  grid->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() == grid; }, 10000)) << focused_id();
  grid->setCurrentIndex(grid->model()->index(0, 0));
  // The arrows move inside the grid.
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->currentIndex().row(), 1);
  EXPECT_EQ(focused(), grid);
  // Tab leaves it for the next control.
  QTest::keyClick(grid, Qt::Key_Tab);
  EXPECT_NE(focused(), grid);
  ASSERT_NE(focused(), nullptr);
  EXPECT_FALSE(grid->isAncestorOf(focused()));

  std::set<std::string> reached;
  for (int i = 0; i < 400 && focused() != nullptr; ++i) {
    reached.insert(focused_id());
    QTest::keyClick(focused(), Qt::Key_Tab);
  }
  const auto has_prefix = [&](const std::string& prefix) {
    return std::any_of(reached.begin(), reached.end(), [&](const std::string& id) { return id.starts_with(prefix); });
  };
  EXPECT_TRUE(reached.contains("nav-crawl")) << "sidebar";
  EXPECT_TRUE(reached.contains("nav-settings")) << "sidebar";
  EXPECT_TRUE(has_prefix("tab-groups-")) << "tab groups";
  EXPECT_TRUE(has_prefix("tabs-")) << "tab strip";
  EXPECT_TRUE(has_prefix("right-tabs-")) << "right panel tabs";
  EXPECT_TRUE(reached.contains("filter")) << "filter button";
  EXPECT_TRUE(reached.contains("url-grid"));
  EXPECT_TRUE(reached.contains("url-input"));
}

// The title popup on show once the events so far have run.
QMenu* shown_popup(QuarnelApp* root) {
  for (int i = 0; i < 5; ++i) QApplication::processEvents();
  return root->open_menu_popup();
}

std::string shown_popup_name(QuarnelApp* root) {
  QMenu* popup = shown_popup(root);
  return popup != nullptr ? popup->objectName().toStdString() : std::string();
}

TEST_F(KeyboardReach, AltAndF10OpenTheMenusAndTheArrowsWalkThem) {
  root_->crawl_view()->grid()->setFocus(Qt::TabFocusReason);
  // Alt pressed and let go on its own.
  QTest::keyClick(focused(), Qt::Key_Alt);
  QMenu* popup = shown_popup(root_);
  ASSERT_NE(popup, nullptr);
  EXPECT_EQ(popup->objectName().toStdString(), "menu-popup0");
  ASSERT_NE(popup->activeAction(), nullptr);  // Enter chooses the first entry
  QTest::keyClick(popup, Qt::Key_Right);
  EXPECT_EQ(shown_popup_name(root_), "menu-popup1");
  QTest::keyClick(shown_popup(root_), Qt::Key_Left);
  QTest::keyClick(shown_popup(root_), Qt::Key_Left);  // from the first title round to the last
  EXPECT_EQ(shown_popup_name(root_), "menu-popup7");
  shown_popup(root_)->close();
  EXPECT_EQ(shown_popup(root_), nullptr);

  // Alt as part of a chord whose letter no title takes opens nothing.
  QTest::keyClick(focused(), Qt::Key_Q, Qt::AltModifier);
  EXPECT_EQ(shown_popup(root_), nullptr);

  QTest::keyClick(focused(), Qt::Key_F10);
  EXPECT_EQ(shown_popup_name(root_), "menu-popup0");
  if (QMenu* open = shown_popup(root_)) open->close();
}

// Alt and a title's letter open that title's menu; while Alt is held the
// titles show their letters underlined, and letting it go hides them.
TEST_F(KeyboardReach, AltAndATitlesLetterOpenItsMenu) {
  root_->crawl_view()->grid()->setFocus(Qt::TabFocusReason);
  ASSERT_TRUE(QTest::qWaitFor([&] { return focused() != nullptr; }, 10000));
  root_->render();
  auto* file = root_->findChild<QAbstractButton*>("menu0");
  ASSERT_NE(file, nullptr);
  QTest::keyPress(focused(), Qt::Key_Alt);
  EXPECT_EQ(file->text().toStdString(), "&File");
  QTest::keyRelease(focused(), Qt::Key_Alt);
  EXPECT_EQ(file->text().toStdString(), "File");
  if (QMenu* open = shown_popup(root_)) open->close();  // Alt alone opened the first menu

  const std::pair<Qt::Key, const char*> cases[] = {
      {Qt::Key_F, "menu-popup0"}, {Qt::Key_E, "menu-popup1"}, {Qt::Key_V, "menu-popup2"}, {Qt::Key_C, "menu-popup3"},
      {Qt::Key_X, "menu-popup4"}, {Qt::Key_R, "menu-popup5"}, {Qt::Key_G, "menu-popup6"}, {Qt::Key_H, "menu-popup7"},
  };
  for (const auto& [key, popup] : cases) {
    root_->crawl_view()->grid()->setFocus(Qt::TabFocusReason);
    QTest::keyClick(focused(), key, Qt::AltModifier);
    EXPECT_EQ(shown_popup_name(root_), popup) << popup;
    if (QMenu* open = shown_popup(root_)) open->close();
    EXPECT_EQ(file->text().toStdString(), "File") << popup;
  }
}

TEST_F(KeyboardReach, MenusShowTheKeySequencesOfTheirActions) {
  QMenu file;
  root_->build_context_menu(&file, root_->menu_bar_state(), {0});
  std::map<std::string, std::string> shown;
  for (QAction* action : file.actions()) {
    const QStringList parts = action->text().split(QLatin1Char('\t'));
    shown[parts.front().toStdString()] = parts.size() > 1 ? parts.back().toStdString() : "";
  }
  EXPECT_EQ(shown["New Crawl"], "Ctrl+N");
  EXPECT_EQ(shown["Export All Tabs…"], "Ctrl+Shift+E");
  EXPECT_EQ(shown["Quit"], "Ctrl+Q");
  EXPECT_EQ(shown["Import data…"], "");  // no binding, no sequence
  QMenu crawl;
  root_->build_context_menu(&crawl, root_->menu_bar_state(), {3});
  EXPECT_TRUE(crawl.actions().front()->text().endsWith(QStringLiteral("\tCtrl+Return")));
  // The Edit menu's entries show the text fields' own strokes.
  QMenu edit;
  root_->build_context_menu(&edit, root_->menu_bar_state(), {1});
  shown.clear();
  for (QAction* action : edit.actions()) {
    const QStringList parts = action->text().split(QLatin1Char('\t'));
    shown[parts.front().toStdString()] = parts.size() > 1 ? parts.back().toStdString() : "";
  }
  const std::pair<const char*, const char*> strokes[] = {
      {"Undo", "Ctrl+Z"}, {"Redo", "Ctrl+Shift+Z"}, {"Cut", "Ctrl+X"},
      {"Copy", "Ctrl+C"}, {"Paste", "Ctrl+V"},      {"Select All", "Ctrl+A"},
  };
  for (const auto& [label, stroke] : strokes) EXPECT_EQ(shown[label], stroke) << label;
}

// The focused control looks different from its unfocused self: at least
// half its outline's length of pixels changes with a contrast of 3:1.
bool shows_its_focus(QWidget* control) {
  const QImage focused = control->grab().toImage();
  control->clearFocus();
  const QImage plain = control->grab().toImage();
  control->setFocus(Qt::TabFocusReason);
  if (focused.size() != plain.size()) return true;
  int changed = 0;
  for (int y = 0; y < focused.height(); ++y) {
    for (int x = 0; x < focused.width(); ++x) {
      if (ui::contrast_ratio(focused.pixelColor(x, y), plain.pixelColor(x, y)) >= 3.0) ++changed;
    }
  }
  return changed >= control->width() + control->height();
}

// Tab from the grid walks the right panel's tabs, buttons and rows: each
// stop is a visible, enabled control that shows its focus, the panel never
// scrolls sideways (cutting every label and count at its left), and neither
// a bare scroll area nor the window's root is a stop; in the languages
// with the longest texts too.
TEST_F(KeyboardReach, TabWalksTheRightPanelsControlsOnlyAndNeverScrollsItSideways) {
  QWidget* panel = root_->crawl_view()->findChild<QWidget*>(QStringLiteral("right-panel"));
  ASSERT_NE(panel, nullptr);
  for (const char* locale : {"en", "de", "ja"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    root_->crawl_view()->render();
    QApplication::processEvents();
    panel = root_->crawl_view()->findChild<QWidget*>(QStringLiteral("right-panel"));
    ASSERT_NE(panel, nullptr);
    auto* grid = root_->crawl_view()->grid();
    grid->setFocus(Qt::TabFocusReason);
    int in_panel = 0;
    for (int i = 0; i < 300 && focused() != nullptr; ++i) {
      QTest::keyClick(focused(), Qt::Key_Tab);
      QApplication::processEvents();
      QWidget* now = focused();
      ASSERT_NE(now, nullptr) << "the focus was lost after " << i << " stops";
      EXPECT_NE(now, static_cast<QWidget*>(root_)) << "the root is no stop";
      if (now == grid) break;
      // The panel as the last render built it.
      panel = root_->crawl_view()->findChild<QWidget*>(QStringLiteral("right-panel"));
      if (panel == nullptr || !panel->isAncestorOf(now)) continue;
      ++in_panel;
      EXPECT_EQ(qobject_cast<QAbstractScrollArea*>(now), nullptr) << "a bare scroll area is no stop: " << focused_id();
      EXPECT_TRUE(now->isVisible() && now->isEnabled()) << focused_id();
      EXPECT_FALSE(now->visibleRegion().isEmpty()) << focused_id();
      for (QWidget* w = now; w != panel; w = w->parentWidget()) {
        if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) {
          EXPECT_EQ(area->horizontalScrollBar()->value(), 0) << focused_id();
        }
      }
      EXPECT_TRUE(shows_its_focus(now)) << focused_id();
    }
    EXPECT_GT(in_panel, 20);
  }
  set_current_locale("en");
}

// Enter on a row of the summary's tree rebuilds the panel; the keyboard
// focus stays on that row, and the next Tab goes on from it.
TEST_F(KeyboardReach, EnterOnARightPanelRowKeepsTheFocusOnIt) {
  auto* screen = root_->crawl_screen();
  screen->expanded_tabs.erase("Titles");
  root_->crawl_view()->render();
  QWidget* row = root_->crawl_view()->findChild<QWidget*>(QStringLiteral("ov-Titles"));
  ASSERT_NE(row, nullptr);
  row->setFocus(Qt::TabFocusReason);
  QTest::keyClick(row, Qt::Key_Return);
  // Once the panel is rebuilt with the Titles' filters under the row.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        return root_->crawl_view()->findChild<QWidget*>(QStringLiteral("ovf-page_titles.missing")) != nullptr &&
               focused_id() == "ov-Titles";
      },
      10000))
      << focused_id();
  QTest::keyClick(focused(), Qt::Key_Tab);
  EXPECT_TRUE(focused_id().starts_with("ovf-page_titles.")) << focused_id();
}

}  // namespace
}  // namespace quarnel::app
