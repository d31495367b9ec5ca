// Every report and every bulk export of a small crawl, written as CSV and
// compared with its golden file (QUARNEL_UPDATE_GOLDEN=1 rewrites them), and
// written as workbooks that LibreOffice opens.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "core/json/json.h"
#include "export/bulk/bulk_exports.h"
#include "export/export_reader.h"
#include "export/reports/report_writer.h"
#include "export/reports/test_report_crawl.h"
#include "export/table_writer.h"
#include "export/test_golden.h"
#include "testing/libreoffice.h"
#include "testing/oracle.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;
using testing::TestExportCrawl;

using testing::slurp;

// The call is qualified because this wrapper has the same name as the helper. Reports, bulk tables
// and page files share one golden folder, so the bulk and page file tests put their own prefix
// before the name.
void expect_golden(const std::string& name, const std::string& actual) {
  testing::expect_golden(testing::kGoldenDir / "reports", name, actual);
}

// Gives each test its own filled crawl with a reader on it. If an assertion in SetUp fails,
// googletest does not run the test body, so the tests can use `reader` without checking it.
class GoldenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_report_crawl(crawl);
    // The definition has to be in place before the reader is opened from `crawl`. The spaces
    // around its label let the golden files show how padded text is written.
    crawl.plugin_defs = {PluginFindingDef{"plugin.custom", "p", 0, 2, "  Custom check  ", "Fix it"}};
    auto opened = open_export_reader(crawl);
    ASSERT_TRUE(opened.ok());
    reader = std::move(*opened);
  }
  TestExportCrawl crawl;
  std::unique_ptr<store::CrawlReader> reader;
};

TEST_F(GoldenTest, EveryReportMatchesItsGoldenFiles) {
  const fs::path out = crawl.folder() / "reports";
  // Report ids are made from the index, so their values must run from 0 without gaps. A report
  // added to the enum is picked up here without further changes and then needs golden files.
  for (std::size_t i = 0; i < core::json::JsonEnum<core::ReportId>::names.size(); ++i) {
    core::Report report{static_cast<core::ReportId>(i), ""};
    if (report.id == core::ReportId::crawl_path) report.url = "https://r.test/missing";
    auto files = write_report(*reader, report, Format::csv, out);
    ASSERT_TRUE(files.ok()) << core::report_key(report.id) << ": " << files.error().to_string();
    // As CSV a report can give several files, and each is compared under its own file name.
    for (const fs::path& file : *files) expect_golden(file.filename().string(), slurp(file));
  }
}

TEST_F(GoldenTest, EveryBulkTableMatchesItsGoldenFile) {
  for (std::size_t i = 0; i < core::json::JsonEnum<core::BulkExportId>::names.size(); ++i) {
    core::BulkExport kind{static_cast<core::BulkExportId>(i), ""};
    const std::string key(core::bulk_export_key(kind.id));
    if (core::needs_url(kind.id)) kind.url = kind.id == core::BulkExportId::inlinks_of ? "https://r.test/" : "https://r.test/de/";
    auto table = build_bulk_table(*reader, kind);
    // From index 18 on, an export must refuse to build a table. The workbook test stops at the
    // same number, so an id that moves this border means changing both places.
    if (i >= 18) {
      ASSERT_FALSE(table.ok()) << key;
      continue;
    }
    ASSERT_TRUE(table.ok()) << key << ": " << table.error().to_string();
    const fs::path path = crawl.folder() / "bulk" / (key + ".csv");
    ASSERT_TRUE(write_table(path, Format::csv, *table).ok()) << key;
    expect_golden("bulk_" + key + ".csv", slurp(path));
  }
}

// One LibreOffice run opens the workbook of every report and bulk table: a
// sheet per table in table order, each with the header and as many records
// as the table's own CSV.
TEST_F(GoldenTest, LibreOfficeOpensEveryReportAndBulkTableWorkbook) {
  std::vector<fs::path> books;
  std::map<fs::path, std::vector<fs::path>> csv_of;
  const fs::path xlsx = crawl.folder() / "xlsx";
  const fs::path csv = crawl.folder() / "csv";
  for (std::size_t i = 0; i < core::json::JsonEnum<core::ReportId>::names.size(); ++i) {
    core::Report report{static_cast<core::ReportId>(i), ""};
    if (report.id == core::ReportId::crawl_path) report.url = "https://r.test/logo.png";
    auto book = write_report(*reader, report, Format::xlsx, xlsx);
    // The same report is written again as CSV to serve as the expected content of the workbook:
    // one file for each sheet, in the same order.
    auto tables = write_report(*reader, report, Format::csv, csv);
    ASSERT_TRUE(book.ok() && tables.ok()) << core::report_key(report.id);
    ASSERT_EQ(book->size(), 1u);
    books.push_back(book->front());
    csv_of[book->front()] = *tables;
  }
  for (std::size_t i = 0; i < 18; ++i) {
    core::BulkExport kind{static_cast<core::BulkExportId>(i), ""};
    const std::string key(core::bulk_export_key(kind.id));
    if (core::needs_url(kind.id)) kind.url = "https://r.test/";
    for (Format format : {Format::xlsx, Format::csv}) {
      auto table = build_bulk_table(*reader, kind);
      ASSERT_TRUE(table.ok()) << key;
      const fs::path path = crawl.folder() / "bulk" / (key + "." + std::string(format_extension(format)));
      ASSERT_TRUE(write_table(path, format, *table).ok()) << key;
      if (format == Format::xlsx) books.push_back(path);
    }
    // Only the workbook is added to `books` in the loop above, so the last entry belongs to this
    // export whichever format is written last.
    csv_of[books.back()] = {crawl.folder() / "bulk" / (key + ".csv")};
  }
  // Standing after all the writing, this check leaves the assertions above in force on a machine
  // without LibreOffice.
  QUARNEL_NEEDS_ORACLE(quarnel::testing::libreoffice_available(), "LibreOffice Calc",
                       quarnel::testing::apt_install(quarnel::testing::kLibreOfficePackage));
  auto read = quarnel::testing::read_with_libreoffice(books);
  for (const fs::path& book : books) {
    SCOPED_TRACE(book.filename().string());
    const auto& sheets = read[book];
    // The sheet index is also used to pick the CSV file, so the counts must agree before the loop
    // starts.
    ASSERT_EQ(sheets.size(), csv_of[book].size());
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const auto ours = quarnel::testing::csv_records(slurp(csv_of[book][i]));
      const auto theirs = quarnel::testing::csv_records(sheets[i].csv);
      // front() below must not be called on an empty list, so a sheet without even a header ends
      // the test here.
      ASSERT_FALSE(theirs.empty()) << sheets[i].name;
      EXPECT_EQ(theirs.size(), ours.size()) << sheets[i].name;
      EXPECT_EQ(theirs.front(), ours.front()) << sheets[i].name;
    }
  }
}

TEST_F(GoldenTest, EveryPageFileSetWritesItsFilesAndIndex) {
  for (core::BulkExportId id : {core::BulkExportId::saved_html, core::BulkExportId::rendered_html,
                                core::BulkExportId::extracted_text, core::BulkExportId::markdown_copy,
                                core::BulkExportId::screenshots}) {
    const std::string key(core::bulk_export_key(id));
    const fs::path folder = crawl.folder() / "files" / key;
    auto written = export_page_files(*reader, id, folder, crawl.file().get());
    ASSERT_TRUE(written.ok()) << key << ": " << written.error().to_string();
    // The listing opens with the index. The loop below gives only the name of that file, so its
    // content does not appear twice.
    std::string listing = slurp(folder / "_index.csv");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // A directory iterator promises no order, and the golden file needs a stable one.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
      listing += "== " + name + "\n";
      if (name != "_index.csv") listing += slurp(folder / name) + "\n";
    }
    expect_golden("files_" + key + ".txt", listing);
    // Each kind must account for all nine candidates of this crawl, so an item that is neither
    // written nor counted as skipped shows up here.
    EXPECT_EQ(written->written + written->skipped, 9u) << key;
  }
}

}  // namespace
}  // namespace quarnel::exporting
