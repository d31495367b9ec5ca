/*
 * Drives the AI pages screen against a demo backend and checks its state, its widgets and its
 * notices after each action. The fixture builds a screen around a given backend, collects what the
 * hooks report, and finds or clicks widgets by object name. Screen calls start background jobs, so
 * a test settles before it reads their results; values set within the call itself are read at
 * once. A small forwarding backend replaces the crawl list and the copy call where a test needs
 * known answers. The last test puts the screen inside the root view to check how key actions are
 * routed.
 */
#include "app/screens/ai_pages/ai_pages_screen.h"

#include <gtest/gtest.h>

#include <QFontMetrics>

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QTableView>
#include <QTest>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_clock.h"
#include "app/backend/forwarding_backend.h"
#include "app/screens/form_screens_test_support.h"
#include "app/i18n/translate.h"
#include "app/screens/ai_pages/cards_columns.h"
#include "app/i18n/translation_store.h"
#include "app/window/root_view.h"
#include "app/ui/background_executor.h"

namespace quarnel::app::ai_pages {
namespace {

// The screen in a window of its own, with its notices collected.
class ScreenFixture : public ::testing::Test {
 protected:
  // The locale is set before the screen is built because the tests compare notices and labels with
  // their English text.
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    open(backend_);
  }
  // Builds the screen and loads it by hand, since no root view is there to call refresh(). A test
  // may call it again with another backend: the earlier screen is then destroyed, while backend_
  // still points to the demo made in SetUp.
  void open(BackendHandle backend) {
    AiPagesHooks hooks;
    hooks.notice = [this](ui::ToastKind kind, const std::string& text) { notices_.push_back({kind, text}); };
    hooks.dispatch = [this](Action action) { dispatched_.push_back(action); };
    screen_ = std::make_unique<AiPagesScreen>(std::move(backend), std::move(hooks), ui::background_executor());
    screen_->resize(1300, 820);
    screen_->show();
    screen_->refresh();
    settle();
  }
  // Until every job's answer has been applied and the screen drawn again.
  void settle() {
    // A job count of zero means the completions have run, but the redraw is only requested by
    // them. The further 20 ms keep the event loop turning so that it happens before the test looks
    // at widgets.
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen_->jobs_running() == 0; }, 10000));
    QTest::qWait(20);
  }
  // Looks up by object name and skips hidden matches, so a widget on a stack page or tab that is
  // not shown does not count. The result is null when none is visible.
  template <class T = QWidget>
  T* find(const char* id) const {
    for (T* widget : screen_->findChildren<T*>(QString::fromLatin1(id))) {
      if (widget->isVisible()) return widget;
    }
    return nullptr;
  }
  // The click itself is synchronous; settling afterwards means the caller sees the state after the
  // jobs it started.
  void click(const char* id) {
    auto* button = find<QPushButton>(id);
    ASSERT_NE(button, nullptr) << id;
    button->click();
    settle();
  }
  bool noticed(const std::string& text) const {
    for (const auto& [kind, seen] : notices_) {
      if (seen == text) return true;
    }
    return false;
  }

  std::shared_ptr<demo::DemoBackend> backend_;
  std::unique_ptr<AiPagesScreen> screen_;
  std::vector<std::pair<ui::ToastKind, std::string>> notices_;
  std::vector<Action> dispatched_;
};

// Each comparison adds 0 or 1, so the sum is the number of properties still waiting for a
// decision.
std::size_t proposed(const core::Card& card) {
  std::size_t n = 0;
  for (const core::CardProperty& p : card.properties) n += p.status == core::PropertyStatus::proposed;
  return n;
}

// Follows one card from two proposals to none: accepting by button leaves 1, rejecting by key
// leaves 0. Entry 5 of filter_counts counts cards, not proposals, so it stays at 1 until the last
// proposal is decided.
TEST_F(ScreenFixture, AProposalAcceptedInTheDockIsStoredAndShownAccepted) {
  // The jacket's card has the demo's two proposals.
  screen_->apply_staging_command("select:1");
  settle();
  ASSERT_TRUE(screen_->state().card_detail);
  const std::string url = screen_->state().card_detail->url;
  ASSERT_EQ(proposed(*screen_->state().card_detail), 2u);
  screen_->apply_staging_command("dock:1");
  settle();
  EXPECT_EQ(find<QWidget>("ai-accept-all")->isVisible(), true);
  click("ai-accept-0");
  EXPECT_TRUE(noticed("Proposal accepted"));
  ASSERT_TRUE(screen_->state().card_detail);
  EXPECT_EQ(proposed(*screen_->state().card_detail), 1u) << "the detail was read again";
  // Asks the backend directly, so a change made only in the screen's own copy would not pass.
  EXPECT_EQ(proposed(*backend_->get_card(url, CardView::full)), 1u);
  EXPECT_EQ(screen_->state().filter_counts[5], 1u) << "the list was read again";
  // The accepted property now stands among the decided ones of the Properties tab.
  screen_->apply_staging_command("dock:0");
  settle();
  bool accepted_shown = false;
  for (QLabel* label : screen_->findChildren<QLabel*>()) {
    // The locale is English here, so the literal text is what the label shows. Hidden labels are
    // passed over because the text has to be on the tab in view.
    if (label->isVisible() && label->text() == QStringLiteral("Accepted")) accepted_shown = true;
  }
  EXPECT_TRUE(accepted_shown);
  // The last proposal by key: the card leaves the proposals filter.
  screen_->reject_first_proposal();
  settle();
  EXPECT_TRUE(noticed("Proposal rejected"));
  EXPECT_EQ(screen_->state().filter_counts[5], 0u);
  EXPECT_EQ(proposed(*screen_->state().card_detail), 0u);
  screen_->accept_first_proposal();  // none left: nothing happens, no notice
  settle();
  // One acceptance and one rejection make two. A notice from the third call, or from any of the
  // reloads, would raise the count.
  EXPECT_EQ(notices_.size(), 2u);
}

// The list and detail refreshes of a running card build arrive while the
// user holds a proposal's Accept button: it stays, with its focus, and the
// dock keeps every widget it had. A test run's answers arrive while the run
// picker's menu is open: the menu stays and its pick applies.
TEST_F(ScreenFixture, RefreshesLeaveWhatTheUserHoldsAndTheWidgetsInPlace) {
  screen_->apply_staging_command("select:1");
  settle();
  screen_->apply_staging_command("dock:1");
  settle();
  // A QPointer turns null when its widget is deleted, so a rebuilt button under the same name
  // cannot pass for the one that held the focus.
  QPointer<QPushButton> accept = find<QPushButton>("ai-accept-0");
  ASSERT_TRUE(accept);
  accept->setFocus();
  QWidget* dock = find<QWidget>("ai-card-dock");
  ASSERT_NE(dock, nullptr);
  // Taken once the proposals tab is drawn, so later differences come from the reloads alone.
  const screens::testing::WidgetCensus census(dock);
  for (int i = 0; i < 3; ++i) {
    screen_->load_cards();
    screen_->load_card_detail();
    settle();
  }
  ASSERT_TRUE(accept);
  EXPECT_TRUE(accept->hasFocus());
  EXPECT_TRUE(accept->isVisible());
  EXPECT_EQ(census.gone(), 0u);
  EXPECT_EQ(census.added(), 0u);

  screen_->select_tab(1);
  settle();
  auto* run = find<QPushButton>("ai-run");
  ASSERT_NE(run, nullptr);
  // The timer below triggers the action at index 1, so at least two must exist.
  ASSERT_GE(run->menu()->actions().size(), 2);
  QPointer<QMenu> menu(run->menu());
  bool alive = false;
  // showMenu() runs its own event loop and returns only when the menu closes. The reload and the
  // checks are therefore queued first and run inside that loop, after 50 ms.
  QTimer::singleShot(50, screen_.get(), [&] {
    screen_->load_tests();
    const bool answered = QTest::qWaitFor([&] { return screen_->jobs_running() == 0; }, 10000);
    QTest::qWait(20);
    alive = answered && menu && menu->isVisible() && find<QPushButton>("ai-run") == run;
    // The pick comes after the reload has been applied, which shows that the old menu's actions
    // still work. Closing the menu is what lets showMenu() return.
    if (menu) menu->actions()[1]->trigger();
    if (menu) menu->close();
  });
  run->showMenu();
  EXPECT_TRUE(alive);
  settle();
  EXPECT_EQ(screen_->state().selected_run, 1u);
}

// Covers both ends of a filter change: a filter with one matching card selects it at row 0, and a
// search with no match clears the selection instead of keeping a card that is no longer listed.
TEST_F(ScreenFixture, SwitchingFiltersMovesTheSelectionToTheFirstCard) {
  ASSERT_EQ(screen_->state().selected_card, screen_->state().card_detail->url);
  screen_->select_section(5);
  settle();
  EXPECT_EQ(screen_->state().matching_total, 1u);
  ASSERT_TRUE(screen_->state().card_detail);
  EXPECT_EQ(proposed(*screen_->state().card_detail), 2u);
  auto* table = find<QTableView>("ai-cards-table");
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->currentIndex().row(), 0);
  // A search that matches nothing: the "no cards yet" state.
  screen_->select_section(0);
  // The filter was put back to the first section, so the empty list is the result of the search
  // text alone.
  find<QLineEdit>("ai-cards-search")->setText(QStringLiteral("no such page"));
  settle();
  EXPECT_EQ(screen_->state().matching_total, 0u);
  EXPECT_EQ(screen_->state().selected_card, std::nullopt);
  EXPECT_NE(find<QWidget>("empty-state"), nullptr);
}

// Checks the two modes of the last column. With room to spare it takes what the others leave and
// is Fixed, so it cannot be dragged; in a narrow window it has its default width and is
// Interactive.
TEST_F(ScreenFixture, TheCardsTablesLastColumnFillsItAndADragStopsAt900) {
  auto* table = find<QTableView>("ai-cards-table");
  ASSERT_NE(table, nullptr);
  QHeaderView* header = table->horizontalHeader();
  const int last = header->count() - 1;
  auto columns_width = [&] {
    int sum = 0;
    for (int i = 0; i < header->count(); ++i) sum += header->sectionSize(i);
    return sum;
  };
  screen_->resize(2400, 820);
  settle();
  ASSERT_GT(table->viewport()->width(), 1600);
  // The columns together end one pixel short of the viewport: at a viewport of 2000 they would add
  // up to 1999.
  EXPECT_EQ(columns_width(), table->viewport()->width() - 1);
  EXPECT_EQ(header->sectionResizeMode(last), QHeaderView::Fixed);

  screen_->resize(900, 820);
  settle();
  ASSERT_LT(table->viewport()->width(), 1000);
  // The header text is used to find which CardColumn stands last, because the table position alone
  // does not tell. Without a match the width stays 0 and the check below fails.
  const QString label = table->model()->headerData(last, Qt::Horizontal, Qt::DisplayRole).toString();
  float own = 0;
  for (std::uint8_t c = 0; c <= static_cast<std::uint8_t>(CardColumn::bots); ++c) {
    const auto column = static_cast<CardColumn>(c);
    if (QString::fromStdString(card_column_label(column)) == label) own = card_column_info(column).default_width;
  }
  EXPECT_EQ(header->sectionSize(last), static_cast<int>(own)) << label.toStdString() << " at its own width";
  EXPECT_EQ(header->sectionResizeMode(last), QHeaderView::Interactive);

  // Asks for 1500 and gets the limit of 900. The 400 set next is within the limit, so it is taken
  // as it is and must survive the window's resize.
  header->resizeSection(0, 1500);  // as a drag reports it
  EXPECT_EQ(header->sectionSize(0), 900);
  header->resizeSection(0, 400);
  screen_->resize(2400, 820);
  settle();
  EXPECT_EQ(header->sectionSize(0), 400) << "the dragged width is kept";
  EXPECT_EQ(columns_width(), table->viewport()->width() - 1);

  screen_->fit_columns();
  EXPECT_EQ(columns_width(), table->viewport()->width() - 1) << "the last column goes on filling";
  EXPECT_EQ(header->sectionResizeMode(last), QHeaderView::Fixed);
}

// No settling is needed: the clipboard and the notice are both read straight after the call.
TEST_F(ScreenFixture, ThePromptGoesToTheClipboardWithTheCrawlId) {
  screen_->copy_tests_prompt();
  const QString prompt = QApplication::clipboard()->text();
  EXPECT_TRUE(prompt.startsWith(QStringLiteral("Run the recommendation tests")));
  EXPECT_TRUE(prompt.contains(QString::fromStdString("The crawl is \"" + *backend_->current_crawl_id() + "\"")));
  EXPECT_TRUE(noticed("Prompt copied"));
}

// Runs the same form twice: the first run is refused and leaves the dialog open, the second only
// adds the seller and goes through.
TEST_F(ScreenFixture, TheExportDialogRefusesAnOpenAiFeedWithoutItsSeller) {
  screen_->open_export_dialog();
  auto* dialog = screen_->findChild<QDialog*>("ai-export-dialog");
  ASSERT_NE(dialog, nullptr);
  // The demo's remembered options fill the texts.
  EXPECT_EQ(find<QLineEdit>("xp-countries")->text(), QStringLiteral("IT, DE"));
  click("xp-preset-feeds");
  // Set after the preset is clicked, and made of blanks only, to show that such a name counts as
  // missing.
  find<QLineEdit>("xp-seller")->setText(QStringLiteral("  "));
  click("xp-run");
  EXPECT_TRUE(noticed(translate("ai_pages.export.openai_needs").str()));
  EXPECT_TRUE(dialog->isVisible()) << "the dialog stays open with what was entered";
  find<QLineEdit>("xp-seller")->setText(QStringLiteral("Northwind Outdoor"));
  click("xp-run");
  EXPECT_TRUE(noticed("14 files written to " + backend_->default_cards_export_dir()));
  EXPECT_TRUE(screen_->state().export_options->openai_feed) << "the options tried are remembered";
  EXPECT_EQ(screen_->export_form().preset, CardsExportPreset::feeds);
}

// Each form label shows whole in its column in every language: a long one
// takes more lines (Japanese has no blank to break at), none is cut.
TEST_F(ScreenFixture, TheExportDialogsLabelsShowWholeInJapanese) {
  // Set before the dialog is opened so that its labels are built from the Japanese texts.
  set_current_locale("ja");
  screen_->open_export_dialog();
  auto* dialog = screen_->findChild<QDialog*>("ai-export-dialog");
  ASSERT_NE(dialog, nullptr);
  dialog->show();
  // Lets the pending layout run; before that the labels' rectangles would not have their final
  // widths.
  QApplication::processEvents();
  const QString llms = QString::fromStdString(translate("ai_pages.export.llms_limit").str());
  bool seen = false;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (!label->isVisible() || label->text().isEmpty()) continue;
    if (label->text() == llms) seen = true;
    const QFontMetrics metrics(label->font());
    const int needed = metrics.horizontalAdvance(label->text());
    // A label passes if it may wrap or if its whole text fits on one line. A text needing 180 px
    // in a 150 px label passes only with wrapping on.
    EXPECT_TRUE(label->wordWrap() || needed <= label->contentsRect().width())
        << label->text().toStdString() << ": " << needed << " px in " << label->contentsRect().width();
  }
  // Guards against an empty pass: the loop must have met the llms limit label, not merely found
  // nothing to check.
  EXPECT_TRUE(seen);
  dialog->reject();
  // The locale is shared by the whole process, not held by the screen.
  set_current_locale("en");
}

// A limit the form cannot read is said, and nothing is exported with
// another one.
TEST_F(ScreenFixture, TheExportDialogRefusesALimitThatIsNoWholeNumber) {
  screen_->open_export_dialog();
  auto* dialog = screen_->findChild<QDialog*>("ai-export-dialog");
  ASSERT_NE(dialog, nullptr);
  find<QLineEdit>("xp-llms-limit")->setText(QStringLiteral("200.5"));
  click("xp-run");
  // The notice names the field and quotes the text as it was typed, not a rounded number.
  EXPECT_TRUE(noticed("Entries per llms.txt section: \"200.5\" is not a whole number"));
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_FALSE(screen_->state().exporting) << "nothing is exported";
}

// Takes one scenario through its life: refused without a need, saved as a draft, activated, then
// deleted, with the list back at its first length.
TEST_F(ScreenFixture, AScenarioIsWrittenActivatedAndDeleted) {
  screen_->select_tab(1);
  settle();
  const std::size_t before = screen_->state().scenarios.size();
  screen_->open_scenario_editor(std::nullopt);
  find<QLineEdit>("sf-name")->setText(QStringLiteral("Rain jacket for cycling"));
  click("sf-save");
  EXPECT_TRUE(noticed("A scenario needs a name and the buyer's need."));
  EXPECT_EQ(screen_->state().scenarios.size(), before) << "nothing reached the backend";

  screen_->open_scenario_editor(std::nullopt);
  EXPECT_EQ(find<QLineEdit>("sf-name")->text(), QString()) << "a new scenario opens empty";
  find<QLineEdit>("sf-name")->setText(QStringLiteral("Rain jacket for cycling"));
  ASSERT_NE(screen_->findChild<QWidget*>("sf-need"), nullptr);
  // The need and the draft flag are written straight into the form's values, which the save reads;
  // only the name goes through its field.
  screen_->scenario_form().need = "I commute by bike in the rain.";
  screen_->scenario_form().draft = true;
  click("sf-save");
  EXPECT_TRUE(noticed("Scenario saved"));
  ASSERT_EQ(screen_->state().scenarios.size(), before + 1);
  // Looked up by name, as the test does not choose the id. The id found is then compared with the
  // selection.
  const store::Scenario* saved = nullptr;
  for (const auto& s : screen_->state().scenarios) {
    if (s.name == "Rain jacket for cycling") saved = &s;
  }
  ASSERT_NE(saved, nullptr);
  EXPECT_EQ(screen_->state().selected_scenario, saved->id) << "the saved scenario is selected";
  EXPECT_TRUE(saved->draft);
  click("ai-scn-activate");
  EXPECT_TRUE(noticed("Scenario active. Copy the prompt and paste it into your agent to run it."));
  click("ai-scn-delete");
  // The delete button only opens a confirmation; the scenario goes when this second button is
  // pressed.
  click("ai-delete-ok");
  EXPECT_TRUE(noticed("Scenario deleted"));
  EXPECT_EQ(screen_->state().scenarios.size(), before);
}

// The first two steps leave the screen through the dispatch hook, which here just records them in
// order. Reviewing proposals stays inside: it sets filter 5 and dock tab 1, then loads the one
// card that matches.
TEST_F(ScreenFixture, NextStepsOpenTheirScreens) {
  screen_->run_next_step(NextStep::open_mcp_settings);
  screen_->run_next_step(NextStep::open_history);
  EXPECT_EQ(dispatched_, (std::vector<Action>{Action::OpenMcp, Action::GoHistory}));
  screen_->run_next_step(NextStep::review_proposals);
  settle();
  EXPECT_EQ(screen_->state().card_filter, 5);
  EXPECT_EQ(screen_->state().card_dock_tab, 1u);
  EXPECT_EQ(screen_->state().matching_total, 1u);
}


// Stored crawls of its own, the open one among them, and the copies asked.
class CrawlsBackend : public ForwardingBackend {
 public:
  // Calls that are not overridden here go to a demo backend, so the screen can still load its
  // cards and tests.
  CrawlsBackend() : ForwardingBackend(std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>())) {}
  std::vector<StoredCrawlRow> list_crawls() override { return crawls; }
  Failable<CardCopyCounts> copy_from_crawl(const std::string& reference) override {
    copied.push_back(reference);
    // Fixed counts, large enough to need a thousands separator: the notice must read "1,234
    // properties and 2 scenarios copied".
    return CardCopyCounts{1234, 2};
  }
  // The path is built from the id, so "c-3" gives "/crawls/c-3.qcrawl". That path, not the id, is
  // the reference the copy is expected to receive.
  static StoredCrawlRow crawl(std::string id, bool open) {
    StoredCrawlRow row;
    row.name = id;
    row.path_text = "/crawls/" + id + ".qcrawl";
    row.start_url = "https://s.test/";
    row.is_loaded = open;
    return row;
  }
  std::vector<StoredCrawlRow> crawls{crawl("c-open", true), crawl("c-1", false), crawl("c-2", false),
                                     crawl("c-3", false)};
  std::vector<std::string> copied;
};

// An idle poll starts no load. build_cards() sets the building flag before it returns, and no
// events are processed until settle(), so the second poll is certain to see the build running.
TEST_F(ScreenFixture, TheHalfSecondPollFollowsARunningBuildOnly) {
  screen_->poll();
  EXPECT_FALSE(screen_->state().cards_loading);
  screen_->build_cards();
  ASSERT_TRUE(screen_->state().building);
  screen_->poll();
  EXPECT_TRUE(screen_->state().cards_loading);
  settle();
  EXPECT_FALSE(screen_->state().building);
}

TEST_F(ScreenFixture, TheCopyDialogOffersTheOtherCrawlsAndCopiesFromTheChosenOne) {
  auto crawls = std::make_shared<CrawlsBackend>();
  open(crawls);
  screen_->open_copy_dialog();
  auto* dialog = screen_->findChild<QDialog*>("ai-copy-dialog");
  ASSERT_NE(dialog, nullptr);
  auto* picker = dialog->findChild<QPushButton*>("ai-copy-source");
  ASSERT_NE(picker, nullptr);
  // The crawl's id first, then its address; the open crawl is not offered.
  EXPECT_EQ(picker->text().toStdString(), "c-1 \u2014 https://s.test/");
  ASSERT_NE(picker->menu(), nullptr);
  const QList<QAction*> items = picker->menu()->actions();
  // Four crawls are stored and one is open, which leaves three. The first of them is checked from
  // the start, so it is the source if the user picks nothing.
  ASSERT_EQ(items.size(), 3);
  EXPECT_TRUE(items[0]->isChecked());
  items[2]->trigger();
  EXPECT_EQ(picker->text().toStdString(), "c-3 \u2014 https://s.test/");
  EXPECT_TRUE(items[2]->isChecked());
  EXPECT_FALSE(items[0]->isChecked());
  dialog->findChild<QPushButton*>("ai-copy-run")->click();
  settle();
  EXPECT_EQ(crawls->copied, std::vector<std::string>{"/crawls/c-3.qcrawl"});
  EXPECT_TRUE(noticed("1,234 properties and 2 scenarios copied"));

  // With only the open crawl stored there is nothing to offer.
  crawls->crawls.resize(1);
  // Clears the earlier messages so that only the second attempt can supply the one looked for. The
  // crawl list is read anew on each opening, so the shortened list takes effect.
  notices_.clear();
  screen_->open_copy_dialog();
  EXPECT_TRUE(noticed("There is no other crawl to copy from."));
  EXPECT_EQ(crawls->copied.size(), 1u);
}

}  // namespace
}  // namespace quarnel::app::ai_pages

namespace quarnel::app::ai_pages {
namespace {

// Uses the real root view without the fixture. The same two actions are sent before and after the
// switch: before it the build flag and the filter stay unchanged, after it both respond.
TEST(AiPagesRouting, TheScreensKeysReachItOnlyWhileItIsShown) {
  register_translations();
  set_current_locale("en");
  auto backend = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
  QWidget window;
  // The window is the parent and deletes the root view when it goes out of scope.
  auto* root = new QuarnelApp(backend, &window);
  AiPagesScreen* screen = root->ai_pages_screen();
  ASSERT_NE(screen, nullptr);
  root->dispatch(Action::BuildCards);
  root->dispatch(Action::NextTab);
  EXPECT_FALSE(screen->state().building);
  EXPECT_EQ(screen->state().card_filter, 0);
  root->switch_screen(Screen::AiPages);
  root->dispatch(Action::NextTab);
  EXPECT_EQ(screen->state().card_filter, 1);
  root->dispatch(Action::PrevTab);
  EXPECT_EQ(screen->state().card_filter, 0);
  root->dispatch(Action::BuildCards);
  EXPECT_TRUE(screen->state().building);
  // The build flag is checked before this wait and again after it, since the completion that
  // clears it can only run once the event loop turns.
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen->jobs_running() == 0; }, 10000));
  EXPECT_FALSE(screen->state().building);
  bool built = false;
  for (const std::string& toast : root->visible_toasts()) built = built || toast == "3 cards built";
  EXPECT_TRUE(built);
}

}  // namespace
}  // namespace quarnel::app::ai_pages
