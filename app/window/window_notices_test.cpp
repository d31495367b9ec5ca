// Update texts, finished-job notices, the window's tasks and the errors menu.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMenu>
#include <QTest>
#include <cstdlib>
#include <ctime>

#include "app/window/broken_links_menu.h"
#include "app/i18n/translate.h"
#include "app/window/job_notifications.h"
#include "app/window/update_status_text.h"
#include "app/window/window_tasks.h"

namespace quarnel::app {
namespace {

using namespace std::chrono;

// Expected texts are English literals apart from the first, so the table relies on the English
// locale being current.
TEST(UpdateStatusText, StateLabels) {
  EXPECT_EQ(update_state_label(std::nullopt), translate("shell.updates.unavailable_dev").str());
  struct Case {
    UpdateState state;
    std::string reason;
    std::optional<std::string> version;
    std::string expected;
  };
  // "Network" differs from "network" only in its capital and comes back untranslated, which pins
  // the byte-for-byte comparison. Ready without a version leaves two spaces in the sentence.
  const Case cases[] = {
      {UpdateState::Idle, "", {}, "No update available."},
      {UpdateState::Ready, "", "2.0.0", "Version 2.0.0 is ready. Restart to apply it."},
      {UpdateState::Ready, "", {}, "Version  is ready. Restart to apply it."},
      {UpdateState::Failed, "network", {}, "Could not reach the update feed."},
      {UpdateState::Failed, "no_build", {}, "This release has no build for this platform."},
      {UpdateState::Failed, "Network", {}, "Network"},
      {UpdateState::Failed, "disk_full", {}, "disk_full"},
      {UpdateState::Unavailable, "", {}, "Updates are only available in the installed app."},
  };
  for (const Case& c : cases) {
    // The initialisers follow the member order of UpdateStatus: the two empty ones are last_check
    // and notes, and auto_check keeps its default.
    EXPECT_EQ(update_state_label(UpdateStatus{c.state, c.reason, c.version, {}, {}}), c.expected) << c.reason;
  }
}

TEST(UpdateStatusText, LastCheckInTheMachinesZone) {
  EXPECT_EQ(last_check_label(std::nullopt), translate("shell.updates.never").str());
  const char* before = std::getenv("TZ");
  // Copied because setenv may invalidate the pointer getenv returned; afterwards `before` is only
  // tested for null.
  const std::string saved = before ? before : "";
  // POSIX zone strings count westward, so "UTC-1" is one hour ahead of UTC. tzset makes the C
  // library read the changed variable.
  setenv("TZ", "UTC-1", 1);
  tzset();
  // 2026-03-07 23:59:59 UTC is the next day at 00:59 one hour east.
  const sys_seconds at = sys_days{year{2026} / 3 / 7} + hours{23} + minutes{59} + seconds{59};
  // 23:59:59 plus one hour is 00:59:59 on 8 March; the seconds are dropped and the hour is shown
  // on the 12-hour clock.
  EXPECT_EQ(last_check_label(at), "3/8/2026 12:59 AM");
  // `saved` alone cannot tell an unset variable from an empty one, so `before` decides how the
  // environment is put back for later tests.
  if (before) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

// Reports whatever state the test sets and counts each request for a check, refused ones included.
class FakeUpdater : public UpdaterControl {
 public:
  UpdateState current = UpdateState::Idle;
  bool accepts = true;
  int checks = 0;
  UpdateState state() const override { return current; }
  bool check_now() override {
    ++checks;
    return accepts;
  }
};

TEST(UpdateStatusText, CheckingNowStartsACheckOnlyWhenIdleOrDone) {
  const std::string busy = translate("shell.updates.check_in_progress").str();
  EXPECT_EQ(check_for_updates_message(nullptr), translate("shell.updates.unavailable_dev").str());
  FakeUpdater updater;
  EXPECT_EQ(check_for_updates_message(&updater), std::nullopt);
  EXPECT_EQ(updater.checks, 1);
  for (UpdateState s : {UpdateState::Checking, UpdateState::Downloading, UpdateState::Unavailable}) {
    updater.current = s;
    EXPECT_EQ(check_for_updates_message(&updater), busy);
  }
  // Still 1 after the three busy states: they were answered from the state alone, without reaching
  // check_now.
  EXPECT_EQ(updater.checks, 1);
  updater.current = UpdateState::Failed;
  // Failed lets the request through, so this time the text comes from the refusal by check_now,
  // not from the state.
  updater.accepts = false;
  EXPECT_EQ(check_for_updates_message(&updater), busy);
}

namespace f = service::finished;

TEST(JobNotifications, TitlesAndBodies) {
  struct Case {
    FinishedJob job;
    std::string title;
    std::string body;
  };
  // Pins the choices between texts: one URL is singular and 12345 gets a thousands separator; a
  // failed schedule ignores its regression flag; a failed download names the site without the file
  // count. A browser error with the reason browser_launch_failed shows a fixed sentence, while one
  // without that reason keeps its raw message.
  const Case cases[] = {
      {f::Crawl{1, true}, "Crawl finished", "1 URL crawled"},
      {f::Crawl{12345, true}, "Crawl finished", "12,345 URLs crawled"},
      {f::Crawl{5, false}, "Crawl failed", "Open Quarnel for the details."},
      {f::Download{"shop.example", 2, true}, "Download finished", "shop.example: 2 files saved"},
      {f::Download{"shop.example", 2, false}, "Download failed", "shop.example"},
      {f::Schedule{"Weekly", true, true}, "Scheduled run found a regression",
       "Weekly: the site got worse since the previous run."},
      {f::Schedule{"Weekly", true, false}, "Scheduled run finished", "Weekly"},
      {f::Schedule{"Weekly", false, true}, "Scheduled run failed", "Weekly"},
      {f::Browser{"", true}, "Chromium installed", "JavaScript rendering is ready."},
      {f::Browser{"no disk", false}, "Chromium install failed", "no disk"},
      {f::Browser{"download failed: x: HTTP 404 Not Found", false,
                  service::ServiceError::render("download failed: x: HTTP 404 Not Found")},
       "Chromium install failed", "download failed: x: HTTP 404 Not Found"},
      {f::Browser{"could not launch Chromium: x", false,
                  service::ServiceError::render("could not launch Chromium: x")
                      .with_reason(service::ServiceErrorReason::browser_launch_failed)},
       "Chromium install failed", "The browser could not be started"},
      {f::Export{"Saved 3 rows", true}, "Export finished", "Saved 3 rows"},
      {f::Export{"disk full", false}, "Export failed", "disk full"},
      {f::Compare{false}, "Comparison failed", "Open Quarnel for the details."},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(finished_job_text(c.job), (JobNoticeText{c.title, c.body})) << c.title;
  }
}

// Records the calls in order so that tests can compare them; the notification's body is not kept.
class FakeNotifier : public platform::SystemNotifier {
 public:
  std::vector<std::string> ids, titles;
  std::vector<std::pair<bool, std::uint32_t>> badges;
  int attention = 0;
  void show_notification(const std::string& id, const std::string& title, const std::string&) override {
    ids.push_back(id);
    titles.push_back(title);
  }
  std::optional<std::string> set_badge(QWidget*, bool show, std::uint32_t count) override {
    badges.emplace_back(show, count);
    return std::nullopt;
  }
  void request_attention(QWidget*) override { ++attention; }
  // Keeps the handler so a test can play the user's click by calling `click`.
  void set_click_handler(std::function<void()> handler) override { click = std::move(handler); }
  std::function<void()> click;
};

TEST(JobNotifications, AClickOnANotificationBringsTheWindowBack) {
  FakeNotifier notifier;
  JobNotifications notices(notifier);
  auto window = std::make_unique<QWidget>();
  window->showMinimized();
  notices.raise_on_click(window.get());
  ASSERT_TRUE(notifier.click);
  notifier.click();
  EXPECT_FALSE(window->isMinimized());
  EXPECT_TRUE(window->isVisible());
  // The notifier still holds the handler after the window is destroyed, so the handler has to
  // notice that its window is gone before touching it.
  window.reset();
  notifier.click();  // the window is gone: nothing happens
}

TEST(JobNotifications, OnlyWhileTheWindowIsInactiveAndClearedOnReturn) {
  FakeNotifier notifier;
  JobNotifications notices(notifier);
  // The last argument says whether the window is active: an active one gets no notification and
  // adds nothing to the unseen count.
  notices.notify_job_finished(f::Compare{true}, nullptr, true);
  EXPECT_TRUE(notifier.ids.empty());
  EXPECT_EQ(notices.unseen(), 0u);
  notices.notify_job_finished(f::Compare{true}, nullptr, false);
  notices.notify_job_finished(f::Export{"x", true}, nullptr, false);
  EXPECT_EQ(notices.unseen(), 2u);
  // Each badge call carries the running total, not an increment.
  EXPECT_EQ(notifier.badges, (std::vector<std::pair<bool, std::uint32_t>>{{true, 1}, {true, 2}}));
  EXPECT_EQ(notifier.attention, 2);
  ASSERT_EQ(notifier.ids.size(), 2u);
  EXPECT_TRUE(notifier.ids[0].starts_with("quarnel.finished."));
  // The prefix "quarnel.finished." is 17 characters long, so substr(17) leaves the number.
  // Comparing neighbours keeps the test independent of where the numbering starts.
  EXPECT_EQ(std::stoull(notifier.ids[1].substr(17)), std::stoull(notifier.ids[0].substr(17)) + 1);
  // Losing activation leaves the count alone; only gaining it clears the count and the badge.
  notices.activation_changed(nullptr, false);
  EXPECT_EQ(notices.unseen(), 2u);
  notices.activation_changed(nullptr, true);
  EXPECT_EQ(notices.unseen(), 0u);
  notices.activation_changed(nullptr, true);
  EXPECT_EQ(notifier.badges.back(), (std::pair<bool, std::uint32_t>{false, 0}));
  // Two badges shown and one cleared: the second activation found nothing unseen and made no
  // further call.
  EXPECT_EQ(notifier.badges.size(), 3u);
}

TEST(WindowTasks, PromptAnswersEndFlowsSilentlyOrContinue) {
  QObject root;
  std::vector<std::string> got;
  auto keep = [&](const std::string& p) { got.push_back(p); };
  using K = DialogAnswer::Kind;
  // The first four answers never reach `keep`: cancelled, failed and closed end the flow, and so
  // does a choice with an empty path list. With two folders chosen, the first is taken.
  await_folder({K::cancelled, {}}, &root, keep);
  await_folder({K::failed, {}}, &root, keep);
  await_folder({K::closed, {}}, &root, keep);
  await_folder({K::chosen, {}}, &root, keep);
  await_folder({K::chosen, {"/a", "/b"}}, &root, keep);
  // The format's extension is added only where the path has none: "/out/links" becomes
  // "/out/links.csv", while "/out/links.jsonl" stays as typed although the format is xlsx.
  await_save_path({K::chosen, {"/out/links"}}, &root, Format::csv, keep);
  await_save_path({K::chosen, {"/out/links.jsonl"}}, &root, Format::xlsx, keep);
  // Without a root object the chosen path is dropped.
  await_save_path({K::chosen, {"/out/x"}}, nullptr, Format::csv, keep);
  EXPECT_EQ(got, (std::vector<std::string>{"/a", "/out/links.csv", "/out/links.jsonl"}));
}

TEST(WindowTasks, AJobsResultComesBackOnlyWhileItsRootViewLives) {
  QThreadPool pool;
  std::vector<std::string> finished;
  auto root = std::make_unique<QObject>();
  run_background_job([] { return JobResult{true, "done"}; }, JobKind::Report, root.get(),
                     [&](JobKind kind, JobResult r) {
                       EXPECT_EQ(kind, JobKind::Report);
                       finished.push_back(r.text);
                     },
                     &pool);
  run_background_job([] { return JobResult{false, "disk full"}; }, JobKind::Export, root.get(),
                     [&](JobKind, JobResult r) { finished.push_back(r.text); }, &pool);
  // Runs the event loop until both results are in. The jobs may finish in either order on the
  // pool, so only their number is compared.
  QTRY_COMPARE(finished.size(), std::size_t{2});
  // Atomic because the job writes it on a pool thread while the test reads it on its own.
  std::atomic<bool> ran{false};
  run_background_job([&] { ran = true; return JobResult{true, "late"}; }, JobKind::Export, root.get(),
                     [&](JobKind, JobResult r) { finished.push_back(r.text); }, &pool);
  root.reset();
  // The job has ended after this wait, and processing events then gives a late result its chance
  // to arrive. The count staying at 2 therefore shows that the result was dropped, while `ran`
  // shows that the job itself was not cancelled.
  pool.waitForDone();
  QApplication::processEvents();
  EXPECT_TRUE(ran);
  EXPECT_EQ(finished.size(), 2u);
}

TEST(WindowTasks, SupportDialogOnlyWhenNoMailProgramOpened) {
  QThreadPool pool;
  QObject root;
  int dialogs = 0;
  // The task returns true when a mail program opened, so only the second call may raise the
  // dialog.
  ask_support_task([] { return true; }, &root, [&] { ++dialogs; }, &pool);
  ask_support_task([] { return false; }, &root, [&] { ++dialogs; }, &pool);
  pool.waitForDone();
  QTRY_COMPARE(dialogs, 1);
}

TEST(WindowTasks, TheTickHandsOverTheQueuedMessagesWithARisingNumber) {
  auto [sender, receiver] = crawl_event_channel();
  auto window = std::make_unique<QWidget>();
  QObject root;
  std::vector<std::pair<std::size_t, std::uint64_t>> ticks;
  // Owned by `root`, which deletes it as its child; the window is passed separately, so it can go
  // away while the loop lives on.
  auto* loop = new UiTickLoop(std::move(receiver), window.get(),
                              [&](std::vector<CrawlEvent> messages, std::uint64_t n) { ticks.emplace_back(messages.size(), n); },
                              &root);
  EXPECT_EQ(loop->timer()->interval(), 100);
  // Being single-shot, the timer has to be started again for each further tick, so a tick can end
  // the loop by leaving it stopped.
  EXPECT_TRUE(loop->timer()->isSingleShot());
  loop->start();
  EXPECT_TRUE(loop->timer()->isActive());
  sender.send(CrawlEvent{});
  sender.send(CrawlEvent{});
  // Called directly, without waiting for the timer. The first tick takes both queued messages at
  // once, the second finds none but still reports, giving {2, 1} and {0, 2}.
  EXPECT_TRUE(loop->tick_once());
  EXPECT_TRUE(loop->tick_once());
  // With no sender left, the ticks still come, empty.
  { auto gone = std::move(sender); }
  EXPECT_TRUE(loop->tick_once());
  EXPECT_EQ(ticks, (std::vector<std::pair<std::size_t, std::uint64_t>>{{2, 1}, {0, 2}, {0, 3}}));
  window.reset();
  // With the window gone the tick returns false, stops the timer and skips the callback, so no
  // fourth entry appears.
  EXPECT_FALSE(loop->tick_once());
  EXPECT_FALSE(loop->timer()->isActive());
  EXPECT_EQ(ticks.size(), 3u);
}

TEST(BrokenLinksMenu, EntriesAndOneSeparator) {
  // The locale is global state, kept here so the German part below can put it back for other
  // tests.
  const std::string previous = current_locale();
  QObject root;
  std::vector<std::string> chosen;
  BrokenLinksMenuData data{12345,
                           {{QStringLiteral("4xx"), "response_codes.client_error_4xx"},
                            {QStringLiteral("5xx"), "response_codes.server_error_5xx"}},
                           &root,
                           [&] { chosen.push_back("broken"); },
                           [&](const std::string& id) { chosen.push_back(id); }};
  QMenu menu;
  build_broken_links_menu(data, &menu);
  auto actions = menu.actions();
  // One entry for the count, a separator and the two error groups, so index 3 is the 5xx entry,
  // whose trigger hands its id to the callback.
  ASSERT_EQ(actions.size(), 4);
  EXPECT_EQ(actions[0]->text(), QStringLiteral("Broken links: 12,345"));
  EXPECT_TRUE(actions[1]->isSeparator());
  actions[0]->trigger();
  actions[3]->trigger();
  EXPECT_EQ(chosen, (std::vector<std::string>{"broken", "response_codes.server_error_5xx"}));
  // Labels take the locale in force when the menu is built, so a second menu is needed to see the
  // German grouping, "12.345".
  ASSERT_TRUE(set_current_locale("de"));
  QMenu german;
  build_broken_links_menu(data, &german);
  EXPECT_TRUE(german.actions()[0]->text().endsWith(QStringLiteral("12.345")));
  set_current_locale(previous);

  // Zero broken links drop both the count entry and its separator, leaving the two error entries.
  data.broken_links = 0;
  QMenu none;
  build_broken_links_menu(data, &none);
  EXPECT_FALSE(none.actions()[0]->isSeparator());
  EXPECT_EQ(none.actions().size(), 2);
  data.broken_links = 3;
  // The separator follows the count entry even when no error entries come after it.
  data.errors.clear();
  QMenu only;
  build_broken_links_menu(data, &only);
  ASSERT_EQ(only.actions().size(), 2);
  EXPECT_TRUE(only.actions()[1]->isSeparator());
  QMenu ends_in_separator;
  ends_in_separator.addSeparator();
  // With neither broken links nor errors nothing is added, and the menu keeps just the separator
  // it already had.
  data.broken_links = 0;
  build_broken_links_menu(data, &ends_in_separator);
  EXPECT_EQ(ends_in_separator.actions().size(), 1);
}

}  // namespace
}  // namespace quarnel::app
