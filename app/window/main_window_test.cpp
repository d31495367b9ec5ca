/*
 * Drives a real main window over the demo backend and checks what shows from outside: the dialog
 * that opens, the toasts, the file on disk, the menu that pops up. The export tests share a
 * fixture that builds a new window for each test; they dispatch an action, answer each prompt in
 * turn and then wait for the job's outcome. The key test builds one window per language and sends
 * it real key strokes, so that window has to be shown and active. The locale is set outside the
 * window, which is why it is chosen before a window is built.
 */
#include "app/window/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFileDialog>
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <filesystem>

#include "app/backend/demo/demo_backend.h"
#include "app/dialogs/export_format_dialog.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/window/menu_bar.h"
#include "app/window/root_view.h"
#include "app/ui/background_executor.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

class MainWindowExports : public ::testing::Test {
 protected:
  // The window is sized but not shown. A dialog is a window of its own, so it can be visible while
  // its parent stays hidden.
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    window_ = std::make_unique<MainWindow>(
        std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>()), std::string());
    window_->resize(1480, 920);
  }

  // Searches all descendants of the window and returns null when none fits. The name tells the
  // save prompt from the folder prompt, since both are a QFileDialog; hidden dialogs are passed
  // over, as a dismissed one may still be a child.
  template <typename T>
  T* open_dialog(const char* name = nullptr) {
    for (QDialog* dialog : window_->findChildren<QDialog*>()) {
      if (!dialog->isVisible()) continue;
      auto* typed = dynamic_cast<T*>(dialog);
      if (typed && (!name || typed->objectName() == QLatin1String(name))) return typed;
    }
    return nullptr;
  }
  // Matches a part of the text, so a test can look for just a path inside a longer message.
  bool toast_shown(const std::string& needle) const {
    const std::vector<std::string> toasts = window_->root()->visible_toasts();
    return std::any_of(toasts.begin(), toasts.end(), [&](const std::string& t) { return t.find(needle) != std::string::npos; });
  }

  std::unique_ptr<MainWindow> window_;
};

TEST_F(MainWindowExports, AFilterExportAsksTheFormatThenTheFileAndWritesItThroughTheBackend) {
  testing::TempDir dir;
  window_->dispatch(Action::BulkInternal);
  auto* format = open_dialog<ExportFormatDialog>();
  ASSERT_NE(format, nullptr) << "the export-format question did not open";
  EXPECT_EQ(open_dialog<QFileDialog>(), nullptr);
  format->set_export_format(static_cast<int>(Format::json));
  format->press_continue();

  auto* save = open_dialog<QFileDialog>("save-prompt");
  ASSERT_NE(save, nullptr) << "the save prompt did not follow the format question";
  ASSERT_EQ(save->selectedFiles().size(), 1);
  EXPECT_TRUE(save->selectedFiles()[0].endsWith(QStringLiteral("quarnel-internal-all.json")));
  // The name is given without a suffix, yet crawl.json is awaited below: the suffix has to come
  // from the format picked earlier.
  save->selectFile(QString::fromStdString((dir / "crawl").string()));
  // QFileDialog's accept() is protected, so it is called by name through the meta-object; on the
  // same thread that runs it at once.
  QMetaObject::invokeMethod(save, "accept");

  EXPECT_TRUE(toast_shown(translate("app.job.export_running").str()));
  // QTRY_VERIFY turns the event loop while it polls, which lets the finished job report back to
  // the window.
  QTRY_VERIFY(std::filesystem::exists(dir / "crawl.json"));
  QTRY_VERIFY(toast_shown((dir / "crawl.json").string()));
  // The outcome takes the "running" toast's place.
  EXPECT_FALSE(toast_shown(translate("app.job.export_running").str()));

  // The next export starts from the format picked last.
  window_->dispatch(Action::ExportAllTabs);
  auto* again = open_dialog<ExportFormatDialog>();
  ASSERT_NE(again, nullptr);
  again->press_continue();
  EXPECT_NE(open_dialog<QFileDialog>("folder-prompt"), nullptr);
}

TEST_F(MainWindowExports, ASitemapGoesStraightToTheFolderPromptAndReportsTheBackendsAnswer) {
  testing::TempDir dir;
  window_->dispatch(Action::SitemapXml);
  EXPECT_EQ(open_dialog<ExportFormatDialog>(), nullptr);
  auto* folder = open_dialog<QFileDialog>("folder-prompt");
  ASSERT_NE(folder, nullptr);
  // Emitting the signal plays the user's choice of folder without going through the dialog's own
  // checks.
  Q_EMIT folder->filesSelected({QString::fromStdString(dir.path().string())});
  EXPECT_TRUE(toast_shown(translate("app.job.sitemap_running").str()));
  // The demo backend writes no sitemaps; its refusal is the job's error toast.
  QTRY_VERIFY(toast_shown("Sitemaps need the live backend"));
  EXPECT_FALSE(toast_shown(translate("app.job.sitemap_running").str()));
}

TEST_F(MainWindowExports, CancellingThePromptStartsNothing) {
  window_->dispatch(Action::ReportCrawlOverview);
  auto* format = open_dialog<ExportFormatDialog>();
  ASSERT_NE(format, nullptr);
  format->press_continue();
  auto* folder = open_dialog<QFileDialog>("folder-prompt");
  ASSERT_NE(folder, nullptr);
  folder->reject();
  // Gives anything queued by the rejection a chance to run before the toasts are counted.
  QApplication::processEvents();
  EXPECT_TRUE(window_->root()->visible_toasts().empty());
}

// A key binding with Ctrl and Alt toggles its panel and opens no menu, in
// English and in German (whose File title takes another letter); Alt and a
// title's letter still open that title's menu.
TEST(MainWindowKeys, CtrlAltBindingsToggleTheirPanelAndOpenNoMenu) {
  register_translations();
  struct Binding {
    Qt::Key key;
    // A pointer to the panel's flag, so one loop can read either panel before and after its
    // stroke.
    bool screens::CrawlScreen::*panel;
  };
  const Binding bindings[] = {{Qt::Key_R, &screens::CrawlScreen::show_right_panel},
                              {Qt::Key_B, &screens::CrawlScreen::show_detail_panel}};
  for (const char* locale : {"en", "de"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    MainWindow window(std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>()), std::string());
    window.resize(1480, 920);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QuarnelApp& root = *window.root();
    root.switch_screen(Screen::Crawl);
    // Menus may open through posted events that post others, hence several rounds before looking.
    const auto shown_menu = [&root] {
      for (int i = 0; i < 5; ++i) QApplication::processEvents();
      return root.open_menu_popup() != nullptr || QApplication::activePopupWidget() != nullptr;
    };
    for (const Binding& binding : bindings) {
      SCOPED_TRACE(QKeySequence(binding.key).toString().toStdString());
      screens::CrawlScreen& screen = *root.crawl_screen();
      const bool before = screen.*binding.panel;
      QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
      QTest::keyClick(focus, binding.key, Qt::ControlModifier | Qt::AltModifier);
      EXPECT_FALSE(shown_menu()) << "a Ctrl+Alt binding opened a menu";
      EXPECT_NE(screen.*binding.panel, before) << "the binding did not toggle its panel";
      // A failed EXPECT does not end the test, so a stray menu is closed before the next stroke.
      if (QMenu* open = root.open_menu_popup()) open->close();
    }
    // The File title's own letter, in this language.
    std::vector<std::string> titles;
    for (const Menu& menu : build_menu_bar(root.menu_bar_state())) titles.push_back(menu.title);
    const char letter = title_mnemonics(titles, english_menu_titles()).front().letter;
    ASSERT_NE(letter, 0);
    QWidget* focus = QApplication::focusWidget() != nullptr ? QApplication::focusWidget() : &window;
    // Qt's letter keys follow ASCII order: 'F' gives Key_A + 5, which is Key_F.
    QTest::keyClick(focus, static_cast<Qt::Key>(Qt::Key_A + (letter - 'A')), Qt::AltModifier);
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
    QMenu* file = root.open_menu_popup();
    ASSERT_NE(file, nullptr) << "Alt+" << letter << " opened no menu";
    EXPECT_EQ(file->objectName().toStdString(), "menu-popup0");
    file->close();
  }
  set_current_locale("en");
}

}  // namespace
}  // namespace quarnel::app
