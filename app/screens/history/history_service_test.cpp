// History on the service backend: two crawls of one site on one day read
// apart in the ID column, not as the same date and an ellipsis.
#include <gtest/gtest.h>

#include <QLabel>
#include <thread>

#include "app/backend/service/service_backend_fixture.h"
#include "app/screens/history/history_screen.h"
#include "app/screens/screen_test_support.h"

namespace quarnel::app::screens {
namespace {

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

}  // namespace
}  // namespace quarnel::app::screens
