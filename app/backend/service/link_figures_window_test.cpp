// The URL grid's link figures on the service backend while a crawl runs,
// once it is stopped and once its analysis has run: a cell shows the
// figure the detail shows, or no value while the crawl's analysis is still
// to give it, never a 0 for a page that has links.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "app/window/root_window_fixture.h"
#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_screen.h"
#include "app/screens/crawl/crawl_screen_view.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "app/window/root_view.h"
#include "store/test_support.h"

namespace quarnel::app {
namespace {

using namespace std::chrono_literals;

constexpr std::uint8_t kInlinks = 23;
constexpr std::uint8_t kOutlinks = 25;
constexpr std::uint8_t kLinkScore = 27;
const QString kNoValue = QStringLiteral("\u2013");

using testing::Window;

// The grid's text of `column` in the row of `url`; none while that row or
// column is not on show.
std::optional<QString> cell(const screens::PagesDelegate& grid, const std::string& url, std::uint8_t column) {
  const auto& columns = grid.columns();
  const auto at = std::find(columns.begin(), columns.end(), column);
  if (at == columns.end()) return std::nullopt;
  for (int row = 0; row < grid.rowCount(); ++row) {
    const auto record = grid.row(static_cast<std::uint64_t>(row));
    if (!record || record->url != url) continue;
    return grid.data(grid.index(row, static_cast<int>(at - columns.begin())), Qt::DisplayRole).toString();
  }
  return std::nullopt;
}

QString column_tooltip(const screens::PagesDelegate& grid, std::uint8_t column) {
  const auto& columns = grid.columns();
  const auto at = std::find(columns.begin(), columns.end(), column);
  return grid.headerData(static_cast<int>(at - columns.begin()), Qt::Horizontal, Qt::ToolTipRole).toString();
}

TEST(ServiceLinkFigures, TheGridShowsTheLiveFigureOrNoValueNeverAFalseZero) {
  register_translations();
  set_current_locale("en");
  // Slow pages on one thread: the crawl runs while the grid is looked at.
  testing::BackendSite env(40, 40, 250);
  Window window(env.backend);
  const std::string home = env.server.url("/");
  ASSERT_TRUE(env.backend->start_crawl(env.config(1)));
  screens::CrawlScreen& screen = window.screen();
  const screens::PagesDelegate& grid = *screen.pages_table();
  ASSERT_TRUE(QTest::qWaitFor([&] { return screen.crawl_state == CrawlState::running; }, 20000));

  // What the grid says of the home page against the detail's live figures;
  // `inlinks_known`: the crawl's analysis has run.
  auto check_home = [&](bool inlinks_known) {
    std::optional<UrlDetailPanel> detail;
    ASSERT_TRUE(QTest::qWaitFor([&] {
      detail = env.backend->url_detail_panel(home);
      return detail && detail->outlinks_total > 0 && cell(grid, home, kOutlinks).has_value();
    }, 30000));
    EXPECT_EQ(*cell(grid, home, kOutlinks), ui::qtext(ui::format_count(detail->outlinks_total)));
    const QString inlinks = *cell(grid, home, kInlinks);
    const QString rank = *cell(grid, home, kLinkScore);
    const QString pending = ui::qtext(translate("crawl.col.figure_after_analysis").str());
    if (!inlinks_known) {
      EXPECT_EQ(inlinks, kNoValue);
      EXPECT_EQ(rank, kNoValue);
      EXPECT_TRUE(column_tooltip(grid, kInlinks).contains(pending)) << column_tooltip(grid, kInlinks).toStdString();
      EXPECT_FALSE(column_tooltip(grid, kOutlinks).contains(pending));
    } else {
      EXPECT_NE(inlinks, kNoValue);
      EXPECT_NE(inlinks, QStringLiteral("0"));
      EXPECT_NE(rank, kNoValue);
      EXPECT_FALSE(column_tooltip(grid, kInlinks).contains(pending));
    }
  };

  {
    SCOPED_TRACE("running");
    // Other pages link the home page by now: the detail counts them live.
    ASSERT_TRUE(QTest::qWaitFor([&] {
      const auto detail = env.backend->url_detail_panel(home);
      return detail && detail->inlinks_total > 1;
    }, 60000));
    check_home(false);
  }
  {
    SCOPED_TRACE("stopped");
    env.backend->stop_crawl();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.crawl_stopped; }, 30000));
    check_home(false);
  }
  {
    SCOPED_TRACE("analysed");
    for (const auto& slow : env.site.slow) env.server.remove(slow.path);
    env.backend->unpause_crawl();
    ASSERT_TRUE(QTest::qWaitFor([&] { return screen.crawl_state == CrawlState::finished && !screen.crawl_stopped; },
                                120000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return cell(grid, home, kInlinks) != kNoValue; }, 30000));
    check_home(true);
  }
}

// The grid asks the crawl file whether the analysis has run, as the exports
// do, not the crawl's state: a crawl stopped after its last page has nothing
// left to resume and reads as finished, yet its analysis never ran.
TEST(ServiceLinkFigures, TheGridFollowsTheCrawlFileNotTheShownState) {
  testing::BackendSite env(6);
  env.crawl_to_the_end();
  ASSERT_EQ(env.backend->crawl_state(), CrawlState::finished);
  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(env.data_dir())) {
    if (entry.path().extension() == ".quarnel") files.push_back(entry.path());
  }
  ASSERT_EQ(files.size(), 1u);
  GridQuery all;
  all.filter = "internal.all";
  const struct {
    const char* analysis;
    LinkFigures figures;
  } cases[] = {{"done", LinkFigures::all}, {"pending", LinkFigures::stored}, {"done", LinkFigures::all}};
  for (const auto& c : cases) {
    {
      auto db = store::testing::raw_open(files[0]);
      auto set = db->prepare("UPDATE meta SET value=?1 WHERE key='analysis'");
      ASSERT_TRUE(set.ok() && (*set)->bind(1, std::string_view(c.analysis)).ok() && (*set)->run().ok());
    }
    const GridPage page = env.backend->query_urls(all, 0, 10);
    ASSERT_FALSE(page.rows.empty());
    EXPECT_EQ(page.link_figures, c.figures) << c.analysis;
  }
}

}  // namespace
}  // namespace quarnel::app
