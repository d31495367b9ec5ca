/*
 * Checks how findings on a crawl's HTML pages become a health score, a level, per-tab page counts
 * and a stored health record. The fixture writes pages and findings into a test crawl, computes
 * the overview from it and reads the record back from the same crawl file. GoogleTest builds a new
 * fixture for each test, so no crawl is shared. The fixture's overview() passes a small fixed tab
 * list, which keeps its numbers independent of the catalogue; the last two tests use the real
 * catalogue.
 */
#include "export/crawl_overview.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "analysis/finding_catalogue.h"
#include "export/test_export_crawl.h"

namespace quarnel::exporting {
namespace {

using testing::TestExportCrawl;
using ByTab = std::vector<std::pair<std::string, std::uint64_t>>;

// The result's tabs follow the order of this list, which the ByTab comparisons rely on. An id
// missing here, such as h1.missing, is no error to the tests that pass the list.
const std::vector<ErrorTab> kTabs = {
    {"response_codes", {"response_codes.internal_client_error_4xx"}},
    {"page_titles", {"page_titles.missing", "page_titles.duplicate"}},
};

TEST(HealthLevel, Boundaries) {
  EXPECT_EQ(health_level(100), HealthLevel::good);
  EXPECT_EQ(health_level(80), HealthLevel::good);
  EXPECT_EQ(health_level(79), HealthLevel::fair);
  EXPECT_EQ(health_level(50), HealthLevel::fair);
  EXPECT_EQ(health_level(49), HealthLevel::poor);
  EXPECT_EQ(health_level_text(HealthLevel::poor), "poor");
}

class CrawlOverviewTest : public ::testing::Test {
 protected:
  // A failed computation is recorded with EXPECT and gives a default overview, so the test runs
  // on. Cases that expect an error call compute_crawl_overview themselves, as this helper would
  // fail them.
  CrawlOverview overview() {
    auto result = compute_crawl_overview(crawl, kTabs);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().to_string());
    return result.ok() ? *result : CrawlOverview{};
  }
  // nullopt stands for both no record and a failed read; the EXPECT fails the test on the second.
  std::optional<core::HealthRecord> stored() {
    auto h = crawl.file()->health_score();
    EXPECT_TRUE(h.ok());
    return h.ok() ? *h : std::nullopt;
  }
  // Numbers the pages from 0: pages(3) gives /0, /1 and /2, the URLs that the tests attach
  // findings to.
  void pages(int n) {
    for (int i = 0; i < n; ++i) crawl.write(TestExportCrawl::html_page("https://s.test/" + std::to_string(i)));
  }
  TestExportCrawl crawl;
};

// With no HTML page the figure says nothing, so the lists get no score to show.
TEST_F(CrawlOverviewTest, NoHtmlPagesScoresAHundredButStoresNoScore) {
  core::PageRecord image = TestExportCrawl::html_page("https://s.test/a.png");
  image.resource_type = core::ResourceType::image;
  crawl.write(image);
  crawl.finding("page_titles.missing", image.url);  // not an HTML page: counts nowhere
  const CrawlOverview o = overview();
  EXPECT_EQ(o, (CrawlOverview{{}, 0, 0, 100, HealthLevel::good, std::nullopt}));
  EXPECT_FALSE(stored().has_value());
}

TEST_F(CrawlOverviewTest, ScoreLevelsAndPerTabCounts) {
  pages(3);
  core::PageRecord external = TestExportCrawl::html_page("https://other.test/");
  external.is_internal = false;
  crawl.write(external);
  // Page 0 has errors of two tabs: once in all, once per tab.
  crawl.finding("page_titles.missing", "https://s.test/0");
  crawl.finding("response_codes.internal_client_error_4xx", "https://s.test/0");
  // Were the external page counted, two of four pages would have errors and the score would be 50,
  // not 67.
  crawl.finding("page_titles.missing", external.url);
  crawl.finding("h1.missing", "https://s.test/1");  // not an error id: never lowers the score
  const CrawlOverview o = overview();
  EXPECT_EQ(o.html_pages, 3u);
  EXPECT_EQ(o.pages_with_errors, 1u);
  EXPECT_EQ(o.pages_with_errors_by_tab, (ByTab{{"response_codes", 1}, {"page_titles", 1}}));
  EXPECT_EQ(o.score, 67);  // 66.67 rounded
  EXPECT_EQ(o.level, HealthLevel::fair);
  EXPECT_EQ(stored(), (core::HealthRecord{67, 3, 1}));

  crawl.finding("page_titles.duplicate", "https://s.test/1");
  crawl.finding("page_titles.duplicate", "https://s.test/2");
  const CrawlOverview all = overview();
  EXPECT_EQ(all.score, 0);
  EXPECT_EQ(all.level, HealthLevel::poor);
  // Page 0 has the missing title and pages 1 and 2 the duplicates, so page_titles reaches 3. Page
  // 0 is in both tabs, so the tab counts add up to more than the three pages.
  EXPECT_EQ(all.pages_with_errors_by_tab, (ByTab{{"response_codes", 1}, {"page_titles", 3}}));
}

TEST_F(CrawlOverviewTest, HalfOfTwoPagesIsFiftyAndFair) {
  pages(2);
  crawl.finding("page_titles.missing", "https://s.test/1");
  const CrawlOverview o = overview();
  EXPECT_EQ(o.score, 50);
  EXPECT_EQ(o.level, HealthLevel::fair);
}

TEST_F(CrawlOverviewTest, ExcludedUrlsCountNowhere) {
  pages(2);
  crawl.finding("page_titles.missing", "https://s.test/1");
  // Set after the finding was written: exclusion acts when the overview is computed, so new
  // patterns also apply to stored findings.
  crawl.settings_patterns = {"/1$"};
  const CrawlOverview o = overview();
  EXPECT_EQ(o.pages_with_errors, 0u);
  EXPECT_TRUE(o.pages_with_errors_by_tab.empty());
  EXPECT_EQ(o.score, 100);

  crawl.settings_patterns = {"(bad"};
  auto bad = compute_crawl_overview(crawl, kTabs);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message.find("invalid pattern: "), std::string::npos);
}

TEST_F(CrawlOverviewTest, PluginErrorFindingsFormTheirOwnTab) {
  pages(1);
  crawl.plugin_defs = {{"plugin.notice", "p", 1, 0, "a notice", ""},
                       {"plugin.broken", "p", 0, 2, "broken", "fix it"}};
  crawl.finding("plugin.notice", "https://s.test/0");
  EXPECT_TRUE(overview().pages_with_errors_by_tab.empty());  // declared but not carried yet
  crawl.finding("plugin.broken", "https://s.test/0");
  const CrawlOverview o = overview();
  // This tab is not in kTabs; it comes from the plug-in definitions.
  EXPECT_EQ(o.pages_with_errors_by_tab, (ByTab{{"plugins", 1}}));
  EXPECT_EQ(o.score, 0);

  crawl.fail_plugins = true;
  auto failed = compute_crawl_overview(crawl, kTabs);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().to_string(), "storage: plugin store is locked");
}

TEST_F(CrawlOverviewTest, AnUnchangedRecordIsNotWrittenAgain) {
  pages(3);
  crawl.finding("page_titles.missing", "https://s.test/0");
  overview();
  // The stored record already holds the figures: nothing is written.
  auto writer_changes = [&] {
    // SQLite's total counts the rows changed on this connection since it was opened, so equal
    // readings around overview() mean no write there. A failed lock gives -1, but by then the
    // EXPECT has failed the test.
    auto writer = crawl.file()->lock_writer();
    EXPECT_TRUE(writer.ok());
    return writer.ok() ? sqlite3_total_changes64(writer->connection().handle()) : -1;
  };
  const auto changes = writer_changes();
  overview();
  EXPECT_EQ(writer_changes(), changes);

  // Only the score is wrong here, 1 in place of 67, while both page counts match: the score takes
  // part in deciding whether to write.
  ASSERT_TRUE(crawl.file()->set_health_score(core::HealthRecord{1, 3, 1}).ok());
  overview();
  EXPECT_EQ(stored(), (core::HealthRecord{67, 3, 1}));
}

}  // namespace
}  // namespace quarnel::exporting

namespace quarnel::exporting {
namespace {

TEST(CatalogueErrorTabs, ErrorFindingsPerTabInCatalogueOrder) {
  const std::vector<ErrorTab> tabs = catalogue_error_tabs();
  ASSERT_FALSE(tabs.empty());
  std::vector<std::string> keys;
  for (const ErrorTab& tab : tabs) {
    keys.push_back(tab.key);
    EXPECT_FALSE(tab.ids.empty()) << tab.key;
    for (const std::string& id : tab.ids) {
      const analysis::FilterDef* def = analysis::find_filter(id);
      ASSERT_NE(def, nullptr) << id;
      EXPECT_TRUE(def->is_finding && def->kind == analysis::FindingKind::error) << id;
      EXPECT_EQ(core::tab_key(def->tab), tab.key) << id;
    }
  }
  // find gives the end for an absent key, so a missing security tab fails this check too.
  EXPECT_LT(std::find(keys.begin(), keys.end(), "security"), std::find(keys.begin(), keys.end(), "page_titles"));
  const auto titles = std::find_if(tabs.begin(), tabs.end(), [](auto& t) { return t.key == "page_titles"; });
  ASSERT_NE(titles, tabs.end());
  EXPECT_EQ(titles->ids.front(), "page_titles.missing");
}

TEST_F(CrawlOverviewTest, TheCatalogueDecidesWhatIsAnError) {
  pages(4);
  crawl.finding("page_titles.missing", "https://s.test/0");
  crawl.finding("response_codes.client_error_4xx", "https://s.test/1");
  crawl.finding("internal.html", "https://s.test/2");  // a plain filter is no error
  auto o = compute_crawl_overview(crawl);
  ASSERT_TRUE(o.ok()) << o.error().to_string();
  EXPECT_EQ(o->pages_with_errors, 2u);
  // Two of four pages have errors; counting the plain filter as well would give 25.
  EXPECT_EQ(o->score, 50);
  EXPECT_EQ(o->pages_with_errors_by_tab, (ByTab{{"response_codes", 1}, {"page_titles", 1}}));
}

}  // namespace
}  // namespace quarnel::exporting
