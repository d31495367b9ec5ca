/*
 * Exports tabs of a small test crawl into a temporary folder and compares the files with golden
 * copies and with what Python, xmllint and LibreOffice read from them. The TabExportTest cases go
 * through run_tab_export, while the TabTables cases write their own pages and build the table in
 * memory, so a wrong cell shows there without a file format in between. The remaining cases call
 * the column lists, the quick filter names, the grid's store query and the header lookups
 * directly. The row counts of the fixture cases rest on what write_small_crawl stores (five
 * internal URLs), so a change to that crawl moves both the counts and the golden files.
 */
#include "export/tab_export.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "core/json/json.h"
#include "core/records/page_cut.h"
#include "analysis/site/forwarding_io.h"
#include "export/grid_query.h"
#include "export/reports/test_tables.h"
#include "export/tab_table.h"
#include "export/test_export_crawl.h"
#include "export/test_golden.h"
#include "store/crawl_file_io.h"
#include "testing/libreoffice.h"
#include "testing/oracle.h"

namespace quarnel::exporting {
namespace {

namespace fs = std::filesystem;
using testing::TestExportCrawl;

using testing::slurp;

void expect_golden(const std::string& name, const std::string& actual) {
  testing::expect_golden(testing::kGoldenDir, name, actual);
}

// GoogleTest makes a new fixture object for each TEST_F, so every test starts with its own freshly
// written crawl and its own folder. Names such as a.csv can therefore repeat between tests, and a
// test may change the crawl's settings without touching the next one.
class TabExportTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::write_small_crawl(crawl); }
  // A failed export is recorded with its error text and gives an empty result. ASSERT_TRUE can't
  // be used here because it returns without a value; the caller goes on, but the test has already
  // failed, even where it expects 0 rows.
  ExportResult export_tab(const fs::path& path, core::Tab tab, Format format,
                          std::optional<std::string> filter = std::nullopt, bool bom = false) {
    auto result = run_tab_export(crawl, path, filter, tab, format, bom);
    EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error().to_string());
    return result.ok() ? *result : ExportResult{};
  }
  TestExportCrawl crawl;
  quarnel::testing::TempDir dir{"quarnel-tab-export"};
};

TEST_F(TabExportTest, InternalTabGoldenFilesPerFormat) {
  for (Format format : {Format::csv, Format::json, Format::ndjson, Format::xml}) {
    const fs::path path = dir / ("internal." + std::string(format_extension(format)));
    const ExportResult result = export_tab(path, core::Tab::internal, format);
    // Compares the whole result and not just the row count: `left_out` must be empty and
    // `analysis_pending` false as well.
    EXPECT_EQ(result, (ExportResult{{path}, 5}));
    expect_golden(path.filename().string(), slurp(path));
  }
  // The outside readers take every file: unique JSON keys, well-formed XML.
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"csv", "json"}), "python3",
                       quarnel::testing::apt_install("python3"));
  // Python's json module keeps the last of repeated keys without complaint, so the `unique` hook
  // asserts on them instead. The script also checks that the JSON array equals the NDJSON lines
  // and that all three files hold five records. The title that begins with "=" has an apostrophe
  // before it in the CSV, where a spreadsheet could take it for a formula, and stands unchanged in
  // the JSON.
  EXPECT_EQ(quarnel::testing::python_oracle_output(
                "import csv, json, sys\n"
                "def unique(pairs):\n"
                "    keys = [k for k, _ in pairs]\n"
                "    assert len(keys) == len(set(keys)), keys\n"
                "    return dict(pairs)\n"
                "rows = list(csv.DictReader(open(sys.argv[1], newline='', encoding='utf-8')))\n"
                "doc = json.load(open(sys.argv[2], encoding='utf-8'), object_pairs_hook=unique)\n"
                "lines = [json.loads(l, object_pairs_hook=unique) for l in open(sys.argv[3], encoding='utf-8')]\n"
                "assert doc == lines and len(doc) == len(rows) == 5\n"
                "print(rows[1]['Title'], doc[1]['Title'], doc[0]['Response Time (s)'], doc[0]['In Sitemap'])\n",
                {(dir / "internal.csv").string(), (dir / "internal.json").string(),
                 (dir / "internal.ndjson").string()}),
            "'=HYPERLINK(\"http://evil.test\") =HYPERLINK(\"http://evil.test\") 0.12 True\n");
  QUARNEL_NEEDS_ORACLE(quarnel::testing::program_available("xmllint"), "xmllint",
                       quarnel::testing::apt_install("libxml2-utils"));
  quarnel::testing::oracle_output({"xmllint", "--noout", (dir / "internal.xml").string()});

  const fs::path hreflang = dir / "hreflang.csv";
  // The hreflang tab has no case of its own in in_tab, so it takes internal URLs that are HTML or
  // have page data: four of the crawl's five.
  EXPECT_EQ(export_tab(hreflang, core::Tab::hreflang, Format::csv).rows, 4u);
  expect_golden("hreflang.csv", slurp(hreflang));
}

TEST_F(TabExportTest, XlsxGoldenAsOpenpyxlReadsIt) {
  const fs::path path = dir / "internal.xlsx";
  EXPECT_EQ(export_tab(path, core::Tab::internal, Format::xlsx).rows, 5u);
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"openpyxl"}), "python3-openpyxl",
                       quarnel::testing::apt_install("python3-openpyxl"));
  // The golden file holds what openpyxl reads, not the bytes of the workbook: the sheet names, the
  // frozen pane, the filter range and the cell values. A change in how the workbook is packed
  // leaves it alone as long as these stay the same.
  expect_golden("internal.xlsx.txt",
                quarnel::testing::python_oracle_output("import openpyxl, sys\n"
                                    "book = openpyxl.load_workbook(sys.argv[1])\n"
                                    "print(book.sheetnames)\n"
                                    "ws = book.active\n"
                                    "print(ws.freeze_panes, ws.auto_filter.ref)\n"
                                    "for row in ws.iter_rows(values_only=True): print(list(row))\n",
                                    {path.string()}));
}

// One LibreOffice run opens the workbook of every tab: one sheet with the
// tab's header and as many records as its CSV.
TEST_F(TabExportTest, LibreOfficeOpensEveryTabWorkbook) {
  std::vector<fs::path> books;
  // Walks the tabs by index, which needs the values of core::Tab to run from 0 in the order of
  // `names`. A tab added to both is covered here without a change to the test.
  for (std::size_t i = 0; i < core::json::JsonEnum<core::Tab>::names.size(); ++i) {
    const auto tab = static_cast<core::Tab>(i);
    const std::string key(core::json::JsonEnum<core::Tab>::names[i]);
    export_tab(dir / (key + ".csv"), tab, Format::csv);
    export_tab(dir / (key + ".xlsx"), tab, Format::xlsx);
    books.push_back(dir / (key + ".xlsx"));
  }
  QUARNEL_NEEDS_ORACLE(quarnel::testing::libreoffice_available(), "LibreOffice Calc",
                       quarnel::testing::apt_install(quarnel::testing::kLibreOfficePackage));
  // All the workbooks go in together because starting LibreOffice is slow; the result is looked up
  // by the same paths that were passed in.
  auto read = quarnel::testing::read_with_libreoffice(books);
  for (const fs::path& book : books) {
    SCOPED_TRACE(book.filename().string());
    ASSERT_EQ(read[book].size(), 1u);
    EXPECT_EQ(read[book][0].name, "Export");
    // replace_extension changes the path it is called on, so it works on a copy: `book` is still
    // the key into `read`.
    fs::path csv = book;
    const auto ours = quarnel::testing::csv_records(slurp(csv.replace_extension(".csv")));
    const auto theirs = quarnel::testing::csv_records(read[book][0].csv);
    // Must stop the test here, since front() on an empty list is undefined.
    ASSERT_FALSE(theirs.empty());
    // The number of records and the header are compared, not the data cells, which a spreadsheet
    // may show in its own number format.
    EXPECT_EQ(theirs.size(), ours.size());
    EXPECT_EQ(theirs.front(), ours.front());
  }
}

TEST_F(TabExportTest, FiltersSelectTheirRows) {
  // No stored finding has the id "internal.html", so the part after the last dot, "html", is used
  // as a quick filter: four of the five internal URLs are HTML.
  EXPECT_EQ(export_tab(dir / "a.csv", core::Tab::internal, Format::csv, "internal.html").rows, 4u);
  // Blanks around the filter and its letter case don't matter for "all", which selects the same
  // five rows as no filter.
  EXPECT_EQ(export_tab(dir / "b.csv", core::Tab::internal, Format::csv, "  ALL ").rows, 5u);
  EXPECT_EQ(export_tab(dir / "c.csv", core::Tab::response_codes, Format::csv, "response_codes.client_error_4xx").rows,
            1u);
  // A finding id lists every URL carrying it, whatever the tab holds.
  EXPECT_EQ(export_tab(dir / "d.csv", core::Tab::external, Format::csv, "h1.missing").rows, 1u);
  // A finding id without stored findings falls back to its last segment.
  EXPECT_EQ(export_tab(dir / "e.csv", core::Tab::internal, Format::csv, "page_titles.missing").rows, 0u);
  // The first line break is also the last character of the file, so there is one line and it is
  // the header.
  EXPECT_EQ(slurp(dir / "e.csv").find('\n'), slurp(dir / "e.csv").size() - 1);  // the header alone
  // "x_1xx" is no known quick filter. An unknown filter must give an empty table and not fall back
  // to the whole tab.
  EXPECT_EQ(export_tab(dir / "f.csv", core::Tab::internal, Format::csv, "response_codes.x_1xx").rows, 0u);
  // A name without a dot or slash is used whole as the quick filter.
  EXPECT_EQ(export_tab(dir / "g.csv", core::Tab::internal, Format::csv, "in_sitemap").rows, 1u);
  EXPECT_EQ(export_tab(dir / "h.csv", core::Tab::images, Format::csv).rows, 1u);
  EXPECT_EQ(export_tab(dir / "i.csv", core::Tab::external, Format::csv).rows, 1u);
}

TEST_F(TabExportTest, ExcludedUrlsLeaveFindingFilters) {
  // The pattern matches the URL that carries h1.missing, the one row this filter gives in the test
  // above. With that finding gone the id falls back to "missing", which is no quick filter, so no
  // row is left.
  crawl.settings_patterns = {"/missing$"};
  EXPECT_EQ(export_tab(dir / "a.csv", core::Tab::internal, Format::csv, "h1.missing").rows, 0u);
  // The unclosed parenthesis makes the pattern invalid. The export fails even though no filter is
  // asked for, and it fails before the output file is created.
  crawl.config.issue_exclude_url_patterns = {"(bad"};
  auto bad = run_tab_export(crawl, dir / "b.csv", std::nullopt, core::Tab::internal, Format::csv);
  ASSERT_FALSE(bad.ok());
  EXPECT_NE(bad.error().message.find("invalid pattern: "), std::string::npos);
  EXPECT_FALSE(fs::exists(dir / "b.csv"));
}

TEST_F(TabExportTest, PathsFoldersAndRepeats) {
  // Neither x nor y exists yet, so the export has to create both folders.
  const fs::path deep = dir / "x" / "y" / "out.csv";
  EXPECT_EQ(export_tab(deep, core::Tab::internal, Format::csv), (ExportResult{{deep}, 5}));
  const std::string first = slurp(deep);
  // A second export to the same path replaces the file instead of adding to it, and the same crawl
  // gives the same bytes.
  EXPECT_EQ(export_tab(deep, core::Tab::internal, Format::csv).rows, 5u);
  EXPECT_EQ(slurp(deep), first);
  EXPECT_FALSE(first.starts_with("\xEF\xBB\xBF"));
  // With the mark asked for, the file starts with the three bytes EF BB BF and the header follows
  // at once. Without it, as checked above, the file has none.
  export_tab(deep, core::Tab::internal, Format::csv, std::nullopt, true);
  EXPECT_TRUE(slurp(deep).starts_with("\xEF\xBB\xBFURL,"));

  // A bare file name lands in the working folder.
  const fs::path cwd = fs::current_path();
  // The working folder belongs to the whole process, so it is put back before the test goes on.
  // The check in between is an EXPECT, which doesn't leave the function, so a mismatch still
  // reaches the line that restores it.
  fs::current_path(dir.path());
  EXPECT_EQ(export_tab("bare.json", core::Tab::amp, Format::json).files, std::vector<fs::path>{"bare.json"});
  fs::current_path(cwd);
  EXPECT_TRUE(fs::exists(dir / "bare.json"));

  // run_tab_export opens the reader before it creates folders. A crawl that can't be read
  // therefore leaves nothing behind, not even the empty folder z.
  crawl.fail_plugins = true;
  auto failed = run_tab_export(crawl, dir / "z" / "out.csv", std::nullopt, core::Tab::internal, Format::csv);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().to_string(), "storage: plugin store is locked");
  EXPECT_FALSE(fs::exists(dir / "z"));
}

TEST_F(TabExportTest, BotHitsTabTakesNoFilter) {
  // The logs tab accepts "all" and "logs.all", trimmed and in any letter case, as meaning no
  // filter. This crawl gives the tab no rows, so the file is the header line alone.
  auto ok = run_tab_export(crawl, dir / "logs.csv", " LOGS.ALL ", core::Tab::logs, Format::csv);
  ASSERT_TRUE(ok.ok());
  EXPECT_EQ(slurp(dir / "logs.csv"),
            "URL,In crawl,Status,Indexability,Hits,Googlebot,Other search bots,AI bots,Last hit,Errors\n");
  // Any other filter is an error here and not an empty table, unlike an unknown filter on the
  // other tabs.
  auto refused = run_tab_export(crawl, dir / "logs2.csv", "errors", core::Tab::logs, Format::csv);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error().to_string(),
            "config: the Bot hits tab has no filter 'errors': export it without a filter");
}

// As the crawler stores a crawl: the records without their links, which
// are rows of the link table. The columns that show a page's rel="next",
// rel="prev" and mobile-alternate targets and its insecure resources read
// them there, through the crawl file's reader with and without its blobs
// and through a reader that only lists every link; a record that keeps its
// links still shows its own.
TEST(TabTables, LinkColumnsReadTheLinkTable) {
  using core::LinkKind;
  using testing::link;
  TestExportCrawl crawl;
  for (const char* url : {"https://s.test/list", "https://s.test/list/2", "http://s.test/plain"}) {
    crawl.write(TestExportCrawl::html_page(url));
  }
  core::PageRecord kept = TestExportCrawl::html_page("https://s.test/kept");
  kept.data->links = {link("https://s.test/kept", "https://s.test/kept/2", LinkKind::next),
                      link("https://s.test/kept", "http://cdn.test/k.png", LinkKind::image)};
  crawl.write(kept);
  testing::write_links(crawl, {link("https://s.test/list", "https://s.test/list/2"),
                               link("https://s.test/list", "https://s.test/list/2", LinkKind::next),
                               link("https://s.test/list", "https://s.test/list/9", LinkKind::next),
                               link("https://s.test/list", "https://m.s.test/list", LinkKind::mobile_alt),
                               link("https://s.test/list", "http://cdn.test/a.png", LinkKind::image),
                               link("https://s.test/list", "http://cdn.test/a.css", LinkKind::css),
                               link("https://s.test/list", "https://cdn.test/a.js", LinkKind::js),
                               link("https://s.test/list", "http://video.test/v", LinkKind::iframe),
                               link("https://s.test/list", "http://other.test/", LinkKind::hyperlink),
                               link("https://s.test/list/2", "https://s.test/list", LinkKind::prev),
                               link("https://s.test/list/2", "http://cdn.test/a.png", LinkKind::hyperlink),
                               link("http://s.test/plain", "http://cdn.test/a.png", LinkKind::image)});
  // URL, rel="next", rel="prev", mobile alternate, insecure resources.
  const testing::TextRows expected = {
      {"https://s.test/list", "https://s.test/list/2", "", "https://m.s.test/list", "3"},
      {"https://s.test/list/2", "", "https://s.test/list", "", "0"},
      {"http://s.test/plain", "", "", "", ""},
      {"https://s.test/kept", "https://s.test/kept/2", "", "", "1"},
  };
  store::CrawlFileIo io(crawl.file());
  store::testing::ForwardingIo every_link(io);
  // `pages` decides which overload of map_page_rows build_tab_table uses: with the crawl file the
  // rows come from the file, with null they come through the reader.
  const struct {
    const char* name;
    store::CrawlReader* reader;
    store::CrawlFile* pages;
  } readers[] = {{"file", &io, crawl.file().get()}, {"reader", &io, nullptr}, {"all links", &every_link, nullptr}};
  for (const auto& r : readers) {
    testing::TextRows shown(expected.size());
    // The order of these pairs is the order of the columns in `expected`. Each pass builds one tab
    // and adds one cell to every row of `shown`; the first pass also adds the URL, which is column
    // 0 in all of these tabs.
    for (const auto& [tab, label] : {std::pair{core::Tab::internal, "rel=\"next\""},
                                     std::pair{core::Tab::internal, "rel=\"prev\""},
                                     std::pair{core::Tab::mobile, "Mobile Alternate"},
                                     std::pair{core::Tab::security, "Insecure Resources"}}) {
      auto table = build_tab_table(*r.reader, tab, std::nullopt, r.pages);
      ASSERT_TRUE(table.ok()) << r.name;
      // The column is found by its label, so columns added before it don't break the test. A label
      // that isn't found gives the header's size, which the next check stops before it is used as
      // an index.
      const auto column = std::find(table->header.begin(), table->header.end(), label) - table->header.begin();
      ASSERT_LT(static_cast<std::size_t>(column), table->header.size()) << label;
      const testing::TextRows rows = testing::texts_of(*table);
      ASSERT_EQ(rows.size(), expected.size()) << r.name;
      for (std::size_t i = 0; i < rows.size(); ++i) {
        if (shown[i].empty()) shown[i].push_back(rows[i][0]);
        shown[i].push_back(rows[i][column]);
      }
    }
    EXPECT_EQ(shown, expected) << r.name;
  }
}

// A page cut at the size limit shows a short title, word count or none: every
// tab that shows such figures says that it was cut, with the cut's words,
// so no empty cell passes for the page's own.
TEST(TabTables, EveryTabOfAPagesTextFiguresSaysWhetherItWasCut) {
  TestExportCrawl crawl;
  core::PageRecord whole = TestExportCrawl::html_page("https://s.test/whole");
  whole.data->titles = {"Whole"};
  core::PageRecord cut = TestExportCrawl::html_page("https://s.test/cut");
  // The cell is expected to repeat this error's message word for word, so 9000 and 4096 come back
  // in the text checked below.
  cut.fetch.error = core::FetchError{core::FetchErrorKind::too_large, core::body_announced_message(9000, 4096)};
  cut.data->size_cut_at = 4096;
  crawl.write(whole);
  crawl.write(cut);
  crawl.flush();
  store::CrawlFileIo io(crawl.file());
  // This list is kept by hand and matches the tabs whose columns end with page_cut. A tab that
  // gains the column has to be added here to be checked.
  for (const core::Tab tab :
       {core::Tab::internal, core::Tab::page_titles, core::Tab::meta_description, core::Tab::h1, core::Tab::h2,
        core::Tab::content, core::Tab::structured_data, core::Tab::geo, core::Tab::validation, core::Tab::mobile,
        core::Tab::canonicals, core::Tab::social, core::Tab::meta_keywords, core::Tab::directives, core::Tab::links,
        core::Tab::hreflang, core::Tab::security, core::Tab::javascript, core::Tab::amp,
        core::Tab::accessibility}) {
    SCOPED_TRACE(std::string(core::tab_key(tab)));
    auto table = build_tab_table(io, tab, std::nullopt, crawl.file().get());
    ASSERT_TRUE(table.ok());
    const auto column = std::find(table->header.begin(), table->header.end(), "Cut at Size Limit") - table->header.begin();
    ASSERT_LT(static_cast<std::size_t>(column), table->header.size());
    const testing::TextRows rows = testing::texts_of(*table);
    // Both pages are internal HTML, so every one of these tabs shows both, in the order they were
    // written: the whole page first, then the cut one.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][column], "");
    EXPECT_EQ(rows[1][column], "content-length 9000 exceeds limit 4096");
  }
}

TEST(TabColumns, FixedAndMadeAtExportTime) {
  EXPECT_EQ(default_tab_columns(core::Tab::internal).size(), 54u);
  EXPECT_EQ(default_tab_columns(core::Tab::internal).back().id, "page_cut");
  const auto hreflang = default_tab_columns(core::Tab::hreflang);
  // Six base columns, the number of occurrences, five pairs of language and URL, and page_cut make
  // 18. The pairs fill indexes 7 to 16.
  ASSERT_EQ(hreflang.size(), 18u);
  EXPECT_EQ(hreflang[6].id, "hreflang_occurrences");
  EXPECT_EQ(hreflang[7].id, "hreflang_1");
  EXPECT_EQ(hreflang[16].id, "hreflang_5_url");
  EXPECT_EQ(hreflang[17].id, "page_cut");
  // Without a reader there are no script names to list, so only the fixed columns remain and
  // "issues" is the last.
  EXPECT_EQ(default_tab_columns(core::Tab::custom_js).back().id, "issues");

  TestExportCrawl crawl;
  core::PageRecord a = TestExportCrawl::html_page("https://s.test/a");
  // The first page has the name "b" and the second "a", so the columns show that names are sorted
  // and not taken in page order. The hit stored as false still gives its column.
  a.data->custom_search.insert_or_assign("b", true);
  core::PageRecord b = TestExportCrawl::html_page("https://s.test/b");
  b.data->custom_search.insert_or_assign("a", false);
  crawl.write(a);
  crawl.write(b);
  store::CrawlFileIo io(crawl.file());
  ASSERT_TRUE(io.insert_import_values({"ga:4", "f.csv"}, {{"sessions", true}}, {}).ok());
  ASSERT_TRUE(io.insert_import_values({"gsc", "g.csv"}, {{"clicks", true}, {"a/b", false}}, {}).ok());
  auto custom = tab_columns(io, core::Tab::custom_search);
  ASSERT_TRUE(custom.ok());
  // Six base columns and the two names found in the pages.
  ASSERT_EQ(custom->size(), 8u);
  EXPECT_EQ((*custom)[6], (Column{"custom_search:a", "a", source::SearchHit{"a"}, false}));
  EXPECT_EQ((*custom)[7].id, "custom_search:b");
  auto internal = tab_columns(io, core::Tab::internal);
  ASSERT_TRUE(internal.ok());
  ASSERT_EQ(internal->size(), 55u);  // the source with a colon and the column with a slash give none
  EXPECT_EQ(internal->back(), (Column{"imported:gsc/clicks", "gsc: clicks", source::ImportedValue{"gsc", "clicks"}, true}));
}

TEST(QuickFilters, PredicateNames) {
  core::PageRecord r = TestExportCrawl::html_page("https://s.test/");
  r.fetch.status = 404;
  // The names are judged by their last three characters, so a bare "5xx" works like a full name.
  // No value means that the name is unknown, while false means a known name that this page doesn't
  // match.
  EXPECT_EQ(quick_filter_matches("client_error_4xx", r), true);
  EXPECT_EQ(quick_filter_matches("5xx", r), false);
  EXPECT_EQ(quick_filter_matches("x_1xx", r), std::nullopt);
  EXPECT_EQ(quick_filter_matches("html", r), true);
  EXPECT_EQ(quick_filter_matches("non-indexable", r), false);
  // Status 0 belongs to no class, yet "4xx" still answers false and not "unknown". The page counts
  // as no_response only as long as robots rules didn't block it.
  r.fetch.status = 0;
  EXPECT_EQ(quick_filter_matches("4xx", r), false);
  EXPECT_EQ(quick_filter_matches("no_response", r), true);
  r.blocked_by_robots = true;
  EXPECT_EQ(quick_filter_matches("no_response", r), false);
  EXPECT_EQ(quick_filter_matches("blocked_by_robots_txt", r), true);
  EXPECT_EQ(quick_filter_matches("missing", r), std::nullopt);
}

TEST(QuickFilters, StatusClassOfEveryNonZeroStatus) {
  struct Case {
    std::uint16_t status;
    const char* matched;  // the one class name of 2xx to 5xx that selects it; none for 0 and 1xx
  };
  // Both ends of each class, and the statuses outside 100 to 499 that are put in 5xx: 1, 99, 600
  // and 999.
  const Case cases[] = {{0, ""},      {1, "5xx"},   {99, "5xx"},  {100, ""},    {199, ""},   {200, "2xx"},
                        {299, "2xx"}, {300, "3xx"}, {399, "3xx"}, {400, "4xx"}, {499, "4xx"}, {500, "5xx"},
                        {599, "5xx"}, {600, "5xx"}, {999, "5xx"}};
  core::PageRecord r = TestExportCrawl::html_page("https://s.test/");
  for (const Case& c : cases) {
    r.fetch.status = c.status;
    for (const char* name : {"success_2xx", "redirection_3xx", "client_error_4xx", "server_error_5xx"}) {
      // Every string ends with the empty string, so the second condition is needed for the cases
      // that no name may match, such as 100.
      const bool expected = std::string_view(name).ends_with(c.matched) && *c.matched;
      EXPECT_EQ(quick_filter_matches(name, r), expected) << c.status << " " << name;
    }
  }
}

TEST(GridQuery, StateBecomesTheStoreQuery) {
  // A search of blanks alone becomes no search, and "h2_len" is a column that the query doesn't
  // sort by, so `sort_by` stays empty although a direction is set.
  GridState state{"page_titles.missing", "   ", "h2_len", SortDirection::ascending, 100, 50};
  store::UrlQuery q = build_url_query(state);
  EXPECT_EQ(q.filter, "page_titles.missing");
  EXPECT_FALSE(q.search.has_value());
  EXPECT_FALSE(q.sort_by.has_value());
  EXPECT_FALSE(q.sort_desc);
  EXPECT_EQ(q.offset, 100u);
  EXPECT_EQ(q.limit, 50u);
  state.search = "  shoes ";
  state.sort_column = "address";
  EXPECT_EQ(build_url_query(state).search, "shoes");
  EXPECT_EQ(build_url_query(state).sort_by, "address");
  state.direction = SortDirection::descending;
  EXPECT_TRUE(build_url_query(state).sort_desc);
  // These grid columns are sorted under a different key in the store.
  for (auto [column, key] : {std::pair{"status", "status_text"}, {"meta_desc_px", "desc_px"},
                             {"redirect_type", "redirect_hops"}}) {
    state.sort_column = column;
    EXPECT_EQ(build_url_query(state).sort_by, key);
  }
  state.sort_column = "lcp";
  EXPECT_FALSE(build_url_query(state).sort_by.has_value());
  state.sort_column = "address";
  // A column that can be sorted gives no sort while the direction is none.
  state.direction = SortDirection::none;
  EXPECT_FALSE(build_url_query(state).sort_by.has_value());
}

TEST(GridQuery, CellLookups) {
  std::vector<std::pair<std::string, std::string>> headers = {
      {"Strict-Transport-Security ", "trailing blank"},
      {"sTRICT-tRANSPORT-sECURITY", "first"},
      {"Strict-Transport-Security", "second"}};
  // The header name is compared without regard to case but not trimmed: the entry with the
  // trailing blank is passed over, and the first of the two real matches wins.
  EXPECT_EQ(find_hsts_header(headers)->second, "first");
  EXPECT_FALSE(find_hsts_header({}).has_value());
  core::PageData d;
  // Unlike the header name, the og key has to match in letter case too.
  d.og.insert_or_assign("OG:Title", "other case");
  EXPECT_FALSE(og_title_of(d).has_value());
  d.og.insert_or_assign("og:title", " Padded ");
  // The value comes back as stored, blanks included.
  EXPECT_EQ(og_title_of(d), " Padded ");
  d.twitter.insert_or_assign("twitter:card", "");
  // A tag that is present but empty gives an empty string, which differs from no tag at all.
  EXPECT_EQ(twitter_card_of(d), "");
}

}  // namespace
}  // namespace quarnel::exporting
