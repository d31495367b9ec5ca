/*
 * Drives the plug-ins screen through its real widgets, found by object name, against a demo
 * backend whose plug-in list, reload summary and tab are overridden. The fixture builds and shows
 * a screen for each of its tests, and settle() follows actions whose effect on the widgets is
 * checked next. Tab requests wait at a shared gate until the test opens it, so the loading state
 * can be observed. The last test needs no screen and checks the text and table helpers directly.
 */
#include "app/screens/plugins/plugins_screen.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <future>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/screens/plugins/plugin_tab_view.h"
#include "app/screens/form_screens_test_support.h"
#include "app/screens/screen_test_support.h"
#include "app/screens/text_table.h"

namespace quarnel::app::screens {
namespace {

// Plug-ins with tabs and errors, a tab of 1000 rows held until the test lets it go.
class TabsBackend : public ForwardingBackend {
 public:
  TabsBackend()
      : ForwardingBackend(
            std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>())) {}
  // Rows are fetched from the inner backend at each call and then decorated, so a switch stored
  // there shows in the next list. The demo list has to hold at least three plug-ins.
  std::vector<PluginRow> list_plugins() override {
    std::vector<PluginRow> rows = inner_->list_plugins();
    rows[0].tab_title = "E-E-A-T";
    rows[1].tab_title = "Density";
    rows[2].status = "script error: line 3";
    return rows;
  }
  std::string reload_plugins() override { return summary; }
  Failable<PluginTab> plugin_tabs(const std::string& id) override {
    ++asked;
    // The count is raised before the wait, so a held request is already counted. Once released,
    // the shared future stays ready and later requests pass straight through.
    gate.wait();
    if (id != "eeat") return inner_->plugin_tabs(id);
    PluginTab tab;
    tab.headers = {"URL", "Score"};
    // Against two headers, row 1 has one cell and the others three, so one tab covers both padding
    // and cutting.
    for (int i = 0; i < 1000; ++i)
      tab.rows.push_back(i == 1 ? std::vector<std::string>{"/short"}
                                : std::vector<std::string>{"/p", "7", "extra"});
    return tab;
  }
  std::string summary = "3 plugins loaded";
  std::atomic<int> asked{0};
  std::promise<void> release;
  // Has to stand after release, from which it is initialised: members are built in the order they
  // are declared.
  std::shared_future<void> gate = release.get_future().share();
};

class PluginsScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_english();
    backend_ = std::make_shared<TabsBackend>();
    screen_ = std::make_unique<PluginsScreen>(recorder_.context(backend_));
    screen_->resize(1300, 800);
    screen_->show();
    settle();
  }
  void TearDown() override {
    // The screen goes first, while the recorder and the backend it works with still exist.
    screen_.reset();
    settle();
  }
  template <class T>
  T* find(const char* id) const {
    return screen_->findChild<T*>(id);
  }

  ScreenRecorder recorder_;
  std::shared_ptr<TabsBackend> backend_;
  std::unique_ptr<PluginsScreen> screen_;
};

TEST_F(PluginsScreenTest, CardsShowEachPluginAndSwitchItInTheBackend) {
  ASSERT_EQ(screen_->plugins().size(), 3u);
  EXPECT_TRUE(find<QAbstractButton>("pl-eeat")->isChecked());
  EXPECT_FALSE(find<QAbstractButton>("pl-keyword-density")->isChecked());
  EXPECT_TRUE(find<QPushButton>("pl-tab-eeat")->isEnabled());
  EXPECT_FALSE(
      find<QPushButton>("pl-tab-keyword-density")->isEnabled());  // a switched-off plug-in's tab
  // isVisibleTo asks whether the button would show within the screen, whether or not the window
  // itself is on display.
  EXPECT_FALSE(find<QPushButton>("pl-tab-cwv-hints")->isVisibleTo(screen_.get()));
  EXPECT_EQ(find<QLabel>("pl-error-cwv-hints")->text().toStdString(), "script error: line 3");

  // The switch and the cards stay through the list load its click starts.
  QPointer<QAbstractButton> density = find<QAbstractButton>("pl-keyword-density");
  density->setFocus();
  // Taken before the key press, so a card rebuilt by the list load would count as widgets gone and
  // added.
  const ::quarnel::app::screens::testing::WidgetCensus census(screen_.get());
  QTest::keyClick(density, Qt::Key_Space);
  settle();
  EXPECT_TRUE(backend_->list_plugins()[1].enabled);
  EXPECT_TRUE(find<QPushButton>("pl-tab-keyword-density")->isEnabled());
  // The QPointer turns null if the switch was deleted, and the test then stops before using it.
  ASSERT_TRUE(density);
  EXPECT_TRUE(density->isChecked());
  EXPECT_TRUE(density->hasFocus());
  EXPECT_EQ(census.gone(), 0u);
  EXPECT_EQ(census.added(), 0u);
  screen_->refresh();
  settle();
  EXPECT_EQ(census.gone(), 0u);
}

TEST_F(PluginsScreenTest, CardsShowTheHooksAsChips) {
  auto chips = [&](const char* id) {
    std::vector<std::string> texts;
    auto* row = find<QWidget>(id);
    // A missing row gives an empty list, which cannot equal the hooks, as those are expected to be
    // non-empty.
    if (row == nullptr) return texts;
    for (QLabel* chip : row->findChildren<QLabel*>()) texts.push_back(chip->text().toStdString());
    return texts;
  };
  for (const PluginRow& plugin : backend_->list_plugins()) {
    EXPECT_FALSE(plugin.hooks.empty()) << plugin.id;
    EXPECT_EQ(chips(("pl-hooks-" + plugin.id).c_str()), plugin.hooks) << plugin.id;
  }
  // A row too narrow for every chip wraps them onto more lines.
  auto* row = find<QWidget>("pl-hooks-eeat");
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->layout()->hasHeightForWidth());
  EXPECT_GT(row->layout()->heightForWidth(60), row->layout()->heightForWidth(2000));
}

TEST_F(PluginsScreenTest, AReloadWithFailuresIsAnErrorNotice) {
  find<QPushButton>("pl-reload")->click();
  // The line after the count is what turns the notice into an error; the click before it reloaded
  // with the plain summary.
  backend_->summary = "2 plugins loaded\nbroken: parse error at line 1";
  screen_->reload_plugins_action();
  ASSERT_EQ(recorder_.notes.size(), 2u);
  EXPECT_EQ(recorder_.notes[0],
            std::make_pair(ui::ToastKind::Success, std::string("3 plugins loaded")));
  EXPECT_EQ(recorder_.notes[1].first, ui::ToastKind::Error);
  std::string opened;
  screen_->set_folder_opener([&](const std::string& path) { opened = path; });
  find<QPushButton>("pl-folder")->click();
  EXPECT_EQ(opened, backend_->plugins_dir());
}

TEST_F(PluginsScreenTest, ATabShowsItsFullCountAndItsFirst300RowsOneRequestAtATime) {
  find<QPushButton>("pl-tab-eeat")->click();
  EXPECT_TRUE(screen_->tab_loading());
  screen_->open_plugin_tab("eeat");  // dropped while the first runs
  // Opened only after the second request, so that one meets a tab still loading; asked staying at
  // 1 shows it was dropped. A promise takes its value once, so a test can do this a single time.
  backend_->release.set_value();
  ASSERT_TRUE(wait_until([&] { return screen_->active_tab().has_value(); }));
  settle();
  EXPECT_EQ(backend_->asked.load(), 1);
  EXPECT_EQ(find<QLabel>("pl-tab-heading")->text().toStdString(), "E-E-A-T (1,000 rows)");
  TextTable* table = screen_->tab_table();
  EXPECT_EQ(table->row_count(), 300u);
  EXPECT_EQ(table->columns().size(), 2u);
  EXPECT_EQ(table->cell_text(1, 1).toStdString(), "");  // a short row is padded
  EXPECT_EQ(table->rows()[0].size(), 2u);               // extra cells are not shown

  // A failing tab keeps the previous one.
  find<QAbstractButton>("pl-keyword-density")->click();
  settle();
  find<QPushButton>("pl-tab-keyword-density")->click();
  ASSERT_TRUE(wait_until([&] { return !screen_->tab_loading(); }));
  EXPECT_EQ(recorder_.texts(),
            std::vector<std::string>{"keyword-density: The demo backend has no plugin tabs"});
  EXPECT_EQ(screen_->active_tab()->first, "eeat");
}

TEST_F(PluginsScreenTest, CardsStandInTwoColumnsFrom1024Pixels) {
  // Gives the card's top left corner in screen coordinates. Equal y means one row, equal x one
  // column: with three cards in two columns the third stands below the first.
  auto column_of = [&](const char* id) {
    QWidget* card = find<QWidget>(id);
    return card->mapTo(screen_.get(), QPoint(0, 0));
  };
  screen_->resize(1024, 800);
  settle();
  EXPECT_EQ(column_of("pl-card-eeat").y(), column_of("pl-card-keyword-density").y());
  EXPECT_GT(column_of("pl-card-cwv-hints").y(), column_of("pl-card-eeat").y());
  screen_->resize(1023, 800);
  settle();
  EXPECT_GT(column_of("pl-card-keyword-density").y(), column_of("pl-card-eeat").y());
  EXPECT_EQ(column_of("pl-card-keyword-density").x(), column_of("pl-card-eeat").x());
}

TEST(PluginTabView, ColumnsRowsAndWidths) {
  use_english();
  PluginTab tab;
  // Without headers the view has a single unnamed column, whatever the rows hold: the empty row is
  // padded to one cell, and "b" is cut.
  tab.rows = {{}, {"a", "b"}};
  const PluginTabView view = plugin_tab_view("T", tab);
  EXPECT_EQ(view.heading, "T (2 rows)");
  EXPECT_EQ(view.columns, std::vector<std::string>{""});
  EXPECT_EQ(view.rows, (std::vector<std::vector<std::string>>{{""}, {"a"}}));
  // Only the text with a second line counts as failed; a comma in the first does not.
  EXPECT_TRUE(reload_failed("1 plugin loaded\nx: y"));
  EXPECT_FALSE(reload_failed("1 plugin loaded, 2 removed"));
  PluginRow p;
  EXPECT_EQ(plugin_byline(p), "v · ");
}

}  // namespace
}  // namespace quarnel::app::screens
