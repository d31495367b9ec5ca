/*
 * Drives the builders through the run_ functions of the export operations, over a stored crawl
 * that the fixture writes afresh for each test. The tests look at row counts, file names, file
 * bytes and errors, and put their output below the crawl's own folder.
 */
#include "export/reports/crawl_report_builders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "export/reports/crawl_path.h"
#include "export/reports/test_report_crawl.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;

class CrawlReportBuildersTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_report_crawl(crawl); }
  testing::TestExportCrawl crawl;
  // Declared after crawl because members are initialised in that order and this one calls
  // crawl.file().
  CrawlReportBuilders builders{crawl.file()};
};

TEST_F(CrawlReportBuildersTest, PageFilesReachTheHtmlAndScreenshotsKeptBesideTheRecords) {
  for (auto [kind, name] : {std::pair{core::BulkExportId::screenshots, "shots"},
                            std::pair{core::BulkExportId::rendered_html, "rendered"}}) {
    const fs::path folder = crawl.folder() / name;
    auto result = run_bulk_export(crawl, builders, {kind, ""}, folder, Format::csv);
    ASSERT_TRUE(result.ok()) << result.error().to_string();
    EXPECT_EQ(result->rows, 1u) << name;
  }
  // The name comes from page_file_name, so the test holds whatever file naming is in use.
  std::ifstream shot(crawl.folder() / "shots" / page_file_name("https://r.test/", "png"), std::ios::binary);
  std::stringstream bytes;
  bytes << shot.rdbuf();
  // The hex escape ends at P, which is no hex digit, so four bytes are expected.
  EXPECT_EQ(bytes.str(), "\x89PNG");
}

TEST_F(CrawlReportBuildersTest, ReportsTablesAndSitemapsGoThroughTheOperationBodies) {
  auto report = run_report(crawl, builders, {core::ReportId::crawl_summary, ""}, crawl.folder() / "r", Format::csv);
  ASSERT_TRUE(report.ok());
  EXPECT_EQ(report->files.size(), 6u);
  auto table = run_bulk_export(crawl, builders, {core::BulkExportId::findings, ""}, crawl.folder() / "f.csv", Format::csv);
  ASSERT_TRUE(table.ok());
  EXPECT_EQ(table->rows, 5u);  // the plain filter internal.html is no finding
  auto maps = run_generate_sitemap(crawl, builders, core::SitemapOptions{}, crawl.folder() / "maps");
  ASSERT_TRUE(maps.ok());
  EXPECT_EQ(*maps, std::vector<fs::path>{crawl.folder() / "maps" / "sitemap.xml"});
}

TEST_F(CrawlReportBuildersTest, AReportThatFailsLeavesNoFolder) {
  const fs::path folder = crawl.folder() / "path";
  auto report = run_report(crawl, builders, {core::ReportId::crawl_path, "https://r.test/never-seen"}, folder,
                           Format::csv);
  ASSERT_FALSE(report.ok());
  EXPECT_EQ(report.error().to_string(), "config: " + std::string(kUrlNotInCrawl) + "https://r.test/never-seen");
  EXPECT_FALSE(fs::exists(folder));

  // A plain file now stands where a parent folder is needed, so the folder can't be made and the
  // error is of kind io, not config.
  std::ofstream(crawl.folder() / "file") << "x";
  auto blocked = run_report(crawl, builders, {core::ReportId::crawl_summary, ""}, crawl.folder() / "file" / "sub",
                            Format::csv);
  ASSERT_FALSE(blocked.ok());
  EXPECT_EQ(blocked.error().kind, core::CoreErrorKind::io);
}

}  // namespace
}  // namespace quarnel::exporting
