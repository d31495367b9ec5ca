/*
 * These tests drive a whole DemoBackend through its public calls and judge only what comes back or
 * what lands on disk. Each test builds its own backend, so no state passes from one test to the
 * next. The clock handed to the backend decides how its simulated work runs: the instant clock
 * lets downloads and schedule runs finish, the stepped clock holds runs still, and the shutdown
 * test takes the default clock so that a download is still running when it looks. Files go into a
 * temporary folder per test. Work that ends in the background is awaited by polling.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <thread>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/demo/demo_site.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "crawler/delimited_text.h"
#include "testing/temp_dir.h"

namespace quarnel::app::demo {
namespace {

// Binary mode keeps the bytes as the export wrote them. A file that can't be opened reads as empty
// text, so a missing export shows up as a wrong line count.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts line ends, so a last line without one isn't counted: "a\nb" gives 1.
std::size_t lines_of(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Every screen's first question has an answer with something in it: the
// demo is there to be shown.
TEST(DemoOperations, EveryScreenFindsItsTableFilled) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  const std::string home(kShopHome);
  EXPECT_FALSE(backend.list_issues().issues.empty());
  EXPECT_TRUE(backend.crawl_overview());
  // This is an ASSERT because the next line dereferences the answer; a plain EXPECT would carry on
  // into an empty optional.
  ASSERT_TRUE(backend.get_url_details(home));
  EXPECT_EQ(backend.get_url_details(home)->url, home);
  EXPECT_FALSE(backend.get_outlinks(home).empty());
  EXPECT_FALSE(backend.get_inlinks(demo_page_url(demo_page(1))).empty());
  EXPECT_TRUE(backend.page_html(home, false));
  EXPECT_FALSE(backend.ngrams(home, 2).empty());
  EXPECT_TRUE(backend.url_detail_panel(home));
  EXPECT_FALSE(backend.directory_tree().empty());
  EXPECT_FALSE(backend.response_time_histogram().empty());
  EXPECT_FALSE(backend.link_graph(100).nodes.empty());
  EXPECT_FALSE(backend.directory_graph(100).nodes.empty());
  EXPECT_GT(backend.broken_links_count().all, 0u);
  EXPECT_FALSE(backend.broken_links({}, 0, 50).rows.empty());
  EXPECT_GT(backend.link_opportunities_count(), 0u);
  EXPECT_FALSE(backend.list_schedules().empty());
  EXPECT_FALSE(backend.list_plugins().empty());
  EXPECT_FALSE(backend.list_imported_sources().empty());
  EXPECT_TRUE(backend.imported_rows({}));
  EXPECT_FALSE(backend.list_bots().empty());
  EXPECT_TRUE(backend.log_import_summary());
  EXPECT_TRUE(backend.bot_hit_rows({}));
  ASSERT_TRUE(backend.list_scenarios());
  EXPECT_EQ(backend.list_scenarios()->size(), 2u);
  EXPECT_TRUE(backend.list_test_runs());
  ASSERT_TRUE(backend.build_cards());
  ASSERT_TRUE(backend.list_cards({}));
  EXPECT_FALSE(backend.list_cards({})->rows.empty());
  EXPECT_TRUE(backend.compare_crawls("c-2026-11-06-1", "c-2026-10-02-1"));
  // A crawl compared with itself has no answer, unlike the two different crawls above.
  EXPECT_FALSE(backend.compare_crawls("c-2026-11-06-1", "c-2026-11-06-1"));
  EXPECT_FALSE(backend.bulk_export({}, "/nowhere/x.csv"));
  EXPECT_FALSE(backend.export_ai_fix_bundle("/nowhere/x.zip"));
  EXPECT_FALSE(backend.save_profile("p", {}));
  EXPECT_TRUE(backend.data_dir().starts_with("~/Library/Application Support/Quarnel"));
  // Unknown URLs answer nothing rather than something made up.
  EXPECT_FALSE(backend.get_url_details("https://elsewhere.test/"));
  EXPECT_FALSE(backend.ai_fix_prompt("https://elsewhere.test/"));
  EXPECT_TRUE(backend.ai_fix_prompt(home));
}

TEST(DemoOperations, TabExportWritesTheGridRows) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  testing::TempDir dir("quarnel-demo-export");
  const auto csv = dir.path() / "titles.csv";
  const auto count = backend.export_tab("page_titles.missing", csv.string());
  ASSERT_TRUE(count) << count.error();
  // The export and the grid must agree on the same filter, so a change to either one's row
  // selection shows up here.
  EXPECT_EQ(*count, backend.count_urls({"page_titles.missing", "", std::nullopt}));
  EXPECT_GT(*count, 0u);
  // The one extra line is the header: 40 exported rows make 41 lines.
  EXPECT_EQ(lines_of(read_text(csv)), *count + 1);

  const auto logs = dir.path() / "logs.csv";
  // A tab without rows still exports successfully, with 0 rows and a file that holds just the
  // header line.
  ASSERT_EQ(backend.export_tab("logs.all", logs.string()).value(), 0u);
  const std::string header = read_text(logs);
  EXPECT_EQ(lines_of(header), 1u);
  EXPECT_EQ(header.find(','), std::string::npos);  // the address column alone

  EXPECT_EQ(backend.export_tab("no.such.filter", (dir.path() / "x.csv").string()).error(), "Unknown filter");
}

// The export of a stopped crawl leaves the figures its analysis would give
// empty, as its grid shows no value for them; a finished crawl's has them.
TEST(DemoOperations, TabExportLeavesTheFiguresStillToComeEmpty) {
  DemoBackend backend(std::make_shared<SteppedDemoClock>());  // no run moves on its own
  testing::TempDir dir("quarnel-demo-figures");
  const std::vector<StoredCrawlRow> crawls = backend.list_crawls();
  // Both states go through the same export, so the difference in the filled columns can come only
  // from the crawl that is open.
  for (CrawlState state : {CrawlState::paused, CrawlState::finished}) {
    const auto crawl = std::find_if(crawls.begin(), crawls.end(), [&](const StoredCrawlRow& r) { return r.state == state; });
    ASSERT_NE(crawl, crawls.end());
    SCOPED_TRACE(crawl->name);
    ASSERT_TRUE(backend.open_crawl(crawl->path_text));
    const auto csv = dir.path() / "links.csv";
    ASSERT_TRUE(backend.export_tab("links.all", csv.string()));
    std::vector<std::vector<std::string>> rows;
    crawler::for_each_delimited_record_field(read_text(csv), ',', [&](std::string_view field, bool first) {
      // `first` is true on the first field of each record, so a row exists before any field is
      // added to it.
      if (first) rows.emplace_back();
      rows.back().emplace_back(field);
    });
    // Without at least one data row every column would count as unfilled, and the checks on the
    // paused crawl would pass with nothing tested.
    ASSERT_GT(rows.size(), 1u);
    std::map<std::string, std::size_t> filled;
    for (std::size_t row = 1; row < rows.size(); ++row) {
      // Adds 1 for each cell with text, under its header's name. A header that isn't in the file
      // reads as 0 below, which the paused crawl would accept; the finished crawl's pass is what
      // catches a renamed column.
      for (std::size_t column = 0; column < rows[row].size(); ++column) filled[rows[0][column]] += !rows[row][column].empty();
    }
    const bool analysed = state == CrawlState::finished;
    EXPECT_EQ(filled["Inlinks"] > 0, analysed);
    EXPECT_EQ(filled["Unique Inlinks"] > 0, analysed);
    EXPECT_EQ(filled["Internal Rank"] > 0, analysed);
    EXPECT_GT(filled["Outlinks"], 0u) << "counted as the pages were stored";
    EXPECT_GT(filled["External Outlinks"], 0u) << "counted as the pages were stored, as the service does";
  }
}

TEST(DemoOperations, UrlListsAreReadFromTheFileThePersonChose) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  testing::TempDir dir("quarnel-demo-list");
  const auto sitemap = dir.path() / "sitemap.xml";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the backend reads it.
  std::ofstream(sitemap) << "<urlset><url><loc>https://a.test/1</loc></url><url><loc>https://a.test/2</loc></url>"
                            "</urlset>\n";
  EXPECT_EQ(backend.load_url_list(sitemap.string()).value(),
            (std::vector<std::string>{"https://a.test/1", "https://a.test/2"}));
  const auto bad = dir.path() / "bad.txt";
  // The byte 0xFF occurs nowhere in valid UTF-8, so the load must fail and name the line it stands
  // on.
  std::ofstream(bad) << "https://a.test/\xff\n";
  EXPECT_EQ(backend.load_url_list(bad.string()).error(),
            "parse: " + bad.string() + ": line 1 is not valid UTF-8: save the list as UTF-8 text and load it again");
  EXPECT_FALSE(backend.load_url_list((dir.path() / "missing.txt").string()));
}

// Waits, in real time but without sleeping, until `ready` holds; the
// simulated activities take no real time on the instant clock.
bool eventually(const std::function<bool()>& ready) {
  // The condition is tested before the deadline, so one that already holds returns at once. One
  // that never holds gives false after thirty seconds, and the test fails rather than hangs.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!ready()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(DemoOperations, DownloadsJobsAndScheduleRunsRunToTheirEnd) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  backend.install_chromium();
  EXPECT_TRUE(eventually([&] { return std::holds_alternative<browser_status::Ready>(backend.chromium_status()); }));

  MirrorOptions options = MirrorOptions::defaults();
  EXPECT_FALSE(backend.start_mirror(options));  // no address
  options.urls = {"https://www.northwind-outdoor.example/"};
  const auto job = backend.start_mirror(options);
  ASSERT_TRUE(job) << job.error();
  EXPECT_TRUE(eventually([&] {
    const auto jobs = backend.list_mirrors();
    return !jobs.empty() && jobs.front().id == *job && jobs.front().state == 2;
  }));
  backend.clear_finished_mirrors();
  EXPECT_TRUE(backend.list_mirrors().empty());

  const auto schedules = backend.list_schedules();
  ASSERT_FALSE(schedules.empty());
  // The answer here is the complaint, if there is one: an unknown id gets a text, and a started
  // run gives nullopt.
  EXPECT_TRUE(backend.run_schedule_now("no-such-schedule"));
  EXPECT_EQ(backend.run_schedule_now(schedules.front().id), std::nullopt);
  std::vector<Notice> notices;
  EXPECT_TRUE(eventually([&] {
    // take_notices hands over what has gathered and keeps none of it, so each poll has to store
    // what it gets. The last check, that a further call is empty, rests on the same rule.
    for (Notice& n : backend.take_notices()) notices.push_back(std::move(n));
    return !notices.empty();
  }));
  EXPECT_TRUE(backend.take_notices().empty());
}

// The program's end cuts a running download short and says so, as the
// service's end does: a window closing after it has nothing left to ask about.
TEST(DemoOperations, ShutdownInterruptsARunningDownload) {
  // The row's error is compared with a translated text at the end, so the translations and the
  // locale are set before the backend writes it.
  register_translations();
  set_current_locale("en");
  DemoBackend backend;
  MirrorOptions options = MirrorOptions::defaults();
  options.urls = {"https://www.northwind-outdoor.example/"};
  ASSERT_TRUE(backend.start_mirror(options));
  // The job must still be running here, or shutdown would have nothing to interrupt. Across the
  // shutdown its state goes from 1 to 3, where the finished job in the test above reached 2.
  ASSERT_EQ(backend.list_mirrors().front().state, 1);
  backend.shutdown();
  const MirrorJobRow row = backend.list_mirrors().front();
  EXPECT_EQ(row.state, 3);
  EXPECT_TRUE(row.resumable);
  EXPECT_EQ(row.error, translate("download.job.interrupted").str());
}

}  // namespace
}  // namespace quarnel::app::demo
