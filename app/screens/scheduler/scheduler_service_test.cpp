// The scheduler screen on the service backend: a schedule added through the
// form is stored, and "run now" crawls its site; a second run compares with
// the first and the row shows the change summary, whose findings Compare
// counts the same for the same two crawls.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/scheduler/scheduler_screen.h"
#include "app/screens/form_screens_test_support.h"
#include "testing/fixture_server.h"

namespace quarnel::app::screens {
namespace {

namespace fs = std::filesystem;
using testing::find;
using testing::settle;
using testing::settle_until;

TEST(SchedulerOnTheService, AScheduleAddedInTheFormIsStoredAndRunsNow) {
  register_translations();
  set_current_locale("en");
  app::testing::BackendSite env(10);
  testing::Notices notices;
  QWidget window;
  window.resize(1400, 900);
  auto* screen = new SchedulerScreen(env.backend, &window);
  screen->resize(1400, 900);
  screen->set_notice_sink(notices.sink());
  window.show();
  settle();
  ASSERT_TRUE(screen->schedules().empty());

  QTest::mouseClick(find(screen, "sc-new"), Qt::LeftButton);
  settle();
  QDialog* dialog = window.findChild<QDialog*>(QStringLiteral("new-schedule-dialog"));
  ASSERT_NE(dialog, nullptr);
  find<QLineEdit>(dialog, "sc-name")->setText("Loopback check");
  find<QLineEdit>(dialog, "sc-url")->setText(QString::fromStdString(env.server.url("/")));
  QTest::mouseClick(find(dialog, "sc-save"), Qt::LeftButton);
  settle();
  ASSERT_EQ(notices.texts(ui::ToastKind::Error), std::vector<std::string>{});
  ASSERT_EQ(screen->schedules().size(), 1u);
  const service::ScheduleRow added = screen->schedules().front();
  EXPECT_EQ(added.name, "Loopback check");
  EXPECT_EQ(added.target, env.server.url("/"));
  // Stored: the backend's own list, and a second backend on the same folder.
  ASSERT_EQ(env.backend->list_schedules().size(), 1u);
  {
    auto other = app::testing::open_backend(env.data_dir());
    ASSERT_EQ(other->list_schedules().size(), 1u);
    EXPECT_EQ(other->list_schedules()[0].id, added.id);
    other->shutdown();
  }

  auto run_to_the_end = [&](std::size_t run) {
    QTest::mouseClick(find(screen, "sc-run-0"), Qt::LeftButton);
    settle();
    return settle_until(
        [&] {
          screen->refresh_schedules();
          const service::ScheduleRow& row = screen->schedules().front();
          return !row.running && row.last_result && row.last_result->finished_at &&
                 env.backend->list_crawls().size() >= run;
        },
        std::chrono::seconds(90));
  };
  ASSERT_TRUE(run_to_the_end(1));
  const service::ScheduleRow first = screen->schedules().front();
  ASSERT_TRUE(first.last_result->ok.value_or(false)) << first.last_result->message;
  ASSERT_TRUE(first.last_result->crawl_id);
  const auto crawls = env.backend->list_crawls();
  ASSERT_EQ(crawls.size(), 1u);
  EXPECT_EQ(crawls[0].start_url, env.server.url("/"));
  EXPECT_GT(crawls[0].pages, 1u);
  EXPECT_TRUE(fs::exists(crawls[0].path_text));

  ASSERT_TRUE(run_to_the_end(2));
  settle();
  const service::ScheduleRow second = screen->schedules().front();
  ASSERT_TRUE(second.last_result->ok.value_or(false)) << second.last_result->message;
  EXPECT_NE(second.last_result->crawl_id, first.last_result->crawl_id);
  ASSERT_TRUE(second.last_result->changes);
  EXPECT_FALSE(second.last_result->changes->regression);  // the same site twice
  QWidget* card = find(screen, "sc-row-0");
  ASSERT_NE(card, nullptr);
  EXPECT_TRUE(card->findChild<QWidget*>("sc-changes")->isVisible());

  // Edited from its row: the stored schedule changes in place and keeps its
  // runs; a second backend on the folder reads the edit.
  QTest::mouseClick(find(screen, "sc-edit-0"), Qt::LeftButton);
  settle();
  QDialog* edit = nullptr;
  for (QDialog* d : window.findChildren<QDialog*>()) {
    if (d->objectName() == QStringLiteral("edit-schedule-dialog") && d->isVisible()) edit = d;
  }
  ASSERT_NE(edit, nullptr);
  // It has run, so a one-time cadence would never be due again: refused on
  // the form's line, nothing stored.
  find<QPushButton>(edit, "sc-cad")->menu()->actions()[4]->trigger();  // Once, in 1 hour
  QTest::mouseClick(find(edit, "sc-save"), Qt::LeftButton);
  settle();
  ASSERT_TRUE(edit->isVisible());
  EXPECT_EQ(find<QLabel>(edit, "sc-error")->text().toStdString(),
            "A schedule that has run cannot be made a one-time schedule: add a new one.");
  EXPECT_EQ(screen->schedules().front().spec, added.spec);
  find<QLineEdit>(edit, "sc-name")->setText("Loopback nightly");
  find<QPushButton>(edit, "sc-cad")->menu()->actions()[2]->trigger();  // Daily
  find<QLineEdit>(edit, "sc-time")->setText("03:15");
  QTest::mouseClick(find(edit, "sc-save"), Qt::LeftButton);
  settle();
  ASSERT_EQ(notices.texts(ui::ToastKind::Error), std::vector<std::string>{});
  ASSERT_EQ(screen->schedules().size(), 1u);
  const service::ScheduleRow edited = screen->schedules().front();
  EXPECT_EQ(edited.id, added.id);
  EXPECT_EQ(edited.name, "Loopback nightly");
  EXPECT_EQ(edited.target, env.server.url("/"));
  EXPECT_EQ(edited.spec, service::ScheduleSpec(service::DailySpec{"03:15"}));
  EXPECT_EQ(edited.last_result, second.last_result);
  EXPECT_EQ(edited.exports, added.exports);
  auto other = app::testing::open_backend(env.data_dir());
  ASSERT_EQ(other->list_schedules().size(), 1u);
  EXPECT_EQ(other->list_schedules()[0].name, "Loopback nightly");
  other->shutdown();
}

// A finding that moves from one page to another is one new finding and one
// resolved, not nothing: the row's summary and Compare on the same pair of
// crawls give the same two figures.
TEST(SchedulerOnTheService, TheChangeSummaryAndCompareCountTheSameFindings) {
  register_translations();
  set_current_locale("en");
  quarnel::testing::TempDir dir{"quarnel-summary-compare"};
  quarnel::testing::FixtureServer server;
  std::atomic<int> version{1};
  auto page = [&](const char* path, bool titled) {
    return quarnel::testing::Response::html(
        std::string("<html><head>") + (titled ? std::string("<title>Page ") + path + "</title>" : "") +
        "<meta name=\"description\" content=\"A page of the site.\"></head><body><h1>" + path +
        "</h1><p>Words of a page that stay the same.</p></body></html>");
  };
  server.on("/", [&](const auto&) {
    return quarnel::testing::Response::html(
        "<html><head><title>Home</title><meta name=\"description\" content=\"The home page.\"></head><body>"
        "<h1>Home</h1><a href=\"/a\">a</a> <a href=\"/b\">b</a></body></html>");
  });
  // The title is missing from /a in the first run and from /b in the second.
  server.on("/a", [&](const auto&) { return page("/a", version != 1); });
  server.on("/b", [&](const auto&) { return page("/b", version == 1); });
  auto backend = app::testing::open_backend(dir / "data");
  NewSchedule form{"Moved finding", server.url("/"), std::nullopt, cadence::EveryHours{24},
                   ScheduleExportChoice::none};
  ASSERT_EQ(backend->add_schedule(form), std::nullopt);
  const std::string id = backend->list_schedules().at(0).id;
  QWidget window;
  window.resize(1400, 900);
  auto* screen = new SchedulerScreen(backend, &window);
  screen->resize(1400, 900);
  window.show();
  settle();
  auto run = [&](std::size_t crawls) {
    ASSERT_EQ(backend->run_schedule_now(id), std::nullopt);
    ASSERT_TRUE(settle_until(
        [&] {
          screen->refresh_schedules();
          const service::ScheduleRow& row = screen->schedules().front();
          return !row.running && row.last_result && row.last_result->finished_at &&
                 backend->list_crawls().size() >= crawls;
        },
        std::chrono::seconds(90)));
  };
  run(1);
  version = 2;
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));  // crawls are named by their start second
  run(2);
  settle();
  const service::ScheduleRow row = screen->schedules().front();
  ASSERT_TRUE(row.last_result->ok.value_or(false)) << row.last_result->message;
  ASSERT_TRUE(row.last_result->changes);
  const service::ChangeSummary& summary = *row.last_result->changes;
  auto has = [](const std::vector<analysis::FindingRef>& list, const analysis::FindingRef& finding) {
    return std::find(list.begin(), list.end(), finding) != list.end();
  };
  EXPECT_TRUE(has(summary.new_findings, {server.url("/b"), "page_titles.missing"}));
  EXPECT_TRUE(has(summary.resolved_findings, {server.url("/a"), "page_titles.missing"}));

  // The row says so.
  QStringList counts;
  for (QLabel* line : find(screen, "sc-counts")->findChildren<QLabel*>()) {
    if (line->isVisibleTo(screen)) counts << line->text();
  }
  auto plural = [](const char* key, std::uint64_t n) {
    return QString::fromStdString(translate_plural(key, n).str());
  };
  EXPECT_EQ(counts, (QStringList{plural("scheduler.changes.new_findings", summary.new_findings.size()),
                                 plural("scheduler.changes.resolved_findings", summary.resolved_findings.size())}));

  // Compare, as the row's button opens it, on the same two crawls.
  const auto crawls = backend->list_crawls();
  ASSERT_EQ(crawls.size(), 2u);
  auto compared = backend->compare_crawls(crawls[1].path_text, crawls[0].path_text);
  ASSERT_TRUE(compared) << compared.error();
  EXPECT_EQ(compared->issues_new, summary.new_findings.size());
  EXPECT_EQ(compared->issues_fixed, summary.resolved_findings.size());
  backend->shutdown();
}

}  // namespace
}  // namespace quarnel::app::screens
