// Two crawls of one loopback site compared on the service backend: a changed
// title shows what it was and what it became, findings of server logs that
// only one crawl imported count as neither fixed nor new (and the screen says
// so), and the change text is cut with an ellipsis. A running or stopped
// crawl is marked in the pickers and compared with a note that its figures
// are partial, and what it has not computed is no change.
#include <gtest/gtest.h>

#include <set>

#include <QApplication>
#include <QLabel>
#include <QTest>

#include <map>
#include <mutex>

#include "app/backend/service/service_backend_fixture.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/compare/change_list.h"
#include "app/screens/compare/compare_screen.h"
#include "app/screens/screen_test_support.h"
#include "app/window/root_view.h"
#include "store/sqlite/sqlite.h"

namespace quarnel::app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The crawl's findings, each finding id on each URL: the log findings by
// their count alone (the grid lists no URLs for them).
std::set<std::pair<std::string, std::string>> findings_of(Backend& backend) {
  std::set<std::pair<std::string, std::string>> out;
  for (const IssueRow& issue : backend.list_issues().issues) {
    if (issue.id.starts_with("logs.")) {
      out.emplace(issue.id, std::to_string(issue.count));
      continue;
    }
    for (const core::PageRecord& row : backend.query_urls(GridQuery{issue.id, "", std::nullopt}, 0, 100000).rows) {
      out.emplace(issue.id, row.url);
    }
  }
  return out;
}

TEST(ServiceCompare, ChangedValuesAreShownAndOneSidedLogFindingsAreLeftOut) {
  register_translations();
  set_current_locale("en");
  quarnel::testing::TempDir dir{"quarnel-compare"};
  quarnel::testing::FixtureServer server;
  std::mutex mutex;
  std::string title = "Old title";
  const std::string long_title = "A much longer title for the same page " + std::string(60, 'x');
  server.on("/", [](const auto&) {
    return quarnel::testing::Response::html(
        "<html><head><title>Home of the shop</title></head><body><h1>Home</h1>"
        "<a href=\"/a\">a</a> <a href=\"/b\">b</a></body></html>");
  });
  server.on("/a", [&](const auto&) {
    std::lock_guard lock(mutex);
    return quarnel::testing::Response::html("<html><head><title>" + title + "</title></head><body><h1>A</h1></body></html>");
  });
  server.on("/b", [](const auto&) {
    return quarnel::testing::Response::html("<html><head><title>Page b</title></head><body><h1>B</h1></body></html>");
  });
  auto backend = testing::open_backend(dir / "data");
  core::CrawlConfig config;
  config.start_urls = {server.url("/")};
  config.threads = 2;
  auto crawl = [&] {
    auto id = backend->start_crawl(config);
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(testing::eventually([&] { return backend->crawl_state() == CrawlState::finished; }, 60s, 10ms));
  };

  // The first crawl, with a server log in which Googlebot asked for "/" and
  // for a page the crawl does not have.
  crawl();
  const std::string host = server.base_url().substr(std::string("http://").size());
  std::string lines;
  for (const char* path : {"/", "/gone"}) {
    lines += std::string("66.249.66.1 - - [10/Oct/2024:13:55:36 +0000] \"GET ") + path +
             " HTTP/1.1\" 200 512 \"-\" \"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)\"\n";
  }
  const fs::path log = dir.write("access.log", lines);
  auto imported = backend->import_logs({log.string()}, host, service::LogFormat::automatic,
                                       [](float, std::string_view) {}, [] { return false; });
  ASSERT_TRUE(imported) << imported.error();
  const auto before = findings_of(*backend);
  ASSERT_TRUE(std::any_of(before.begin(), before.end(), [](const auto& f) { return f.first.starts_with("logs."); }))
      << "the log import gave no log findings to leave out";

  // The second, after the title of /a changed; no logs.
  {
    std::lock_guard lock(mutex);
    title = long_title;
  }
  crawl();
  const auto after = findings_of(*backend);

  std::vector<StoredCrawlRow> rows = backend->list_crawls();
  ASSERT_EQ(rows.size(), 2u);
  auto compared = backend->compare_crawls(rows[0].path_text, rows[1].path_text);
  ASSERT_TRUE(compared) << compared.error();

  // Fixed and new count the findings both crawls can have.
  std::uint64_t fixed = 0, fresh = 0;
  for (const auto& finding : before) fixed += !finding.first.starts_with("logs.") && !after.contains(finding);
  for (const auto& finding : after) fresh += !finding.first.starts_with("logs.") && !before.contains(finding);
  EXPECT_EQ(compared->issues_fixed, fixed);
  EXPECT_EQ(compared->issues_new, fresh);
  EXPECT_TRUE(compared->imported_findings_left_out);

  const auto changed = std::find_if(compared->rows.begin(), compared->rows.end(),
                                    [&](const ComparisonRow& r) { return r.url == server.url("/a"); });
  ASSERT_NE(changed, compared->rows.end());
  const auto value = std::find_if(changed->values.begin(), changed->values.end(),
                                  [](const ComparisonValue& v) { return v.kind == "title_changed"; });
  ASSERT_NE(value, changed->values.end());
  EXPECT_EQ(value->before, "Old title");
  EXPECT_EQ(value->after, long_title);

  // On the screen: the values in the Change column, cut with "…", whole in
  // the tooltip, and the note about the log findings.
  {
    QWidget frame;
    frame.resize(1480, 920);
    auto* root = new QuarnelApp(backend, &frame);
    root->resize(1480, 920);
    frame.show();
    ASSERT_TRUE(backend->set_pending_open(rows[1].path_text, rows[0].path_text));
    root->switch_screen(Screen::Compare);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          auto* note = frame.findChild<QLabel*>(QStringLiteral("cmp-imports-note"));
          return note != nullptr && note->isVisible();
        },
        30000));
    const std::size_t index = static_cast<std::size_t>(changed - compared->rows.begin());
    auto* what = frame.findChild<QLabel*>(QStringLiteral("cmp-what-%1").arg(index));
    ASSERT_NE(what, nullptr);
    EXPECT_TRUE(what->text().endsWith(QChar(0x2026))) << what->text().toStdString();
    EXPECT_TRUE(what->text().startsWith(QStringLiteral("Title changed: Old title \u2192 A much"))) << what->text().toStdString();
    EXPECT_LE(what->fontMetrics().horizontalAdvance(what->text()), what->width());
    EXPECT_TRUE(what->toolTip().contains(QString::fromStdString(long_title))) << what->toolTip().toStdString();
  }
  backend->shutdown();
}

// A comparison whose findings cannot be read says why, instead of showing
// no new and no fixed findings.
TEST(ServiceCompare, FindingsThatCannotBeReadFailTheComparisonWithTheReason) {
  testing::BackendSite env(6);
  // Two crawls in the same second get names of their own.
  env.crawl_to_the_end(2);
  env.crawl_to_the_end(2);
  const std::vector<StoredCrawlRow> rows = env.backend->list_crawls();
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_TRUE(env.backend->compare_crawls(rows[0].path_text, rows[1].path_text));
  {
    auto db = store::sqlite::Connection::open(rows[0].path_text, store::sqlite::OpenMode::read_write, 5000);
    ASSERT_TRUE(db.ok());
    ASSERT_TRUE((*db)->exec("ALTER TABLE issues RENAME TO issues_elsewhere").ok());
  }
  auto compared = env.backend->compare_crawls(rows[0].path_text, rows[1].path_text);
  ASSERT_FALSE(compared) << "compared with " << compared->issues_new << " new findings";
  EXPECT_NE(compared.error().find("issues"), std::string::npos) << compared.error();
}

TEST(ServiceCompare, AnUnfinishedCrawlIsMarkedAndWhatItHasNotComputedIsNoChange) {
  register_translations();
  set_current_locale("en");
  // A finished crawl of the whole site, then a slow one on one thread that
  // has reached a few of its pages.
  testing::BackendSite env(40, 40, 250);
  env.crawl_to_the_end(4);
  ASSERT_TRUE(env.backend->start_crawl(env.config(1)));
  ASSERT_TRUE(testing::eventually([&] { return env.backend->crawl_progress().crawled >= 4; }, 60s, 10ms));

  screens::ScreenRecorder recorder;
  screens::CompareScreen screen(recorder.context(env.backend));
  screen.resize(1400, 800);
  screen.show();
  // Running, then stopped: each is marked and compared as partial.
  const struct {
    const char* name;
    const char* state;
  } cases[] = {{"running", "history.state.running"}, {"stopped", "history.state.stopped"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (std::string_view(c.name) == "stopped") {
      env.backend->stop_crawl();
      ASSERT_TRUE(testing::eventually([&] { return env.backend->crawl_stopped(); }, 30s, 10ms));
    }
    screen.reload();
    ASSERT_TRUE(screens::wait_until([&] {
      return screen.crawls().size() == 2 && screen.crawls()[0].state != CrawlState::finished;
    }));
    ASSERT_TRUE(screens::wait_until([&] {
      const auto labels = screens::crawl_picker_labels(screen.crawls());
      return labels[0].ends_with("  \u00b7  " + translate(c.state).str());
    }));
    EXPECT_EQ(screens::crawl_picker_labels(screen.crawls())[1].find(translate("history.state.finished").str()),
              std::string::npos);
    ASSERT_EQ(screen.baseline(), std::optional<std::size_t>(1));
    ASSERT_EQ(screen.current(), std::optional<std::size_t>(0));
    screen.start_compare();
    ASSERT_TRUE(screens::wait_until([&] { return !screen.comparing() && screen.result().has_value(); }, 60000))
        << (recorder.texts().empty() ? std::string() : recorder.texts().back());
    const CrawlComparison& result = *screen.result();
    EXPECT_TRUE(result.current_unfinished);
    EXPECT_FALSE(result.baseline_unfinished);
    // The pages it has not reached are not removed; links and findings come with its analysis.
    EXPECT_GT(result.baseline_urls, result.current_urls);
    EXPECT_EQ(result.removed_urls, 0u);
    EXPECT_EQ(result.issues_fixed, 0u);
    EXPECT_EQ(result.issues_new, 0u);
    for (const ComparisonRow& row : result.rows) {
      EXPECT_NE(row.change, "Removed") << row.url;
      EXPECT_EQ(row.change.find("inlinks_changed"), std::string::npos) << row.url << " " << row.change;
      EXPECT_EQ(row.change.find("outlinks_changed"), std::string::npos) << row.url << " " << row.change;
    }
    EXPECT_EQ(result.total_changes, result.rows.size());
    screens::settle();
    auto* note = screen.findChild<QLabel*>(QStringLiteral("cmp-partial-note"));
    ASSERT_NE(note, nullptr);
    EXPECT_TRUE(note->isVisible());
    EXPECT_EQ(note->text().toStdString(), translate("compare.partial.current").str());
    // The removed count is not known, so not a 0.
    const auto strip = screens::compare_strip(result, 0);
    EXPECT_FALSE(strip[3].value.has_value());
    EXPECT_EQ(screens::compare_strip(result, 1).size(), 3u);
  }
}

}  // namespace
}  // namespace quarnel::app
