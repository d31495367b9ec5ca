// The crawl screen while a crawl runs and its updates keep arriving: every
// menu and dialog the screen opens stays open through them and answers its
// choice (the filter menu used to crash the program: an update deleted its
// button while it was open), and a hundred updates of an unchanged layout
// make no widget.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <filesystem>
#include <functional>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/imports/data_import.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/ui/ui_text.h"
#include "app/window/main_window.h"
#include "app/window/root_view.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {
namespace {

using namespace std::chrono_literals;

// A slow machine (a sanitizer's build under load) takes its time; the limits
// only catch what never happens.
constexpr int kUpdatesLimitMs = 60000;
constexpr int kShowLimitMs = 30000;

// A visible window named `name`: a menu's popup, a dialog.
QWidget* shown_window(const QString& name) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->objectName() == name) return window;
  }
  return nullptr;
}

// The visible dialog that holds a widget named `child`.
QWidget* dialog_holding(const QString& child) {
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible() && window->isModal() && window->findChild<QWidget*>(child) != nullptr) return window;
  }
  return nullptr;
}

// The first that `find` gives within the limit, else none.
QWidget* wait_for(const std::function<QWidget*()>& find) {
  QWidget* found = nullptr;
  (void)QTest::qWaitFor([&] { return (found = find()) != nullptr; }, kShowLimitMs);
  return found;
}

bool gone(const std::function<QWidget*()>& find) {
  return QTest::qWaitFor([&] { return find() == nullptr; }, kShowLimitMs);
}

// The shown control named `id`: a dialog built again keeps its old content
// a moment, hidden, until it is deleted.
QAbstractButton* shown_button(QWidget* window, const QString& id) {
  QAbstractButton* shown = nullptr;
  (void)QTest::qWaitFor([&] {
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>(id)) {
      if (button->isVisible()) shown = button;
    }
    return shown != nullptr;
  }, kShowLimitMs);
  return shown;
}

QAction* entry_starting(QMenu* menu, const QString& text) {
  for (QAction* action : menu->actions()) {
    if (!action->isSeparator() && action->isEnabled() && action->text().startsWith(text)) return action;
  }
  return nullptr;
}

// The n-th entry that can be chosen (headers and separators skipped).
QAction* nth_choice(QMenu* menu, int n) {
  for (QAction* action : menu->actions()) {
    if (action->isSeparator() || !action->isEnabled()) continue;
    if (n-- == 0) return action;
  }
  return nullptr;
}

class RunningCrawl : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    // The platform's clock: the crawl runs in real time while menus are open.
    backend_ = std::make_shared<demo::DemoBackend>();
    // The main window: it runs the exports and the questions the screen asks for.
    window_ = std::make_unique<MainWindow>(backend_, "");
    window_->resize(1480, 920);
    window_->show();
    root_ = window_->root();
    screen_ = root_->crawl_screen();
    view_ = root_->crawl_view();
    QObject::connect(view_, &CrawlScreenView::rendered, [this] { ++renders_; });
    // Slow and long: it runs for as long as the test looks at it.
    screen_->config.max_rps = 40;
    screen_->config.max_urls = 1'000'000;
    screen_->url_input = "example.com";
    screen_->start_from_input();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          return screen_->crawl_state == CrawlState::running && screen_->pages_table()->row(0) != nullptr &&
                 !screen_->filter_counts.empty();
        },
        kShowLimitMs));
  }
  void TearDown() override {
    backend_->stop_crawl();
    window_.reset();
  }

  // The crawl's updates arrive while `popup` is open: renders follow the
  // crawl's progress, and the popup stays through all of them. However slow
  // the machine, the updates come; only the limit says they never did.
  void updates_while_open(QWidget* popup) {
    const int renders = renders_;
    const std::uint64_t crawled = screen_->progress.crawled;
    const std::uint64_t polls = backend_->data_revision();
    QPointer<QWidget> held(popup);
    bool stayed = true;
    (void)QTest::qWaitFor([&] {
      stayed = stayed && held && held->isVisible();
      return !stayed || (renders_ > renders + 2 && screen_->progress.crawled > crawled &&
                         backend_->data_revision() > polls);
    }, kUpdatesLimitMs);
    EXPECT_TRUE(stayed) << "the popup closed while the crawl went on";
    EXPECT_GT(renders_, renders + 2) << "the view rendered while it was open";
    EXPECT_GT(screen_->progress.crawled, crawled);
    EXPECT_GT(backend_->data_revision(), polls);
  }
  // A dialog found by `find` stays open through the crawl's updates, and its
  // button `cancel` closes it.
  void hold_and_cancel(const std::function<QWidget*()>& find, const QString& cancel) {
    QWidget* dialog = wait_for(find);
    ASSERT_NE(dialog, nullptr);
    updates_while_open(dialog);
    auto* button = dialog->findChild<QAbstractButton*>(cancel);
    ASSERT_NE(button, nullptr) << cancel.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_TRUE(gone(find));
  }

  // Presses `button` (its menu's loop runs inside), lets the updates come
  // while the menu is open, and chooses the entry `pick` gives with the keys.
  void choose(QAbstractButton* button, const std::function<QAction*(QMenu*)>& pick) {
    ASSERT_NE(button, nullptr);
    QPointer<QAbstractButton> held(button);
    bool chosen = false;
    QTimer::singleShot(0, [&] {
      QMenu* menu = nullptr;
      if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                           kShowLimitMs)) {
        return;
      }
      updates_while_open(menu);
      EXPECT_FALSE(held.isNull()) << "the button of an open menu was deleted";
      QAction* action = pick(menu);
      EXPECT_NE(action, nullptr);
      if (action == nullptr) {
        menu->close();
        return;
      }
      menu->setActiveAction(action);
      QTest::keyClick(menu, Qt::Key_Return);
      chosen = true;
    });
    const std::string id = button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
    // The choice may rebuild what held the button (the import dialogs do).
    EXPECT_TRUE(QTest::qWaitFor([&] { return chosen; }, kShowLimitMs)) << id;
    QApplication::processEvents();
  }

  template <class T = QAbstractButton>
  T* element(const QString& id) {
    view_->render();
    return view_->findChild<T*>(id);
  }

  std::shared_ptr<demo::DemoBackend> backend_;
  std::unique_ptr<MainWindow> window_;
  QuarnelApp* root_ = nullptr;
  CrawlScreen* screen_ = nullptr;
  CrawlScreenView* view_ = nullptr;
  int renders_ = 0;
};

TEST_F(RunningCrawl, TheFilterBarsMenusSurviveTheUpdatesAndApplyTheirChoice) {
  // The URL grid's filter: the menu that crashed.
  const std::vector<GroupedChoice> filters =
      url_filter_menu(screen_->current_tab, screen_->current_filter, screen_->filter_counts);
  ASSERT_GE(filters.size(), 2u);
  choose(element(QStringLiteral("filter")), [&](QMenu* menu) {
    // The open menu's counts follow the crawl.
    const auto all_now = [&] {
      return ui::qtext(url_filter_menu(screen_->current_tab, screen_->current_filter, screen_->filter_counts)[0].label);
    };
    const QString before = ui::qtext(filters[0].label);
    EXPECT_TRUE(QTest::qWaitFor([&] { return all_now() != before; }, kUpdatesLimitMs))
        << "the crawl moved on while the menu was open";
    EXPECT_TRUE(QTest::qWaitFor([&] { return nth_choice(menu, 0)->text() == all_now(); }, kUpdatesLimitMs))
        << nth_choice(menu, 0)->text().toStdString() << " against " << all_now().toStdString();
    return nth_choice(menu, 1);
  });
  EXPECT_EQ(screen_->current_filter, filters[1].key);

  screen_->show_broken_links(kKeepFilter);
  choose(element(QStringLiteral("broken-filter")), [](QMenu* menu) { return nth_choice(menu, 2); });
  EXPECT_TRUE(screen_->show_broken);
  EXPECT_EQ(screen_->broken_table()->filter, 2);

  screen_->show_bot_hits_view(kKeepFilter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->bots_loaded && !screen_->bots.empty(); }, kShowLimitMs));
  const std::string bot = screen_->bots.front().bot_id;
  choose(element(QStringLiteral("logs-bot")), [](QMenu* menu) { return nth_choice(menu, 1); });
  EXPECT_EQ(screen_->bot_hits_table()->bot, std::optional<std::string>(bot));
  choose(element(QStringLiteral("logs-filter")), [](QMenu* menu) { return nth_choice(menu, 4); });
  EXPECT_EQ(screen_->bot_hits_table()->filter, 4);

  screen_->select_tab(kImportedTab);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->imported_sources.empty(); }, kShowLimitMs));
  const std::string source = screen_->imported_sources.front().name;
  choose(element(QStringLiteral("imported-source")), [](QMenu* menu) { return nth_choice(menu, 1); });
  EXPECT_EQ(screen_->imported_table()->source, std::optional<std::string>(source));
  choose(element(QStringLiteral("imported-filter")), [](QMenu* menu) { return nth_choice(menu, 1); });
  EXPECT_EQ(screen_->imported_table()->filter, 1);

  // The findings panel's two filters.
  screen_->select_tab(0);
  screen_->pick_right_section(RightSection::issues);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->issues.empty(); }, kShowLimitMs));
  choose(element(QStringLiteral("findings-type")), [](QMenu* menu) { return nth_choice(menu, 1); });
  EXPECT_EQ(screen_->issue_kind_filter, 0);
  choose(element(QStringLiteral("findings-impact")), [](QMenu* menu) { return nth_choice(menu, 1); });
  EXPECT_EQ(screen_->issue_priority_filter, 2);

  // The toolbar's mode menu: another mode is another crawl, asked for first;
  // cancelled, the running crawl keeps its mode.
  choose(element(QStringLiteral("mode")), [](QMenu* menu) { return nth_choice(menu, 1); });
  hold_and_cancel([] { return dialog_holding(QStringLiteral("confirm-cancel")); }, QStringLiteral("confirm-cancel"));
  EXPECT_FALSE(screen_->list_mode);
  EXPECT_EQ(screen_->crawl_state, CrawlState::running);

  // A tab strip's "All tabs" menu: the detail panel's eleven tabs do not fit.
  view_->grid()->selectRow(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->detail && screen_->detail->record; }, kShowLimitMs));
  auto* all_tabs = element(QStringLiteral("detail-tabs-10000"));
  ASSERT_NE(all_tabs, nullptr);
  ASSERT_TRUE(all_tabs->isVisible());
  choose(all_tabs, [](QMenu* menu) { return entry_starting(menu, ui::tr_key("crawl.detail_tab.headers")); });
  EXPECT_EQ(screen_->detail_tab, 8);

  // The grid's row menu: Copy URL copies the row's address as shown.
  const std::string url = core::iri_form(screen_->pages_table()->row(0)->url);
  UrlGridView* grid = view_->grid();
  bool copied = false;
  QTimer::singleShot(0, [&] {
    QMenu* menu = nullptr;
    if (!QTest::qWaitFor([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; },
                         kShowLimitMs)) {
      return;
    }
    updates_while_open(menu);
    menu->setActiveAction(nth_choice(menu, 0));
    QTest::keyClick(menu, Qt::Key_Return);
    copied = true;
  });
  const QPoint at = grid->visualRect(grid->model()->index(0, 0)).center();
  QContextMenuEvent event(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
  QApplication::sendEvent(grid->viewport(), &event);
  ASSERT_TRUE(QTest::qWaitFor([&] { return copied; }, kShowLimitMs));
  EXPECT_EQ(QApplication::clipboard()->text().toStdString(), url);
}

TEST_F(RunningCrawl, TheDialogsOpenedFromTheScreenSurviveTheUpdates) {
  // Export: the menu, then the format dialog it opens.
  choose(element(QStringLiteral("export")), [](QMenu* menu) { return nth_choice(menu, 0); });
  hold_and_cancel([] { return dialog_holding(QStringLiteral("ef-ok")); }, QStringLiteral("ef-cancel"));

  // Import data, from the toolbar's menu, with its two column menus.
  choose(element(QStringLiteral("import")), [](QMenu* menu) { return nth_choice(menu, 0); });
  QWidget* import = wait_for([] { return shown_window(QStringLiteral("import-dialog")); });
  ASSERT_NE(import, nullptr);
  const std::filesystem::path csv = std::filesystem::path(QUARNEL_GOLDENS_DIR) / ".." / "imports" / "gsc.csv";
  load_import_file(*screen_, csv.string());
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return import->findChild<QAbstractButton*>(QStringLiteral("import-url-column")) != nullptr; },
      kShowLimitMs));
  updates_while_open(import);
  const std::optional<std::uint64_t> url_column = screen_->data_import.url_column;
  choose(shown_button(import, QStringLiteral("import-url-column")),
         [](QMenu* menu) { return nth_choice(menu, 2); });
  EXPECT_NE(screen_->data_import.url_column, url_column);
  choose(shown_button(import, QStringLiteral("import-priority-column")),
         [](QMenu* menu) { return nth_choice(menu, 1); });
  EXPECT_TRUE(screen_->data_import.priority_column.has_value());
  QTest::mouseClick(shown_button(import, QStringLiteral("import-cancel")), Qt::LeftButton);
  EXPECT_TRUE(gone([] { return shown_window(QStringLiteral("import-dialog")); }));

  // Import logs, with its format menu.
  choose(element(QStringLiteral("import")), [](QMenu* menu) { return nth_choice(menu, 1); });
  QWidget* logs = wait_for([] { return shown_window(QStringLiteral("logs-import-dialog")); });
  ASSERT_NE(logs, nullptr);
  updates_while_open(logs);
  const service::LogFormat before = screen_->log_import.format;
  choose(shown_button(logs, QStringLiteral("logs-format")), [](QMenu* menu) { return nth_choice(menu, 2); });
  EXPECT_NE(screen_->log_import.format, before);
  QTest::mouseClick(shown_button(logs, QStringLiteral("logs-import-dismiss")), Qt::LeftButton);
  EXPECT_TRUE(gone([] { return shown_window(QStringLiteral("logs-import-dialog")); }));

  // Accept a finding, from the card of a finding picked in the panel.
  screen_->pick_right_section(RightSection::issues);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen_->issues.empty(); }, kShowLimitMs));
  std::string id;
  for (const IssueRow& issue : screen_->issues) {
    if (!issue.is_plugin && id.empty()) id = issue.id;
  }
  ASSERT_FALSE(id.empty());
  QTest::mouseClick(element<QWidget>(ui::qtext("is-" + id)), Qt::LeftButton);
  QTest::mouseClick(element(QStringLiteral("accept-finding")), Qt::LeftButton);
  QWidget* accept = wait_for([] { return shown_window(QStringLiteral("accept-dialog")); });
  ASSERT_NE(accept, nullptr);
  updates_while_open(accept);
  auto* note = accept->findChild<QLineEdit*>(QStringLiteral("accept-note"));
  ASSERT_NE(note, nullptr);
  QTest::keyClicks(note, "seen");
  EXPECT_EQ(note->text(), QStringLiteral("seen")) << "the note typed while the crawl went on";
  QTest::mouseClick(accept->findChild<QAbstractButton*>(QStringLiteral("accept-cancel")), Qt::LeftButton);
  EXPECT_TRUE(gone([] { return shown_window(QStringLiteral("accept-dialog")); }));

  // The AI-fix package's question.
  QTest::mouseClick(element(QStringLiteral("ai-export-findings")), Qt::LeftButton);
  hold_and_cancel([] { return shown_window(QStringLiteral("ai-export-dialog")); }, QStringLiteral("ai-cancel"));

  // New crawl while one runs: its question, cancelled, leaves the crawl running.
  QTest::mouseClick(element(QStringLiteral("new-crawl")), Qt::LeftButton);
  hold_and_cancel([] { return dialog_holding(QStringLiteral("confirm-ok")); }, QStringLiteral("confirm-cancel"));
  EXPECT_EQ(screen_->crawl_state, CrawlState::running);
}

// The demo's loaded crawl, told to be running: every poll reads counts that
// grew, a grid that grew and a detail whose links grew.
class GrowingBackend : public ForwardingBackend {
 public:
  GrowingBackend() : ForwardingBackend(std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>())) {}
  CrawlState crawl_state() const override { return CrawlState::running; }
  std::uint64_t data_revision() const override { return ++revision; }
  FilterCounts list_filters() override {
    FilterCounts counts = ForwardingBackend::list_filters();
    for (auto& [id, count] : counts) {
      if (count > 0) count += revision;
    }
    return counts;
  }
  std::uint64_t count_urls(const GridQuery& query) override { return ForwardingBackend::count_urls(query) + revision; }
  GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) override {
    GridPage page = ForwardingBackend::query_urls(query, offset, limit);
    if (!page.error) page.total += revision;
    return page;
  }
  std::optional<UrlDetailPanel> url_detail_panel(const std::string& url) override {
    std::optional<UrlDetailPanel> panel = ForwardingBackend::url_detail_panel(url);
    if (panel) panel->inlinks_total += revision;
    return panel;
  }
  mutable std::atomic<std::uint64_t> revision{0};
};

// A hundred updates of a running crawl change figures and counts in place:
// no widget of the screen is made again, none is deleted.
TEST(RunningCrawlWidgets, AHundredUpdatesMakeNoWidget) {
  register_translations();
  set_current_locale("en");
  auto backend = std::make_shared<GrowingBackend>();
  QWidget window;
  window.resize(1480, 920);
  auto* root = new QuarnelApp(backend, &window);
  root->resize(1480, 920);
  window.show();
  CrawlScreen* screen = root->crawl_screen();
  CrawlScreenView* view = root->crawl_view();
  ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->filter_counts.empty() && screen->pages_table()->row(0); }, 10000));
  view->grid()->selectRow(0);
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->detail && screen->detail->record; }, 10000));
  screen->on_crawl_event(crawler::event::StateChanged{CrawlState::running});
  // One round first: what shows at all has been made.
  auto update = [&] {
    const std::uint64_t before = backend->revision;
    screen->poll_tick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !screen->refreshing && backend->revision > before; }, 10000));
    QApplication::processEvents();
    view->render();
  };
  update();
  QTest::qWait(200);
  const QList<QWidget*> widgets = view->findChildren<QWidget*>();
  std::vector<QPointer<QWidget>> held(widgets.begin(), widgets.end());
  const std::uint64_t inlinks = screen->detail->record->inlinks_total;
  const std::uint64_t rows = screen->pages_table()->total_rows();
  for (int i = 0; i < 100; ++i) update();
  QTest::qWait(200);
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  for (const QPointer<QWidget>& widget : held) EXPECT_FALSE(widget.isNull()) << "a widget went";
  const QList<QWidget*> now = view->findChildren<QWidget*>();
  EXPECT_EQ(now.size(), widgets.size()) << "widgets were made";
  for (QWidget* widget : now) {
    EXPECT_TRUE(widgets.contains(widget)) << "made: " << widget->metaObject()->className() << " "
                                          << widget->objectName().toStdString();
  }
  // The updates did arrive.
  ASSERT_TRUE(screen->detail && screen->detail->record);
  EXPECT_GT(screen->detail->record->inlinks_total, inlinks);
  EXPECT_GT(screen->pages_table()->total_rows(), rows);
}

}  // namespace
}  // namespace quarnel::app::screens
