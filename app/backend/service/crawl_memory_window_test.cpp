// What the desktop keeps of a finished crawl on the service backend, in the
// window that showed it: the page cache of the crawl file's writer is let
// go once the run has ended, the grid keeps its bounded window of rows, and
// the window hands the allocator's free pages back once its last reads of
// the ended crawl are in.
#include <gtest/gtest.h>

#include <QTest>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/window/root_window_fixture.h"

namespace quarnel::app {
namespace {

using namespace std::chrono_literals;

TEST(CrawlMemory, AFinishedCrawlKeepsWhatShowingItNeeds) {
  register_translations();
  set_current_locale("en");
  // Enough pages that the writer's cache holds megabytes by the run's end.
  testing::BackendSite env(1500);
  testing::Window window(env.backend);
  ASSERT_TRUE(env.backend->start_crawl(env.config(8)));
  screens::CrawlScreen& screen = window.screen();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.crawl_state == CrawlState::finished; }, 120000));

  // The writer's page cache goes with the run's last steps, a moment after
  // the state reads finished.
  constexpr std::uint64_t kMiB = 1 << 20;
  ASSERT_TRUE(QTest::qWaitFor([&] { return env.backend->loaded_crawl_writer_cache_bytes() < kMiB; }, 30000))
      << env.backend->loaded_crawl_writer_cache_bytes() / kMiB << " MiB still cached";
  // Reading the finished crawl again warms only what it reads.
  QTest::qWait(300);
  EXPECT_LT(env.backend->loaded_crawl_writer_cache_bytes(), kMiB);

  const screens::PagesDelegate& grid = *screen.pages_table();
  EXPECT_GT(grid.total_rows(), 1000u);
  EXPECT_LE(grid.cache().size(), screens::kCacheLimit);
  // The window's own reads of the ended crawl are followed by one release of
  // the allocator's free pages, and only one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return window.root->memory_releases() == 1; }, 30000));
  QTest::qWait(1200);
  EXPECT_EQ(window.root->memory_releases(), 1u);
}

}  // namespace
}  // namespace quarnel::app
