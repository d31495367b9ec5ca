/*
 * Runs whole export presets against a prepared report crawl and checks which paths come back, in
 * what order and under what names. The workbook test also has independent programs open the
 * result. Each run writes below the crawl's own folder, in a sub-folder the test can choose, so
 * two runs in one test don't mix their files.
 */
#include "export/runner/export_runner.h"

#include <gtest/gtest.h>

#include "export/reports/test_report_crawl.h"
#include "export/test_golden.h"
#include "testing/libreoffice.h"
#include "testing/oracle.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;
using testing::TestExportCrawl;
using testing::names_of;

class ExportRunnerTest : public ::testing::Test {
 protected:
  // The crawl has to be filled before the reader is opened on it.
  void SetUp() override {
    testing::write_report_crawl(crawl);
    reader = testing::reader_of(crawl);
  }
  // Passes the crawl file along with the reader, so that page-file sets can get at stored HTML and
  // screenshots.
  core::Result<std::vector<fs::path>, core::CoreError> run(core::ExportPreset spec, const std::string& sub = "out") {
    return run_export(*reader, spec, crawl.folder() / sub, crawl.file().get());
  }
  TestExportCrawl crawl;
  // Declared after `crawl`, so it is destroyed first, while the crawl it reads still exists.
  std::unique_ptr<store::CrawlReader> reader;
};

TEST_F(ExportRunnerTest, StemsComeFromLabelsAndRepeatsAreNumbered) {
  core::ExportPreset spec;
  // Repeats come in two forms: the same tab three times, and two different bulk exports whose
  // labels give the same stem. Numbering must go by the stem, not by the item's id.
  spec.items = {core::TabExport{core::Tab::page_titles, "page_titles.missing"}, core::TabExport{core::Tab::internal, {}},
                core::TabExport{core::Tab::internal, {}}, core::TabExport{core::Tab::internal, {}},
                core::BulkExport{core::BulkExportId::link_graph, ""}, core::BulkExport{core::BulkExportId::all_outlinks, ""},
                core::Report{core::ReportId::hreflang_every_tag, ""}};
  spec.format = core::Format::json;
  auto files = run(spec);
  ASSERT_TRUE(files.ok()) << files.error().to_string();
  EXPECT_EQ(names_of(*files),
            (std::vector<std::string>{"titles_page_titles_missing.json", "internal.json", "internal_2.json",
                                      "internal_3.json", "link_graph_every_link.json", "link_graph_every_link_2.json",
                                      "hreflang_every_tag.json"}));
}

TEST_F(ExportRunnerTest, PageFileSetsComeFirstAndOnlyFileSetsWriteNoTable) {
  core::ExportPreset spec;
  // The report is requested first, yet its table must come after the screenshots folder in the
  // result. No format is set, and the expected .csv name shows the default.
  spec.items = {core::Report{core::ReportId::orphan_pages, ""}, core::BulkExport{core::BulkExportId::screenshots, ""}};
  auto files = run(spec);
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(names_of(*files), (std::vector<std::string>{"screenshots", "orphan_pages.csv"}));
  // The set's index lies inside its sub-folder and is not among the returned paths; only the
  // folder is.
  EXPECT_TRUE(fs::exists(crawl.folder() / "out" / "screenshots" / "_index.csv"));
  core::ExportPreset only;
  only.items = {core::BulkExport{core::BulkExportId::saved_html, ""}};
  // A separate folder keeps the first run's files away from this one.
  auto sets = run(only, "sets");
  ASSERT_TRUE(sets.ok());
  EXPECT_EQ(names_of(*sets), std::vector<std::string>{"saved_html"});
}

TEST_F(ExportRunnerTest, AWorkbookGathersEveryTableUnderItsSheetName) {
  core::ExportPreset spec;
  // Nothing in this name can serve as a file name, so the workbook must fall back to "export".
  spec.name = "!!!";
  spec.format = core::Format::xlsx;
  spec.items = {core::Report{core::ReportId::hreflang_every_tag, ""}, core::Report{core::ReportId::structured_data, ""},
                core::TabExport{core::Tab::internal, {}}};
  auto files = run(spec);
  ASSERT_TRUE(files.ok());
  ASSERT_EQ(names_of(*files), std::vector<std::string>{"export.xlsx"});
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"openpyxl"}), "python3-openpyxl",
                       quarnel::testing::apt_install("python3-openpyxl"));
  // Prints the sheet names in workbook order, joined by "|"; the final newline comes from print.
  // The structured data report brings three sheets of its own, so three items make five sheets.
  EXPECT_EQ(quarnel::testing::python_oracle_output("import sys, openpyxl\nprint('|'.join(openpyxl.load_workbook(sys.argv[1]).sheetnames))\n",
                                {(*files)[0].string()}),
            "every tag|Summary|Types|Errors|Internal\n");
  QUARNEL_NEEDS_ORACLE(quarnel::testing::libreoffice_available(), "LibreOffice Calc",
                       quarnel::testing::apt_install(quarnel::testing::kLibreOfficePackage));
  // A second reader has to agree on names and order, so the result doesn't rest on how tolerant
  // one library is.
  auto read = quarnel::testing::read_with_libreoffice({(*files)[0]});
  std::vector<std::string> sheets;
  for (const auto& sheet : read[(*files)[0]]) sheets.push_back(sheet.name);
  EXPECT_EQ(sheets, (std::vector<std::string>{"every tag", "Summary", "Types", "Errors", "Internal"}));
}

TEST_F(ExportRunnerTest, ABuildErrorWritesNoTableFile) {
  core::ExportPreset spec;
  // The valid tab comes first on purpose: its table is already built when the second item fails,
  // and still it must not reach the disk.
  spec.items = {core::TabExport{core::Tab::internal, {}}, core::TabExport{core::Tab::logs, "errors"}};
  auto files = run(spec, "failed");
  ASSERT_FALSE(files.ok());
  EXPECT_EQ(files.error().message, "the Bot hits tab has no filter 'errors': export it without a filter");
  // The folder itself exists, since it is created before the first table is built.
  EXPECT_TRUE(fs::is_empty(crawl.folder() / "failed"));
}

}  // namespace
}  // namespace quarnel::exporting
