// The scheduler screen in a window: a schedule added through its form and
// run now, its change summary, refusals shown as notices, and the refresh
// that draws only when the rows changed.
#include "app/screens/scheduler/scheduler_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/form_screens_test_support.h"
#include "app/screens/scheduler/schedule_texts.h"
#include "app/ui/ui_palette.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {
namespace {

using testing::find;
using testing::settle;
using testing::settle_until;

// The demo, keeping the pair the compare screen is to open.
class PairKeepingBackend : public demo::DemoBackend {
 public:
  using demo::DemoBackend::DemoBackend;
  Failable<void> set_pending_open(const std::string& first, const std::string& second) override {
    pending = std::pair{first, second};
    return {};
  }
  std::optional<std::pair<std::string, std::string>> take_pending_open() override { return std::exchange(pending, {}); }
  std::vector<service::ScheduleRow> list_schedules() override {
    std::vector<service::ScheduleRow> rows = demo::DemoBackend::list_schedules();
    if (adjust_rows) adjust_rows(rows);
    return rows;
  }
  std::optional<std::pair<std::string, std::string>> pending;
  std::function<void(std::vector<service::ScheduleRow>&)> adjust_rows;
};

class SchedulerScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    clock_ = std::make_shared<demo::SteppedDemoClock>();
    backend_ = std::make_shared<PairKeepingBackend>(clock_);
    window_ = std::make_unique<QWidget>();
    window_->resize(1400, 900);
    screen_ = new SchedulerScreen(backend_, window_.get());
    screen_->resize(1400, 900);
    screen_->set_notice_sink(notices_.sink());
    screen_->dispatch_action = [this](Action action) { actions_.push_back(action); };
    window_->show();
    settle();
  }
  void TearDown() override { window_.reset(); }
  QDialog* dialog() {
    for (QDialog* d : window_->findChildren<QDialog*>()) {
      if (d->objectName() == QStringLiteral("new-schedule-dialog") && d->isVisible()) return d;
    }
    return nullptr;
  }

  std::shared_ptr<demo::SteppedDemoClock> clock_;
  std::shared_ptr<PairKeepingBackend> backend_;
  std::unique_ptr<QWidget> window_;
  SchedulerScreen* screen_ = nullptr;
  testing::Notices notices_;
  std::vector<Action> actions_;
};

TEST_F(SchedulerScreenTest, AScheduleAddedThroughTheFormRunsNowAndShowsItsChanges) {
  const std::size_t before = screen_->schedules().size();
  QTest::mouseClick(find(screen_, "sc-new"), Qt::LeftButton);
  settle();
  ASSERT_NE(dialog(), nullptr);
  // A weekly cadence asks for the weekday under its label.
  QWidget* day = find(dialog(), "sc-day");
  ASSERT_NE(day, nullptr);
  const auto* day_label = day->parentWidget()->findChild<QLabel*>();
  ASSERT_NE(day_label, nullptr);
  EXPECT_EQ(day_label->text().toStdString(), "On");
  // An hourly cadence shows neither weekday nor time, and the dialog fits what is left.
  const int weekly_height = dialog()->height();
  QMenu* cadences = find<QPushButton>(dialog(), "sc-cad")->menu();
  cadences->actions()[0]->trigger();
  settle();
  EXPECT_FALSE(day->isVisible());
  EXPECT_LT(dialog()->height(), weekly_height - 2 * day->height());
  cadences->actions()[3]->trigger();
  settle();
  EXPECT_TRUE(day->isVisible());
  EXPECT_EQ(dialog()->height(), weekly_height);
  QTest::mouseClick(find(dialog(), "sc-save"), Qt::LeftButton);
  settle();
  ASSERT_NE(dialog(), nullptr);  // refused by the form: the dialog stays
  EXPECT_EQ(find<QLabel>(dialog(), "sc-error")->text().toStdString(), "Enter a name and an http(s) URL");
  find<QLineEdit>(dialog(), "sc-name")->setText("Shop every morning");
  find<QLineEdit>(dialog(), "sc-url")->setText(" https://shop.example/ ");
  find<QLineEdit>(dialog(), "sc-webhook")->setText("https://hooks.example/alert");
  QTest::mouseClick(find(dialog(), "sc-save"), Qt::LeftButton);
  settle();
  EXPECT_EQ(dialog(), nullptr);
  ASSERT_EQ(screen_->schedules().size(), before + 1);
  const service::ScheduleRow added = screen_->schedules().back();
  EXPECT_EQ(added.name, "Shop every morning");
  EXPECT_EQ(added.target, "https://shop.example/");
  EXPECT_EQ(added.alert_webhook, "https://hooks.example/alert");
  EXPECT_TRUE(std::holds_alternative<service::WeeklySpec>(added.spec));

  const std::string row = "sc-run-" + std::to_string(before);
  QTest::mouseClick(find(screen_, row.c_str()), Qt::LeftButton);
  settle();
  EXPECT_TRUE(screen_->schedules().back().running);
  QWidget* spinner = find(screen_, ("sc-running-" + std::to_string(before)).c_str());
  ASSERT_NE(spinner, nullptr);
  const QTimer* turning = spinner->findChild<QTimer*>();
  EXPECT_TRUE(turning != nullptr && turning->isActive()) << "the loader turns while the run lasts";
  screen_->run_now(added.id);
  EXPECT_EQ(notices_.texts(ui::ToastKind::Error), std::vector<std::string>{"this schedule is already running"});
  clock_->wait_for_sleepers(1);
  clock_->advance(std::chrono::seconds(2));
  ASSERT_TRUE(settle_until([&] {
    screen_->refresh_schedules();
    return !screen_->schedules().back().running;
  }));
  settle();
  const std::string summary = "sc-row-" + std::to_string(before);
  QWidget* card = find(screen_, summary.c_str());
  ASSERT_NE(card, nullptr);
  ASSERT_TRUE(card->findChild<QWidget*>("sc-changes")->isVisible());
  EXPECT_EQ(card->findChild<QLabel*>("sc-reasons")->text().toStdString(), "Health score dropped  ·  New broken pages");
  const std::uint64_t drawn = screen_->renders();
  screen_->refresh_schedules();
  EXPECT_EQ(screen_->renders(), drawn);

  // The next opening keeps the webhook but clears the name and address.
  QTest::mouseClick(find(screen_, "sc-new"), Qt::LeftButton);
  settle();
  ASSERT_NE(dialog(), nullptr);
  EXPECT_EQ(find<QLineEdit>(dialog(), "sc-name")->text(), QString());
  EXPECT_EQ(find<QLineEdit>(dialog(), "sc-webhook")->text().toStdString(), "https://hooks.example/alert");
  QTest::mouseClick(find(dialog(), "sc-cancel"), Qt::LeftButton);
  settle();
  EXPECT_EQ(screen_->schedules().size(), before + 1);
}

// Tab walks the form top to bottom, the pickers in their places.
TEST_F(SchedulerScreenTest, TabGoesDownTheFormAsItReads) {
  QTest::mouseClick(find(screen_, "sc-new"), Qt::LeftButton);
  settle();
  ASSERT_NE(dialog(), nullptr);
  QApplication::setActiveWindow(dialog());
  find(dialog(), "sc-name")->setFocus();
  std::vector<std::string> order;
  for (int i = 0; i < 6; ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    order.push_back(QApplication::focusWidget()->objectName().toStdString());
  }
  EXPECT_EQ(order, (std::vector<std::string>{"sc-url", "sc-webhook", "sc-cad", "sc-day", "sc-time", "sc-exp"}));
  QTest::mouseClick(find(dialog(), "sc-cancel"), Qt::LeftButton);
  settle();
}

TEST_F(SchedulerScreenTest, TheCompareButtonStoresThePairAndOpensCompare) {
  QPushButton* compare = nullptr;
  std::size_t row = 0;
  for (; row < screen_->schedules().size() && !compare; ++row) {
    compare = find<QPushButton>(screen_, ("sc-cmp-" + std::to_string(row)).c_str());
    if (compare != nullptr && !compare->isVisible()) compare = nullptr;
  }
  ASSERT_NE(compare, nullptr);
  const auto pair = schedule_compare_pair(screen_->schedules()[row - 1]);
  ASSERT_TRUE(pair);
  // The pair is stored before the compare screen opens to read it.
  std::optional<std::pair<std::string, std::string>> stored_when_opened;
  screen_->dispatch_action = [this, &stored_when_opened](Action action) {
    if (action == Action::GoCompare) stored_when_opened = backend_->pending;
    actions_.push_back(action);
  };
  QTest::mouseClick(compare, Qt::LeftButton);
  settle();
  EXPECT_EQ(actions_, std::vector<Action>{Action::GoCompare});
  EXPECT_EQ(stored_when_opened, pair);
  EXPECT_EQ(backend_->take_pending_open(), pair);
  QTest::mouseClick(find(screen_, "sc-bg-link"), Qt::LeftButton);
  EXPECT_EQ(actions_.back(), Action::OpenBackgroundService);
}

TEST_F(SchedulerScreenTest, TheBackgroundLinkAnswersEnterAndSpace) {
  for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
    actions_.clear();
    QWidget* link = find(screen_, "sc-bg-link");
    link->setFocus();
    QTest::keyClick(link, key);
    EXPECT_EQ(actions_, std::vector<Action>{Action::OpenBackgroundService}) << key;
  }
}

// A run's refreshes arrive while the user holds a row's switch and an open
// menu of the form: both stay, the menu's pick applies, and the rows keep
// every widget they had (a spinner shown, the run button hidden).
TEST_F(SchedulerScreenTest, RefreshesLeaveWhatTheUserHoldsAndTheWidgetsInPlace) {
  QPointer<QWidget> held = find(screen_, "sc-en-1");
  ASSERT_TRUE(held);
  held->setFocus();
  settle();
  const testing::WidgetCensus census(screen_);
  screen_->run_now(screen_->schedules()[0].id);
  settle();
  EXPECT_TRUE(find(screen_, "sc-running-0")->isVisible());
  EXPECT_FALSE(find(screen_, "sc-run-0")->isVisible());
  clock_->wait_for_sleepers(1);
  clock_->advance(std::chrono::seconds(2));
  ASSERT_TRUE(settle_until([&] {
    screen_->refresh_schedules();
    return !screen_->schedules()[0].running;
  }));
  settle();
  EXPECT_TRUE(find(screen_, "sc-run-0")->isVisible());
  ASSERT_TRUE(held);
  EXPECT_TRUE(held->hasFocus());
  EXPECT_EQ(census.gone(), 0u);
  EXPECT_EQ(census.added(), 0u);

  // The form's cadence menu, open while a run starts and the list refreshes.
  QTest::mouseClick(find(screen_, "sc-new"), Qt::LeftButton);
  settle();
  ASSERT_NE(dialog(), nullptr);
  auto* picker = find<QPushButton>(dialog(), "sc-cad");
  QPointer<QMenu> menu(picker->menu());
  bool alive_after_updates = false;
  QTimer::singleShot(50, screen_, [&] {
    screen_->run_now(screen_->schedules()[1].id);
    screen_->refresh_schedules();
    screen_->reload_schedules();
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alive_after_updates = menu && menu->isVisible();
    if (menu) menu->actions()[2]->trigger();  // Daily
    if (menu) menu->close();
  });
  picker->showMenu();
  EXPECT_TRUE(alive_after_updates);
  settle();
  EXPECT_EQ(screen_->form()->inputs().cadence, 2u);
  EXPECT_EQ(picker->text().toStdString(), "Daily");
  EXPECT_TRUE(find(dialog(), "sc-time")->isVisible());
  EXPECT_FALSE(find(dialog(), "sc-day")->isVisible());
  QTest::mouseClick(find(dialog(), "sc-cancel"), Qt::LeftButton);
  settle();
}

// A stored schedule is edited in the form it was made with: what the form
// shows is changed, what it has no entry for stays as stored.
// A row that grows (a webhook line, a run's changes) keeps its buttons where
// they were: a click aimed at ▶ lands on it.
TEST_F(SchedulerScreenTest, ARowThatGrowsKeepsItsButtonsInPlace) {
  backend_->adjust_rows = [](std::vector<service::ScheduleRow>& rows) { rows[0].alert_webhook.reset(); };
  screen_->refresh_schedules();
  settle();
  QWidget* row = find(screen_, "sc-row-0");
  ASSERT_NE(row, nullptr);
  const char* buttons[] = {"sc-run-0", "sc-edit-0", "sc-del-0", "sc-en-0"};
  auto places = [&] {
    std::vector<int> ys;
    for (const char* id : buttons) ys.push_back(find(screen_, id)->mapTo(row, QPoint(0, 0)).y());
    return ys;
  };
  const int short_height = row->height();
  const std::vector<int> before = places();
  backend_->adjust_rows = [](std::vector<service::ScheduleRow>& rows) {
    rows[0].alert_webhook = "https://hooks.example/a-rather-long-alert-address";
  };
  screen_->refresh_schedules();
  settle();
  ASSERT_GT(row->height(), short_height) << "the case this test is for";
  EXPECT_EQ(places(), before);
}

// A schedule stored past a limit says on its row why it does not run, in
// the window's words around the service's reason; a row that runs says
// nothing of it.
TEST_F(SchedulerScreenTest, AScheduleThatDoesNotRunSaysWhyOnItsRow) {
  backend_->adjust_rows = [](std::vector<service::ScheduleRow>& rows) {
    rows[0].does_not_run = "the schedule's action.crawl.config: threads must be at least 1";
  };
  screen_->refresh_schedules();
  settle();
  QLabel* told = find<QLabel>(screen_, "sc-does-not-run-0");
  ASSERT_NE(told, nullptr);
  EXPECT_TRUE(told->isVisibleTo(screen_));
  EXPECT_EQ(told->text().toStdString(), "Does not run: the schedule's action.crawl.config: threads must be at least 1");
  QLabel* quiet = find<QLabel>(screen_, "sc-does-not-run-1");
  ASSERT_NE(quiet, nullptr);
  EXPECT_FALSE(quiet->isVisibleTo(screen_));
  set_current_locale("de");
  screen_->reload_schedules();
  settle();
  EXPECT_EQ(find<QLabel>(screen_, "sc-does-not-run-0")->text().toStdString(),
            "Läuft nicht: the schedule's action.crawl.config: threads must be at least 1");
}

TEST_F(SchedulerScreenTest, AScheduleIsEditedInPlaceAndKeepsWhatTheFormDoesNotShow) {
  auto edit_dialog = [this]() -> QDialog* {
    for (QDialog* d : window_->findChildren<QDialog*>()) {
      if (d->objectName() == QStringLiteral("edit-schedule-dialog") && d->isVisible()) return d;
    }
    return nullptr;
  };
  const service::ScheduleRow weekly = screen_->schedules()[0];
  ASSERT_TRUE(std::holds_alternative<service::WeeklySpec>(weekly.spec));
  QTest::mouseClick(find(screen_, "sc-edit-0"), Qt::LeftButton);
  settle();
  ASSERT_NE(edit_dialog(), nullptr);
  EXPECT_EQ(edit_dialog()->windowTitle().toStdString(), "Edit schedule");
  auto* name = find<QLineEdit>(edit_dialog(), "sc-name");
  EXPECT_EQ(name->text().toStdString(), weekly.name);
  EXPECT_EQ(find<QLineEdit>(edit_dialog(), "sc-url")->text().toStdString(), weekly.target);
  EXPECT_EQ(find<QPushButton>(edit_dialog(), "sc-cad")->text().toStdString(), "Weekly");
  name->setText("  ");
  QTest::mouseClick(find(edit_dialog(), "sc-save"), Qt::LeftButton);
  settle();
  ASSERT_NE(edit_dialog(), nullptr);  // refused by the form's own check
  EXPECT_EQ(find<QLabel>(edit_dialog(), "sc-error")->text().toStdString(), "Enter a name and an http(s) URL");
  name->setText("Monday morning crawl");
  find<QPushButton>(edit_dialog(), "sc-cad")->menu()->actions()[2]->trigger();  // Daily
  QTest::mouseClick(find(edit_dialog(), "sc-save"), Qt::LeftButton);
  settle();
  EXPECT_EQ(edit_dialog(), nullptr);
  const service::ScheduleRow edited = screen_->schedules()[0];
  EXPECT_EQ(edited.id, weekly.id);
  EXPECT_EQ(edited.name, "Monday morning crawl");
  EXPECT_EQ(edited.spec, service::ScheduleSpec(service::DailySpec{"06:00"}));
  EXPECT_EQ(edited.last_result, weekly.last_result);
  EXPECT_EQ(edited.exports, weekly.exports);
  EXPECT_EQ(screen_->schedules().size(), 3u);

  // The second canned schedule exports the response codes: no entry of the
  // form, so the picker offers them as they are and a save keeps them.
  const service::ScheduleRow nightly = screen_->schedules()[1];
  QTest::mouseClick(find(screen_, "sc-edit-1"), Qt::LeftButton);
  settle();
  ASSERT_NE(edit_dialog(), nullptr);
  EXPECT_EQ(find<QPushButton>(edit_dialog(), "sc-exp")->text().toStdString(), "As now: " + exports_text(nightly.exports));
  find<QLineEdit>(edit_dialog(), "sc-webhook")->setText("https://hooks.example/night");
  QTest::mouseClick(find(edit_dialog(), "sc-save"), Qt::LeftButton);
  settle();
  EXPECT_EQ(screen_->schedules()[1].exports, nightly.exports);
  EXPECT_EQ(screen_->schedules()[1].spec, nightly.spec);
  EXPECT_EQ(screen_->schedules()[1].alert_webhook, "https://hooks.example/night");
  // The new-schedule form was not touched by either edit.
  EXPECT_EQ(screen_->form()->inputs().webhook, "");
}

// A name longer than its column ends in an ellipsis before the badge and
// shows whole in its tooltip; a wider window shows it whole again.
TEST_F(SchedulerScreenTest, ALongNameIsCutBeforeItsBadgeAndComesBackWhole) {
  const std::string name = "Every product page of the outdoor shop in all its languages";
  const service::ScheduleRow first = screen_->schedules()[0];
  ScheduleEdit edit;
  edit.name = name;
  edit.alert_webhook = first.alert_webhook;
  ASSERT_FALSE(screen_->edit_schedule(first.id, edit));
  settle();
  QLabel* shown = find(screen_, "sc-row-0")->findChildren<QLabel*>()[0];
  ASSERT_EQ(shown->toolTip().toStdString(), name);
  EXPECT_TRUE(shown->text().endsWith(QChar(0x2026))) << shown->text().toStdString();
  EXPECT_LE(shown->geometry().right(), shown->parentWidget()->contentsRect().right());
  window_->resize(3200, 900);
  screen_->resize(3200, 900);
  settle();
  EXPECT_EQ(shown->text().toStdString(), name);
  EXPECT_TRUE(shown->toolTip().isEmpty());
}

// The last run's line is green once it succeeded, red once it failed and
// muted while the run it tells of is still under way.
// The cadence and next-run cells have fixed widths: a German one-time
// cadence ends in "…" inside its cell and is whole in the tooltip; a text
// that fits has no tooltip.
TEST_F(SchedulerScreenTest, ACadenceLongerThanItsCellIsCutAndWholeInItsTooltip) {
  set_current_locale("de");
  const service::ScheduleRow first = screen_->schedules()[0];
  ScheduleEdit edit;
  edit.name = first.name;
  edit.alert_webhook = first.alert_webhook;
  edit.cadence = cadence::OnceAt{"2026-12-30 03:34"};
  ASSERT_FALSE(screen_->edit_schedule(first.id, edit));
  settle();
  const QString whole = QString::fromStdString(cadence_text(screen_->schedules()[0].spec));
  ASSERT_EQ(whole.toStdString(), "Einmal, 30.12.2026 03:34");
  QLabel* cadence = nullptr;
  QLabel* next = nullptr;
  for (QLabel* label : find(screen_, "sc-row-0")->findChildren<QLabel*>()) {
    if (label->isVisibleTo(screen_) && label->text().startsWith(QStringLiteral("Einmal"))) cadence = label;
    if (label->isVisibleTo(screen_) && label->text().startsWith(QStringLiteral("N\u00e4chster"))) next = label;
  }
  ASSERT_NE(cadence, nullptr);
  ASSERT_NE(next, nullptr);
  EXPECT_TRUE(cadence->text().endsWith(QChar(0x2026))) << cadence->text().toStdString();
  EXPECT_LE(cadence->fontMetrics().horizontalAdvance(cadence->text()), cadence->width());
  EXPECT_EQ(cadence->toolTip(), whole);
  EXPECT_FALSE(next->text().endsWith(QChar(0x2026)));
  EXPECT_TRUE(next->toolTip().isEmpty());
  set_current_locale("en");
}

TEST_F(SchedulerScreenTest, TheLastRunLineIsColouredByHowTheRunEnded) {
  const ui::UiPalette palette = ui_palette();
  const std::pair<std::optional<bool>, QColor> cases[] = {
      {true, palette.success}, {false, palette.danger}, {std::nullopt, palette.muted_foreground}};
  for (const auto& [ok, colour] : cases) {
    backend_->adjust_rows = [ok](std::vector<service::ScheduleRow>& rows) {
      rows[0].last_run = "2026-11-06 09:12";
      rows[0].last_result = service::ScheduleResult{};
      rows[0].last_result->ok = ok;
      rows[0].last_result->message = ok ? "done" : "running";
    };
    screen_->reload_schedules();
    settle();
    QLabel* line = nullptr;
    for (QLabel* label : find(screen_, "sc-row-0")->findChildren<QLabel*>()) {
      if (label->text().startsWith(QStringLiteral("Last run"))) line = label;
    }
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->styleSheet().toStdString(), QStringLiteral("color: %1;").arg(ui::css(colour)).toStdString())
        << line->text().toStdString();
  }
}

// The figures and the counts are two lists of lines, each line a block of
// its own in its item's colour, in the order the summary gives them.
TEST(ChangeSummaryBlock, EachLineOfBothListsIsABlockInItsOwnColour) {
  register_translations();
  set_current_locale("en");
  ui::UiPalette palette;
  palette.muted_foreground = QColor(1, 2, 3);
  palette.danger = QColor(4, 5, 6);
  palette.warning = QColor(7, 8, 9);
  palette.success = QColor(10, 11, 12);
  service::ChangeSummary c;
  c.health_before = 82;
  c.health_after = 74;
  c.urls_with_errors_before = 1200;
  c.urls_with_errors_after = 1370;
  c.urls_with_notices_before = 210;
  c.urls_with_notices_after = 214;
  c.urls_with_improvements_before = 96;
  c.urls_with_improvements_after = 96;
  c.lost_indexable = 3;
  c.new_findings.resize(1);
  c.resolved_findings.resize(8);
  auto block = std::make_unique<ChangeSummaryView>(palette, nullptr);
  block->set_summary(c, palette);
  auto lines_of = [&](const char* id) {
    std::vector<std::pair<std::string, QColor>> lines;
    auto* list = block->findChild<QWidget*>(QString::fromLatin1(id));
    if (list == nullptr || list->isHidden()) return lines;
    for (QLabel* line : list->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly)) {
      if (line->isHidden()) continue;
      line->ensurePolished();
      EXPECT_EQ(line->font().pixelSize(), 12) << "the block's small type: " << line->text().toStdString();
      lines.emplace_back(line->text().toStdString(), line->palette().color(line->foregroundRole()));
    }
    return lines;
  };
  using Lines = std::vector<std::pair<std::string, QColor>>;
  EXPECT_EQ(lines_of("sc-figures"), (Lines{{"Health 82 → 74", palette.muted_foreground},
                                           {"Errors 1200 → 1370", palette.muted_foreground},
                                           {"Notices 210 → 214", palette.muted_foreground},
                                           {"Improvements 96 → 96", palette.muted_foreground}}));
  EXPECT_EQ(lines_of("sc-counts"), (Lines{{"3 pages lost indexability", palette.danger},
                                          {"1 new finding", palette.warning},
                                          {"8 findings resolved", palette.success}}));
  // Beside errors that rose, the verdict the rule gives says they rose.
  auto* verdict = block->findChild<QLabel*>(QStringLiteral("sc-verdict"));
  ASSERT_NE(verdict, nullptr);
  verdict->ensurePolished();
  EXPECT_EQ(verdict->text().toStdString(), translate("scheduler.changes.no_regression_more_errors").str());
  EXPECT_EQ(verdict->palette().color(verdict->foregroundRole()), palette.warning);
  // The same block told a quiet summary shows no counts.
  c = service::ChangeSummary{};
  block->set_summary(c, palette);
  EXPECT_TRUE(block->findChild<QWidget*>(QStringLiteral("sc-counts"))->isHidden()) << "no count above zero";
  EXPECT_EQ(lines_of("sc-figures").size(), 3u) << "no health without both scores";
}

}  // namespace
}  // namespace quarnel::app::screens
