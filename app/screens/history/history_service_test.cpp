// History on the service backend: two crawls of one site on one day read
// apart in the ID column, not as the same date and an ellipsis; an
// address's failed starts are one row that says they failed; the running
// crawl's row follows the crawl.
#include <gtest/gtest.h>

#include <QLabel>
#include <thread>

#include "app/backend/service/service_backend_fixture.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/history/history_screen.h"
#include "app/screens/screen_test_support.h"
#include "app/window/root_view.h"
#include "app/window/root_window_fixture.h"
#include "app/ui/number_format.h"
#include "store/sqlite/sqlite.h"
#include "testing/refusing_port.h"

namespace quarnel::app::screens {
namespace {

using namespace std::chrono_literals;

TEST(HistoryOnTheService, CrawlsOfOneDayShowIdsThatTellThemApart) {
  use_english();
  app::testing::BackendSite env(4);
  env.crawl_to_the_end();
  // A crawl's name carries its start time to the second.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  env.crawl_to_the_end();
  ScreenRecorder recorder;
  HistoryScreen screen(recorder.context(env.backend));
  screen.resize(1400, 800);
  screen.show();
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && screen.rows().size() == 2; }));
  settle();
  auto* first = screen.findChild<QLabel*>("h-id-0");
  auto* second = screen.findChild<QLabel*>("h-id-1");
  ASSERT_TRUE(first && second);
  EXPECT_NE(screen.rows()[0].name, screen.rows()[1].name);
  EXPECT_NE(first->text(), second->text()) << first->text().toStdString();
  // And the shortened id fits its column.
  EXPECT_LE(first->fontMetrics().horizontalAdvance(first->text()), first->width());
}

bool ended(CrawlState state) { return state == CrawlState::finished || state == CrawlState::failed; }

// The rows of History once its list has loaded.
void shows_one_failed_row(const std::shared_ptr<ServiceBackend>& backend) {
  ScreenRecorder recorder;
  HistoryScreen screen(recorder.context(backend));
  screen.resize(1400, 800);
  screen.show();
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && screen.rows().size() == 3; }));
  settle();
  for (const StoredCrawlRow& row : screen.rows()) EXPECT_TRUE(row.start_problem.has_value()) << row.name;
  ASSERT_EQ(screen.entries().size(), 1u);
  EXPECT_EQ(tries_text(screen.entries()[0]), "3 tries");
  auto* cell = screen.findChild<QWidget*>("h-status-0");
  ASSERT_NE(cell, nullptr);
  auto* status = cell->findChild<QLabel*>();
  ASSERT_NE(status, nullptr);
  EXPECT_EQ(status->text().toStdString(), translate("history.state.failed").str());
}

// Tried again and again from the address bar while the site is down: one
// row, marked failed; also for crawl files written before the reason of a
// failed start was kept in them.
TEST(HistoryOnTheService, AnAddressesFailedStartsAreOneRowMarkedFailed) {
  use_english();
  const quarnel::testing::RefusingPort refusing;
  const struct {
    const char* name;
    std::string address;
  } cases[] = {
      {"unknown host", "http://no-such-shop.invalid/"},
      {"refused connection", "http://127.0.0.1:" + std::to_string(refusing.port()) + "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarnel::testing::TempDir dir{"quarnel-history-tries"};
    auto backend = app::testing::open_backend(dir / "data");
    {
      app::testing::Window window(backend);
      CrawlScreen& crawl = window.screen();
      for (int i = 0; i < 3; ++i) {
        const std::optional<std::string> before = crawl.crawl_id;
        crawl.url_input = c.address;
        crawl.start_from_input();
        // Each try ends before the next: a start during one stops it short.
        ASSERT_TRUE(wait_until([&] {
          return crawl.crawl_id != before && !crawl.starting && ended(backend->crawl_state());
        }, 60000));
      }
    }
    {
      SCOPED_TRACE("fresh");
      shows_one_failed_row(backend);
    }
    backend->shutdown();
    backend.reset();
    for (const auto& entry : std::filesystem::directory_iterator(dir / "data" / "crawls")) {
      if (entry.path().extension() != ".quarnel") continue;
      auto db = store::sqlite::Connection::open(entry.path().string(), store::sqlite::OpenMode::read_write, 5000);
      ASSERT_TRUE(db);
      ASSERT_TRUE((*db)->exec("DELETE FROM meta WHERE key='start_problem'"));
    }
    {
      SCOPED_TRACE("written before the reason was kept");
      backend = app::testing::open_backend(dir / "data");
      shows_one_failed_row(backend);
      backend->shutdown();
    }
  }
}

TEST(HistoryOnTheService, TheRunningCrawlsRowFollowsItsCountAndDuration) {
  use_english();
  // Slow pages on one thread: the crawl runs for as long as the test looks.
  app::testing::BackendSite env(60, 60, 300);
  ASSERT_TRUE(env.backend->start_crawl(env.config(1)));
  ASSERT_TRUE(app::testing::eventually([&] {
    const CrawlProgress progress = env.backend->crawl_progress();
    return progress.crawled >= 1 && progress.elapsed_secs >= 2;
  }, 60s, 10ms));
  // The list itself gives the run's time so far, not the 0 stored at its start.
  const std::vector<StoredCrawlRow> listed = env.backend->list_crawls();
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_GE(listed[0].elapsed_secs.value_or(0), 1);
  ScreenRecorder recorder;
  HistoryScreen screen(recorder.context(env.backend));
  screen.resize(1400, 800);
  screen.show();
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && screen.rows().size() == 1; }));
  settle();
  auto* urls = screen.findChild<QLabel*>("h-urls-0");
  auto* duration = screen.findChild<QLabel*>("h-duration-0");
  ASSERT_TRUE(urls && duration);
  const QString first_count = urls->text();
  const QString first_duration = duration->text();
  // No reload is asked for: the row moves on its own while on show.
  EXPECT_TRUE(wait_until([&] { return urls->text() != first_count; }, 60000)) << first_count.toStdString();
  EXPECT_TRUE(wait_until([&] { return duration->text() != first_duration; }, 60000))
      << first_duration.toStdString();
  EXPECT_NE(duration->text(), QStringLiteral("0:00"));
  EXPECT_EQ(screen.rows().size(), 1u);
  env.backend->stop_crawl();
  // Stopped, the row reads as stopped without a reload asked for.
  auto* cell = screen.findChild<QWidget*>("h-status-0");
  ASSERT_NE(cell, nullptr);
  auto* status = cell->findChild<QLabel*>();
  ASSERT_NE(status, nullptr);
  EXPECT_TRUE(wait_until([&] { return status->text().toStdString() == translate("history.state.stopped").str(); }, 30000))
      << status->text().toStdString();
}

TEST(HistoryOnTheService, TheDeleteQuestionNamesTheCrawl) {
  use_english();
  app::testing::BackendSite env(3);
  env.crawl_to_the_end();
  ScreenRecorder recorder;
  HistoryScreen screen(recorder.context(env.backend));
  screen.show();
  ASSERT_TRUE(wait_until([&] { return !screen.loading() && screen.rows().size() == 1; }));
  const StoredCrawlRow row = screen.rows()[0];
  screen.open_delete_dialog(screen.entries()[0]);
  ASSERT_NE(screen.open_dialog(), nullptr);
  auto* text = screen.open_dialog()->findChild<QLabel*>("confirm-description");
  ASSERT_NE(text, nullptr);
  const std::string description = text->text().toStdString();
  EXPECT_EQ(description.find(row.start_url), 0u) << description;
  EXPECT_NE(description.find(row.name), std::string::npos) << description;
  EXPECT_NE(description.find(ui::format_date_time_text(row.created_text)), std::string::npos) << description;
  screen.open_dialog()->reject();
}

}  // namespace
}  // namespace quarnel::app::screens
