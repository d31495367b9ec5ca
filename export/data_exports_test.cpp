/*
 * Runs the export functions against a small real crawl file with fake builders in place of the
 * content writers. The fakes record their arguments and return fixed or reader-derived values, so
 * a test can tell which reader, folder and options reached them. Because the fakes create nothing
 * on disk, any folder or table file found afterwards was made by the export functions. The crawl
 * has one excluded and one ordinary finding, which makes the two kinds of reader give different
 * counts.
 */
#include "export/data_exports.h"

#include <gtest/gtest.h>

#include <fstream>

#include "export/test_export_crawl.h"
#include "store/cards.h"
#include "store/crawl_file_access.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;
using testing::TestExportCrawl;

// Builders that record what they were asked and answer from the reader.
class FakeBuilders : public ReportBuilders {
 public:
  // Gives one row per finding the reader shows, so the row count reveals whether exclusions were
  // applied: 1 through the export reader, 2 through the crawl file's own.
  core::Result<Table, core::CoreError> build_bulk_table(store::CrawlReader& reader,
                                                        const core::BulkExport& kind) override {
    asked = kind;
    auto findings = reader.all_findings();
    std::vector<Row> rows;
    for (const auto& f : *findings) rows.push_back({Cell::Text(f.url)});
    return Table{{"URL"}, std::make_unique<MemoryRows>(std::move(rows))};
  }
  // The fixed 7 lets a test see that the builder's count comes back as the result's rows.
  core::Result<std::uint64_t, core::CoreError> write_index_csv(store::CrawlReader&, core::BulkExportId kind,
                                                               const fs::path& folder) override {
    asked = core::BulkExport{kind, ""};
    folder_seen = folder;
    return std::uint64_t{7};
  }
  // Only names the files. The first takes its extension from the format, which shows that the
  // format was passed on, and the check on csv_bom pins the default write options.
  core::Result<std::vector<fs::path>, core::CoreError> write_report(store::CrawlReader&, const core::Report&,
                                                                    Format format, const fs::path& folder,
                                                                    const WriteOptions& options) override {
    EXPECT_FALSE(options.csv_bom);
    folder_seen = folder;
    return std::vector<fs::path>{folder / ("a." + std::string(format_extension(format))), folder / "b.csv"};
  }
  // Keeps the number of findings seen, as the returned path could not show which reader was used.
  core::Result<std::vector<fs::path>, core::CoreError> write_sitemaps(store::CrawlReader& reader,
                                                                      const core::SitemapOptions&,
                                                                      const fs::path& folder) override {
    sitemap_findings = reader.all_findings()->size();
    return std::vector<fs::path>{folder / "sitemap.xml"};
  }
  core::BulkExport asked;
  fs::path folder_seen;
  std::size_t sitemap_findings = 0;
};

class DataExportsTest : public ::testing::Test {
 protected:
  // Two HTML pages with one error finding each; the pattern excludes the second page's URL.
  void SetUp() override {
    crawl.write(TestExportCrawl::html_page("https://s.test/a"));
    crawl.write(TestExportCrawl::html_page("https://s.test/private/b"));
    crawl.finding("page_titles.missing", "https://s.test/a");
    crawl.finding("page_titles.missing", "https://s.test/private/b");
    crawl.settings_patterns = {"/private/"};
  }
  TestExportCrawl crawl;
  FakeBuilders builders;
  quarnel::testing::TempDir dir{"quarnel-data-exports"};
};

TEST_F(DataExportsTest, TableKindsWriteOneFileThroughTheExportReader) {
  // The folder "new" does not exist yet, so the export has to create it before writing the table.
  const fs::path path = dir / "new" / "graph.xlsx";
  auto result = run_bulk_export(crawl, builders, {core::BulkExportId::inlinks_of, "https://s.test/a"}, path,
                                Format::xlsx);
  ASSERT_TRUE(result.ok()) << result.error().to_string();
  EXPECT_EQ(*result, (ExportResult{{path}, 1}));  // the excluded URL's finding is left out
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(builders.asked, (core::BulkExport{core::BulkExportId::inlinks_of, "https://s.test/a"}));
}

TEST_F(DataExportsTest, PageFileKindsMakeTheirFolder) {
  const fs::path folder = dir / "shots";
  auto result = run_bulk_export(crawl, builders, {core::BulkExportId::screenshots, ""}, folder, Format::json);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, (ExportResult{{folder}, 7}));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(builders.folder_seen, folder);
}

TEST_F(DataExportsTest, ReportsKeepTheHealthRecordCurrent) {
  const fs::path folder = dir / "reports";
  fs::create_directories(folder);  // an existing folder is no error
  auto result = run_report(crawl, builders, {core::ReportId::crawl_summary, ""}, folder, Format::csv);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, (ExportResult{{folder / "a.csv", folder / "b.csv"}, 0}));
  auto health = crawl.file()->health_score();
  ASSERT_TRUE(health.ok() && health->has_value());
  // The excluded URL loses its finding but still counts as a page: one of two pages has an error,
  // which gives 50. No test step computes the overview itself, so the record comes from
  // run_report.
  EXPECT_EQ(**health, (core::HealthRecord{50, 2, 1}));
}

TEST_F(DataExportsTest, SitemapsReadTheCrawlFileItself) {
  auto files = run_generate_sitemap(crawl, builders, core::SitemapOptions{}, dir / "maps");
  ASSERT_TRUE(files.ok());
  EXPECT_EQ(*files, std::vector<fs::path>{dir / "maps" / "sitemap.xml"});
  // Both findings are seen, the excluded one included.
  EXPECT_EQ(builders.sitemap_findings, 2u);
  EXPECT_TRUE(fs::is_directory(dir / "maps"));
}

TEST_F(DataExportsTest, FolderFailuresAreIoErrors) {
  // The temporary stream closes at the end of the statement, leaving a regular file where the next
  // call needs a parent folder.
  std::ofstream(dir / "file") << "x";
  auto result = run_generate_sitemap(crawl, builders, core::SitemapOptions{}, dir / "file" / "sub");
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().kind, core::CoreErrorKind::io);
}

// Keeps the options before looking at stop, so a cancelled run records them too. The four figures
// of the summary differ, so swapped fields would show.
class FakeCards : public CardExporter {
 public:
  core::Result<CardsExportSummary, core::CoreError> export_cards(store::CrawlReader&,
                                                                 const core::CardsExportOptions& options,
                                                                 const fs::path&, const std::atomic<bool>& stop) override {
    seen = options;
    if (stop.load()) return core::fail(core::CoreError::other(std::string(kCardsCancelled)));
    return CardsExportSummary{3, 5, 2, 1};
  }
  core::CardsExportOptions seen;
};

TEST_F(DataExportsTest, CardExportCompletesAndRemembersItsOptions) {
  FakeCards cards;
  std::atomic<bool> stop{false};
  store::CrawlFileAccess access(crawl.file());
  // Unwraps the read result and leaves the optional value. Each call reads the store again, so a
  // check sees what the latest export left.
  auto meta = [&](const char* name) { return *store::card_meta(access, name); };
  crawl.config.content_include_selectors = {"main"};
  crawl.config.content_exclude_selectors = {"nav", "footer"};

  core::CardsExportOptions options;
  options.llms = true;
  auto first = run_card_export(crawl, cards, options, dir / "one", stop);
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(*first, (CardsExportSummary{3, 5, 2, 1}));
  EXPECT_EQ(cards.seen.content_include, std::vector<std::string>{"main"});
  EXPECT_EQ(cards.seen.content_exclude, (std::vector<std::string>{"nav", "footer"}));
  EXPECT_EQ(meta("last_export"), (dir / "one").string());
  // Compared with what the exporter received, not with the local options, whose selector lists are
  // still empty.
  EXPECT_EQ(meta("export_options"), core::write_cards_export_options_json(cards.seen));
  // Looks at the text itself, since the comparison above would also hold if the JSON writer left
  // the selectors out.
  EXPECT_NE(meta("export_options")->find("\"content_include\":[\"main\"]"), std::string::npos);

  // The include list is still empty here because the first run filled only its own copy; "main"
  // therefore comes from the configuration again.
  options.content_exclude = {".ads"};
  ASSERT_TRUE(run_card_export(crawl, cards, options, dir / "two", stop).ok());
  EXPECT_EQ(cards.seen.content_include, std::vector<std::string>{"main"});
  EXPECT_EQ(cards.seen.content_exclude, std::vector<std::string>{".ads"});
  EXPECT_EQ(meta("last_export"), (dir / "two").string());

  stop = true;
  auto cancelled = run_card_export(crawl, cards, options, dir / "three", stop);
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error().to_string(), "cancelled");
  // The folder of the cancelled run was not stored; the value is still that of the second run.
  EXPECT_EQ(meta("last_export"), (dir / "two").string());

  stop = false;
  // The byte 0xFF never occurs in UTF-8, so it is stored as EF BF BD, the replacement character
  // U+FFFD. The folder need not exist, as the fake writes nothing.
  ASSERT_TRUE(run_card_export(crawl, cards, options, fs::path("/tmp/bad\xff" "name"), stop).ok());
  EXPECT_EQ(meta("last_export"), "/tmp/bad\xEF\xBF\xBDname");

  // Comes last because the error stays set on the crawl and would fail later exports as well.
  crawl.config_error = core::CoreError::config("stored config does not read");
  auto unreadable = run_card_export(crawl, cards, options, dir / "four", stop);
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().to_string(), "config: stored config does not read");
}

}  // namespace
}  // namespace quarnel::exporting
