/*
 * Checks the writer from end to end on a small crawl, then the shared table helpers on plain
 * values. The fixture writes the crawl anew for each of its tests and opens a reader on the same
 * file, and each test writes to its own folder inside the crawl's. Workbooks are read back with
 * Python's openpyxl, so their content is judged by a second implementation.
 */
#include "export/reports/report_writer.h"

#include <gtest/gtest.h>

#include "export/reports/test_report_crawl.h"
#include "export/test_golden.h"
#include "testing/oracle.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;
using testing::TestExportCrawl;
using testing::names_of;

class ReportWriterTest : public ::testing::Test {
 protected:
  // The crawl has to be complete before the reader is made, as the tests only read from it.
  void SetUp() override {
    testing::write_report_crawl(crawl);
    reader = testing::reader_of(crawl);
  }
  TestExportCrawl crawl;
  // Declared after `crawl` so that it is destroyed first, while the crawl it reads still exists.
  std::unique_ptr<store::CrawlReader> reader;
};

TEST_F(ReportWriterTest, NamesFilesAfterTheReportAndItsTables) {
  const fs::path out = crawl.folder() / "out";
  auto summary = write_report(*reader, {core::ReportId::crawl_summary, ""}, Format::csv, out);
  ASSERT_TRUE(summary.ok());
  EXPECT_EQ(names_of(*summary),
            (std::vector<std::string>{"crawl_summary_summary.csv", "crawl_summary_http_status.csv",
                                      "crawl_summary_content_types.csv", "crawl_summary_indexability.csv",
                                      "crawl_summary_crawl_depth.csv", "crawl_summary_findings.csv"}));
  // Each of these reports yields one table, so the file name has no table suffix. The names follow
  // the label, not the enumerator: `redirect_canonical_paths` becomes
  // "redirect_then_canonical_paths".
  const std::pair<core::Report, Format> singles[] = {
      {{core::ReportId::mixed_content, ""}, Format::json},
      {{core::ReportId::redirect_canonical_paths, ""}, Format::csv},
      {{core::ReportId::crawl_path, "https://r.test/missing"}, Format::ndjson},
  };
  std::vector<std::string> single_names;
  for (const auto& [report, format] : singles) {
    auto files = write_report(*reader, report, format, out);
    ASSERT_TRUE(files.ok());
    for (auto& n : names_of(*files)) single_names.push_back(n);
  }
  EXPECT_EQ(single_names, (std::vector<std::string>{"mixed_content.json", "redirect_then_canonical_paths.csv",
                                                    "how_this_url_was_found.ndjson"}));
}

// The address is not among the pages of the crawl, so the key lookup in `build_report` fails
// before the folder would be created.
TEST_F(ReportWriterTest, AFailedBuildWritesNothingNotEvenTheFolder) {
  const fs::path out = crawl.folder() / "never";
  auto files = write_report(*reader, {core::ReportId::crawl_path, "https://r.test/nowhere/"}, Format::csv, out);
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error().message, "URL not in crawl: https://r.test/nowhere/");
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(ReportWriterTest, OneWorkbookHoldsEveryTableAsASheet) {
  const fs::path out = crawl.folder() / "xlsx";
  auto files = write_report(*reader, {core::ReportId::crawl_summary, ""}, Format::xlsx, out);
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(names_of(*files), std::vector<std::string>{"crawl_summary.xlsx"});
  // Goes into the folder that the first call made, so an existing folder has to be accepted too.
  auto hreflang = write_report(*reader, {core::ReportId::hreflang_every_tag, ""}, Format::xlsx, out);
  ASSERT_TRUE(hreflang.ok());

  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"openpyxl"}), "python3-openpyxl",
                       quarnel::testing::apt_install("python3-openpyxl"));
  // Prints two lines per workbook: the sheet names joined by "|", then the first two cells of rows
  // 1 and 2 of the first sheet with its freeze position.
  const std::string sheets = quarnel::testing::python_oracle_output(
      "import sys, openpyxl\n"
      "for p in sys.argv[1:]:\n"
      "  wb = openpyxl.load_workbook(p)\n"
      "  print('|'.join(wb.sheetnames))\n"
      "  ws = wb.worksheets[0]\n"
      "  print(ws['A1'].value, ws['B1'].value, ws['A2'].value, ws['B2'].value, ws.freeze_panes)\n",
      {(*files)[0].string(), (*hreflang)[0].string()});
  // The 9 counts every page record of the test crawl, the external one included. A2 as the freeze
  // position keeps the header row in view.
  EXPECT_EQ(sheets,
            "Summary|HTTP status|Content Types|Indexability|Crawl depth|Findings\n"
            "Metric Value URLs discovered 9 A2\n"
            "Hreflang\n"
            "URL Hreflang https://r.test/ en A2\n");
}

TEST(ReportTable, ShareTableRoundsToTwoDecimalsAndLeavesNoShareOfNothing) {
  // 1 * 10000 / 3 rounds to 3333 and 2 * 10000 / 3 to 6667, hence 33.33 and 66.67.
  RowTable shares = share_table({"Key"}, {{Row{Cell::Text("a")}, 1}, {Row{Cell::Text("b")}, 2}}, 3);
  EXPECT_EQ(shares.columns, (std::vector<std::string>{"Key", "URLs", "Share (%)"}));
  EXPECT_EQ(testing::texts_of(shares), (testing::TextRows{{"a", "1", "33.33"}, {"b", "2", "66.67"}}));
  // With a total of 0 there is nothing to divide by; index 2 is the share, after the key and the
  // count.
  RowTable none = share_table({"Key"}, {{Row{Cell::Text("a")}, 0}}, 0);
  EXPECT_TRUE(none.rows[0][2].is_empty());
}

TEST(ReportTable, StatusClassesAndTexts) {
  // The values sit at the edges of the ranges: 42 and 99 lie below 100 and still count as "5xx",
  // just as 600 and 999 do, while 0 alone means no response.
  const std::pair<std::uint16_t, const char*> classes[] = {{0, "No Response"}, {42, "5xx"}, {99, "5xx"},
                                                           {100, "1xx"},       {204, "2xx"}, {399, "3xx"},
                                                           {451, "4xx"},       {600, "5xx"}, {999, "5xx"}};
  for (const auto& [code, cls] : classes) EXPECT_EQ(status_class(code), cls) << code;
  EXPECT_EQ(status_text(0), "No Response");
  EXPECT_EQ(status_text(301), "Moved Permanently");
  EXPECT_TRUE(status_text_cell(299).is_empty());
}

}  // namespace
}  // namespace quarnel::exporting
