// The download screen in a window: presets and typing drive the selected
// card, badges and summary; a start checks the form, and a started job is
// followed to its end and cleared; the staging commands.
#include "app/screens/download/download_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <thread>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/form_screens_test_support.h"
#include "app/ui/shared_rows.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_palette.h"
#include "app/window/theme.h"

namespace quarnel::app::screens {
namespace {

using testing::find;
using testing::settle;
using testing::settle_until;

// Drives a DownloadScreen in a real window against a demo backend whose time comes from a stepped
// clock, so a simulated job moves on when a test moves the clock. Tests act through clicks, typed
// text or staging commands, let the event loop settle, then read back the form, the options, the
// job rows or widgets found by object name. Notices land in `notices_`, and the path picker is
// replaced by one that answers from `next_path_`.
class DownloadScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both calls come before the screen is built: it takes its language from current_locale() at
    // construction, and the tests compare English texts.
    register_translations();
    set_current_locale("en");
    clock_ = std::make_shared<demo::SteppedDemoClock>();
    backend_ = std::make_shared<demo::DemoBackend>(clock_);
    screen_ = std::make_unique<DownloadScreen>(backend_);
    screen_->set_notice_sink(notices_.sink());
    DownloadPlatform platform;
    // The answer is given inside the call, so a click on a browse button has its path by the time
    // click() returns. `folders_` keeps what kind of path was asked for, one entry per call.
    platform.pick_path = [this](bool folder, const std::string&, QWidget*,
                                std::function<void(std::optional<std::string>)> answer) {
      folders_.push_back(folder);
      answer(next_path_);
    };
    platform.reveal = [](const std::string&) {};
    platform.open_address = [](const std::string&) {};
    screen_->set_platform(std::move(platform));
    // The window must be shown, not just built: isVisible() is false for a child of a hidden
    // window, and shown() rests on it.
    screen_->resize(1400, 900);
    screen_->show();
    settle();
  }
  void TearDown() override {
    // The screen goes first because its callbacks refer to `notices_` and to this fixture, which
    // must outlive it. The language is process-wide, so it is set back to English for the tests
    // that follow.
    screen_.reset();
    (void)apply_locale("en");
  }
  // A missing card reads as not selected, so a false answer alone does not prove that the card is
  // there.
  bool preset_selected(std::size_t n) {
    auto* card = find<ui::PresetCard>(screen_.get(), ("preset-" + std::to_string(n)).c_str());
    return card && card->selected();
  }
  // True only if the widget and its parents are visible. A row that is kept but hidden counts as
  // not shown, just like one that was never built.
  bool shown(const char* id) {
    QWidget* w = find(screen_.get(), id);
    return w != nullptr && w->isVisible();
  }
  void click(const char* id) {
    // A failed ASSERT leaves only this helper, not the test that called it; the test runs on with
    // the failure recorded.
    QWidget* target = find(screen_.get(), id);
    ASSERT_NE(target, nullptr) << id;
    QTest::mouseClick(target, Qt::LeftButton);
    settle();
  }

  // Each file of the simulated job waits for the clock to move on.
  bool run_first_job_to_its_end() {
    // Needs a job in the list, since the check reads front(); callers wait for one first. Each
    // pass moves the demo clock by 25 seconds in one-second steps and sleeps 25 times 200
    // microseconds, about 5 ms of real time, so the job's own thread gets to run between steps.
    // State 2 is a finished job.
    return settle_until(
        [&] {
          for (int step = 0; step < 25; ++step) {
            clock_->advance(std::chrono::seconds(1));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
          }
          screen_->refresh_jobs();
          return screen_->jobs().front().state == 2;
        },
        std::chrono::seconds(120));
  }

  std::shared_ptr<demo::SteppedDemoClock> clock_;
  std::shared_ptr<demo::DemoBackend> backend_;
  std::unique_ptr<DownloadScreen> screen_;
  testing::Notices notices_;
  std::vector<bool> folders_;
  // Empty stands for a picker closed without a choice.
  std::optional<std::string> next_path_;
};

TEST_F(DownloadScreenTest, ANewScreenStartsFromTheOfflineCopyAndTypingMovesTheChoice) {
  EXPECT_TRUE(preset_selected(0));
  EXPECT_TRUE(screen_->group_open(0));
  EXPECT_FALSE(screen_->group_open(1));
  auto* level = find<QLineEdit>(screen_.get(), "level_input");
  ASSERT_NE(level, nullptr);
  EXPECT_FALSE(level->isEnabled());  // "No limit" is on
  click("depth-unlimited-switch");
  level = find<QLineEdit>(screen_.get(), "level_input");
  EXPECT_TRUE(level->isEnabled());
  // The selected card follows from the options: switching off "No limit" alone is enough to leave
  // the first preset.
  EXPECT_FALSE(preset_selected(0));
  level->setFocus();
  QTest::keyClicks(level, "7");
  settle();
  EXPECT_TRUE(level->hasFocus());  // typing keeps the input
  EXPECT_EQ(screen_->form().text(DownloadInput::level), "7");
  for (std::size_t i = 0; i < 4; ++i) EXPECT_FALSE(preset_selected(i));

  click("preset-2");
  EXPECT_TRUE(preset_selected(2));
  EXPECT_TRUE(screen_->group_open(1));  // file types open "where it may go"
  EXPECT_EQ(screen_->form().text(DownloadInput::accept), "jpg, jpeg, png, gif, webp, svg, pdf");
  auto* glance = find<QLabel>(screen_.get(), "dl-glance-text");
  ASSERT_NE(glance, nullptr);
  EXPECT_EQ(glance->text().toStdString(), "Nothing to download yet: enter at least one website address.");
  // An address typed without a scheme is accepted and read as https, as the summary below shows.
  // Only the start of that summary is compared, since the rest depends on the other options.
  find<QPlainTextEdit>(screen_.get(), "urls_input")->setPlainText("shop.example");
  settle();
  EXPECT_TRUE(find<QLabel>(screen_.get(), "dl-glance-text")->text().startsWith("Download https://shop.example."));
}

TEST_F(DownloadScreenTest, AStartWithAFaultyFormShowsOneErrorAndKeepsTheForm) {
  click("dl-start");
  // The whole list is compared, so a second error from the same start would fail here too.
  EXPECT_EQ(notices_.texts(ui::ToastKind::Error), std::vector<std::string>{"Enter at least one website address"});
  // The space inside the host makes the address invalid. The typed text must survive the refusal
  // exactly as entered, so the user can correct it.
  find<QPlainTextEdit>(screen_.get(), "urls_input")->setPlainText("https://a b/");
  click("dl-start");
  EXPECT_EQ(notices_.texts(ui::ToastKind::Error).back(),
            "\"https://a b/\" is not a valid website address (use http:// or https://)");
  EXPECT_EQ(screen_->form().text(DownloadInput::urls), "https://a b/");
  EXPECT_TRUE(screen_->jobs().empty());
}

// A pause typed in German reads in Japanese after the switch, and a time
// with no written form ("inf") is refused at the start, never stored.
TEST_F(DownloadScreenTest, TypedTimesFollowTheLanguageAndHaveAWrittenForm) {
  ASSERT_TRUE(apply_locale("de"));
  settle();
  // German writes the decimal mark as a comma. After the switch the same input must hold "2.5",
  // and read_form must still give the number 2.5, not 25 or an error.
  screen_->run_shot_command("text:wait=2,5");
  ASSERT_TRUE(apply_locale("ja"));
  settle();
  EXPECT_EQ(screen_->form().text(DownloadInput::wait), "2.5");
  EXPECT_EQ(read_form(screen_->form()).options.wait, 2.5);
  ASSERT_TRUE(apply_locale("en"));
  settle();
  EXPECT_EQ(screen_->form().text(DownloadInput::wait), "2.5");

  find<QPlainTextEdit>(screen_.get(), "urls_input")->setPlainText("https://shop.example/");
  // The first two are spellings of infinity; 1e300 is a finite number but is refused with the same
  // message.
  for (const char* typed : {"text:wait=inf", "text:wait=Infinity", "text:wait=1e300"}) {
    screen_->run_shot_command(typed);
    click("dl-start");
    const auto errors = notices_.texts(ui::ToastKind::Error);
    ASSERT_FALSE(errors.empty()) << typed;
    EXPECT_TRUE(errors.back().starts_with("Pause between downloads must be a number")) << typed << ": " << errors.back();
  }
  // Checks the screen's list and the backend's own, so a job that was created but not yet fetched
  // by the screen would also be noticed.
  EXPECT_TRUE(screen_->jobs().empty());
  EXPECT_TRUE(backend_->list_mirrors().empty());
}

TEST_F(DownloadScreenTest, AStartedJobIsFollowedToItsEndAndCleared) {
  find<QPlainTextEdit>(screen_.get(), "urls_input")->setPlainText("https://shop.example/");
  click("dl-start");
  // The job does not have to be listed when the click returns, so the test waits for the row
  // before it touches front().
  ASSERT_TRUE(settle_until([&] { return !screen_->jobs().empty(); }));
  // Waits until the job itself is asleep on the clock. From then on it stays at that point until
  // the clock moves, which makes the checks for state 1, running, repeatable.
  clock_->wait_for_sleepers(1);
  EXPECT_EQ(screen_->jobs().front().state, 1);
  EXPECT_TRUE(shown("job-cancel-0"));
  EXPECT_FALSE(shown("job-del-0"));
  EXPECT_EQ(find<QPushButton>(screen_.get(), "jobs-del-all")->isEnabled(), false);
  ASSERT_TRUE(run_first_job_to_its_end());
  settle();
  EXPECT_EQ(find<QLabel>(screen_.get(), "job-percent-0")->text().toStdString(), "100%");
  EXPECT_TRUE(shown("job-browser-0"));
  EXPECT_FALSE(shown("job-cancel-0"));
  // An idle list that did not change draws nothing new.
  const std::uint64_t drawn = screen_->jobs_renders();
  screen_->refresh_jobs();
  EXPECT_EQ(screen_->jobs_renders(), drawn);
  screen_->remove_job(screen_->jobs().front().id);
  EXPECT_TRUE(screen_->jobs().empty());
  EXPECT_TRUE(shown("empty-state"));
}

// A cancelled download offers Resume; resumed, it counts on from the files
// it had, not from nothing, and runs to its end.
TEST_F(DownloadScreenTest, ACancelledJobResumesFromTheFilesItHad) {
  find<QPlainTextEdit>(screen_.get(), "urls_input")->setPlainText("https://shop.example/");
  click("dl-start");
  ASSERT_TRUE(settle_until([&] { return !screen_->jobs().empty(); }));
  // Each 60 ms step lets the job get through a file, so five steps give the count of at least 5
  // that is asserted below.
  for (int file = 0; file < 5; ++file) clock_->step(std::chrono::milliseconds(60));
  screen_->cancel_job(screen_->jobs().front().id);
  clock_->advance(std::chrono::seconds(1));  // the run wakes, finds the cancel and ends
  ASSERT_TRUE(settle_until([&] {
    screen_->refresh_jobs();
    return screen_->jobs().front().state == 3;
  }));
  // A copy, not a reference: refresh_jobs() renews the list, and the file count at the cancel is
  // compared again after the resume.
  const MirrorJobRow cancelled = screen_->jobs().front();
  EXPECT_TRUE(cancelled.resumable);
  ASSERT_GE(cancelled.files, 5u);
  EXPECT_TRUE(shown("job-resume-0"));
  EXPECT_TRUE(shown("job-del-0"));
  EXPECT_FALSE(shown("job-cancel-0"));

  click("job-resume-0");
  ASSERT_TRUE(settle_until([&] {
    screen_->refresh_jobs();
    return screen_->jobs().front().state == 1;
  }));
  EXPECT_FALSE(shown("job-resume-0"));
  EXPECT_TRUE(shown("job-cancel-0"));
  EXPECT_GE(screen_->jobs().front().files, cancelled.files);
  // One more step must add exactly one file. Cancelled at 5 files, the job now shows 6; a run from
  // the beginning would show 1.
  clock_->step(std::chrono::milliseconds(60));
  screen_->refresh_jobs();
  EXPECT_EQ(screen_->jobs().front().files, cancelled.files + 1) << "the next file, not the first";
  ASSERT_TRUE(run_first_job_to_its_end());
  // The resumed download goes on in its old row and does not add a second job.
  EXPECT_EQ(screen_->jobs().size(), 1u);
  EXPECT_FALSE(screen_->jobs().front().resumable);
}

// A job's bar shows how far it is in either theme: the filled part at its
// start, the empty rest of the track plainly apart from it and from white.
TEST_F(DownloadScreenTest, AJobsBarShowsItsEmptyTrackInBothThemes) {
  find<QPlainTextEdit>(screen_.get(), "urls_input")->setPlainText("https://shop.example/");
  click("dl-start");
  ASSERT_TRUE(settle_until([&] { return !screen_->jobs().empty(); }));
  for (const ThemeMode mode : {ThemeMode::Dark, ThemeMode::Light}) {
    apply_theme(mode, std::nullopt);
    settle();
    auto* bar = find<QProgressBar>(screen_.get(), "job-prog-0");
    ASSERT_NE(bar, nullptr);
    // A precondition for the pixel below: with the bar less than half full, a point near its right
    // end lies on the empty track.
    ASSERT_LT(bar->value(), bar->maximum() / 2);
    const QImage image = bar->grab().toImage();
    // Four pixels in from the right edge at mid height, clear of the bar's outer edge.
    const QColor empty = image.pixelColor(image.width() - 4, image.height() / 2);
    const ui::UiPalette palette = ui_palette();
    EXPECT_EQ(empty.rgb(), ui::placed_over(palette.background, palette.border).rgb())
        << (mode == ThemeMode::Dark ? "dark" : "light");
    if (mode == ThemeMode::Dark) {
      EXPECT_LT(empty.lightness(), 128);
    }
  }
}

// A running job's progress arrives while the user holds its Cancel button
// and an open menu of the form: both stay, the pick applies, and the jobs
// column keeps the widgets it had. A switch of the form keeps its focus
// through its own change.
TEST_F(DownloadScreenTest, ProgressLeavesWhatTheUserHoldsAndTheWidgetsInPlace) {
  find<QPlainTextEdit>(screen_.get(), "urls_input")->setPlainText("https://shop.example/");
  click("dl-start");
  ASSERT_TRUE(settle_until([&] { return !screen_->jobs().empty(); }));
  clock_->wait_for_sleepers(1);
  settle();
  // A QPointer turns null when its widget is deleted, so the later checks prove that this very
  // button survived, not a new one of the same name.
  QPointer<QWidget> cancel = find(screen_.get(), "job-cancel-0");
  ASSERT_TRUE(cancel);
  cancel->setFocus();
  QWidget* column = find(screen_.get(), "dl-jobs");
  const testing::WidgetCensus census(column);
  auto step = [&] {
    for (int i = 0; i < 5; ++i) {
      clock_->advance(std::chrono::seconds(1));
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    screen_->refresh_jobs();
  };
  const std::string before = find<QLabel>(screen_.get(), "job-percent-0")->text().toStdString();
  // Waits for the percent text to change, so the checks after it run on a column that was really
  // updated; without that they could pass on an untouched one.
  ASSERT_TRUE(settle_until([&] {
    step();
    return find<QLabel>(screen_.get(), "job-percent-0")->text().toStdString() != before;
  }));
  ASSERT_TRUE(cancel);
  EXPECT_TRUE(cancel->hasFocus());
  EXPECT_EQ(census.gone(), 0u);
  EXPECT_EQ(census.added(), 0u);

  // A section's rows are built when it is first opened, so the button can be looked up only after
  // this click.
  click("section-2");
  auto* style = find<QPushButton>(screen_.get(), "RESTRICT_FILE_NAMES");
  ASSERT_NE(style, nullptr);
  QPointer<QMenu> menu(style->menu());
  bool alive = false;
  // showMenu() blocks in an event loop of its own until the menu closes, so the work must be
  // queued beforehand and run from inside that loop. Closing the menu at the end is what lets
  // showMenu() return.
  QTimer::singleShot(50, screen_.get(), [&] {
    for (int i = 0; i < 3; ++i) step();
    QApplication::processEvents();
    // Deferred deletes are not carried out by processEvents() here, so they are sent by hand: a
    // menu marked for deletion by an update would then be gone before `alive` is read.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    alive = menu && menu->isVisible();
    if (menu) menu->actions()[1]->trigger();
    // Tested again because the pick itself may have deleted the menu.
    if (menu) menu->close();
  });
  style->showMenu();
  EXPECT_TRUE(alive);
  settle();
  EXPECT_EQ(static_cast<int>(screen_->options().restrict_file_names), 1);
  EXPECT_EQ(find<QPushButton>(screen_.get(), "RESTRICT_FILE_NAMES"), style);

  click("section-0");  // "What to download" closes; opened again it shows the same rows
  click("section-0");
  QPointer<QWidget> unlimited = find(screen_.get(), "depth-unlimited-switch");
  ASSERT_TRUE(unlimited);
  const bool was = screen_->form().no_depth_limit;
  unlimited->setFocus();
  QTest::keyClick(unlimited, Qt::Key_Space);
  settle();
  ASSERT_TRUE(unlimited);
  EXPECT_TRUE(unlimited->hasFocus());
  EXPECT_NE(screen_->form().no_depth_limit, was);
  // The input is enabled exactly when "No limit" is off. If the switch was on before, it is off
  // now and the input is enabled, so the new state equals `was`.
  EXPECT_EQ(find<QLineEdit>(screen_.get(), "level_input")->isEnabled(), was);
  screen_->cancel_job(screen_->jobs().front().id);
}

TEST_F(DownloadScreenTest, StagingCommandsAndTheBrowseButton) {
  screen_->run_shot_command("close");
  for (std::size_t g = 0; g < 7; ++g) EXPECT_FALSE(screen_->group_open(g));
  screen_->run_shot_command("Open");  // names are case-sensitive
  EXPECT_FALSE(screen_->group_open(0));
  screen_->run_shot_command("open");
  for (std::size_t g = 0; g < 7; ++g) EXPECT_TRUE(screen_->group_open(g));
  // The four cards are numbered 0 to 3, so 4 is past the end and the first card is the selected
  // one afterwards. "+1" counts from the current preset, here from 0 to 1.
  screen_->run_shot_command("preset:4");
  EXPECT_TRUE(preset_selected(0));
  screen_->run_shot_command("preset:+1");
  EXPECT_TRUE(preset_selected(1));
  screen_->run_shot_command("tweak");
  EXPECT_TRUE(screen_->options().span_hosts);
  EXPECT_TRUE(screen_->options().no_check_certificate);
  // The options can be read right after the command, but the warnings are checked only once
  // pending updates have run.
  settle();
  EXPECT_TRUE(shown("dl-warning-insecure_tls"));
  EXPECT_TRUE(shown("dl-warning-very_large"));
  EXPECT_FALSE(shown("dl-warning-hammering"));
  screen_->run_shot_command("url:https://x.example/");
  EXPECT_EQ(screen_->form().text(DownloadInput::urls), "https://x.example/");
  // Nothing after the colon clears the input.
  screen_->run_shot_command("url:");
  EXPECT_EQ(screen_->form().text(DownloadInput::urls), "");

  next_path_ = "/srv/copies";
  click("browse-dir");
  EXPECT_EQ(folders_, std::vector<bool>{true});
  EXPECT_EQ(screen_->form().text(DownloadInput::directory_prefix), "/srv/copies");
  // With no path chosen, the folder from the first pick must stay and not be emptied.
  next_path_.reset();
  click("browse-dir");
  EXPECT_EQ(screen_->form().text(DownloadInput::directory_prefix), "/srv/copies");
}

// A job that gave up on many files lists the first few on its card; the
// "and 39 more" line opens every one of them. The files whose links it read
// in part show the same way, under their own title.
TEST(DownloadFailedFiles, TheRestOfTheFailedFilesOpenInADialog) {
  register_translations();
  set_current_locale("en");
  const struct {
    const char* name;
    // A pointer to member names the list that a case fills, so both lists go through the same
    // steps.
    std::vector<MirrorFailedFile> MirrorJobRow::*list;
    const char* more_id;
    const char* dialog_id;
    const char* list_id;
    const char* title;
    const char* reason;
  } cases[] = {
      {"failed", &MirrorJobRow::failed_files, "job-failed-more-0", "failed-files-dialog", "failed-files-list",
       "Failed files (44)", "HTTP 500 Internal Server Error"},
      {"links cut", &MirrorJobRow::links_cut, "job-links-cut-more-0", "links-cut-dialog", "links-cut-list",
       "Files whose links were read in part (44)", "links read to 1048576 of 2000000 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the job list is replaced, by one fixed job; other calls go on to the demo backend, so
    // no simulated download has to fail for this test.
    class FailedBackend : public ForwardingBackend {
     public:
      FailedBackend(BackendHandle inner, MirrorJobRow job)
          : ForwardingBackend(std::move(inner)), job_(std::move(job)) {}
      std::vector<MirrorJobRow> list_mirrors() override { return {job_}; }

     private:
      MirrorJobRow job_;
    };
    MirrorJobRow job;
    job.id = "j1";
    job.target = "https://shop.example/";
    job.state = 4;
    // Files f0 to f43. The card lists the first 5, which leaves 44 - 5 = 39 for the "more" line.
    for (int i = 0; i < 44; ++i) (job.*c.list).push_back({"https://shop.example/f" + std::to_string(i), c.reason});
    auto backend = std::make_shared<FailedBackend>(
        std::make_shared<demo::DemoBackend>(std::make_shared<demo::SteppedDemoClock>()), job);
    DownloadScreen screen(backend);
    screen.resize(1400, 900);
    screen.show();
    ASSERT_TRUE(settle_until([&] {
      screen.refresh_jobs();
      QWidget* more = find(&screen, c.more_id);
      return more != nullptr && more->isVisible();
    }));
    auto* more = find<QPushButton>(&screen, c.more_id);
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(more->text().toStdString(), "and 39 more");
    // The line must be reachable by Tab and open with Space, so the dialog can be used without a
    // mouse.
    EXPECT_NE(more->focusPolicy() & Qt::TabFocus, 0);
    more->setFocus(Qt::TabFocusReason);
    QTest::keyClick(more, Qt::Key_Space);
    settle();
    QDialog* dialog = nullptr;
    // The dialog is a window of its own, so it is looked for among the top-level widgets, and only
    // a visible one counts.
    for (QWidget* w : QApplication::topLevelWidgets()) {
      if (w->objectName() == QString::fromLatin1(c.dialog_id) && w->isVisible()) dialog = static_cast<QDialog*>(w);
    }
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
    std::vector<std::string> lines;
    for (QLabel* label : dialog->findChild<QWidget*>(QString::fromLatin1(c.list_id))->findChildren<QLabel*>()) {
      lines.push_back(label->text().toStdString());
    }
    // All 44 files, including the 5 already on the card, with one label for each.
    ASSERT_EQ(lines.size(), 44u);
    EXPECT_EQ(lines.back(), std::string("https://shop.example/f43 \u2014 ") + c.reason);
    // Closed and settled before the next case, while the screen that opened it still exists.
    dialog->close();
    settle();
  }
}

}  // namespace
}  // namespace quarnel::app::screens
