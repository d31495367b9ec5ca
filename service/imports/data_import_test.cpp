/*
 * Runs imports on a small crawl and checks the returned report or error, and where it matters the
 * stored values and the priority column through the store's own queries. All but the batch test go
 * through the service call; that one drives the two passes directly, because batch sizes do not
 * show from outside. Tests that compare independent files build a new crawl for each case, so that
 * no source carries over. Tests about replacing a source run their imports on the same crawl on
 * purpose.
 */
#include "service/imports/data_import.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/imports/import_fixture.h"
#include "store/imported_data.h"

namespace quarnel::service {
namespace {

using testing::ShopCrawl;

// A failed read is recorded as a test failure and gives an empty list, so the caller's comparison
// fails as well without touching a missing value.
std::vector<UrlImportedValue> values_of(ShopCrawl& shop, const std::string& url) {
  auto values = store::imported_values(shop.crawl->io->access(), url);
  EXPECT_TRUE(values) << values.error().to_string();
  return values ? *values : std::vector<UrlImportedValue>{};
}

// One fixture file of each kind, imported whole: the report and the stored
// values of one URL.
struct FileCase {
  std::string file;
  std::string name;
  // Column number passed as the priority column, counted from 0; empty when the import names none.
  std::optional<std::size_t> priority;
  // The file field stays empty in the table and is filled in by the loop, since the path is known
  // only after the fixture has been copied.
  ImportReport report;
  std::string url;
  std::vector<UrlImportedValue> values;
};

// The first case shows how the counts add up: 10 rows are 4 matched, 4 not in the crawl and 2
// skipped. Its CTR column has 7 numbers in 8 cells, which is 87.5% and below the 95% needed, so
// even its 12% is stored without a number.
TEST(DataImport, EachFileKindIsReadStoredAndReported) {
  const std::vector<FileCase> cases = {
      {"gsc.csv",
       "gsc",
       1,
       {"gsc",
        "",
        10,
        4,
        4,
        2,
        {{"URL", false}, {"Clicks", true}, {"CTR", false}, {"Query", false}},
        0,
        "URL",
        1,
        "Clicks"},
       "https://shop.test/a",
       {{"gsc", "URL", "https://shop.test/a", std::nullopt},
        {"gsc", "Clicks", "120", 120.0},
        {"gsc", "CTR", "12%", std::nullopt},  // one cell of eight is no number: a text column
        {"gsc", "Query", "red shoes", std::nullopt}}},
      // Byte-order mark, semicolons and decimal commas; a trailing % is a number.
      {"semicolon.csv",
       "ga",
       std::nullopt,
       {"ga",
        "",
        2,
        2,
        0,
        0,
        {{"Address", false}, {"Sessions", true}, {"Bounce", true}},
        0,
        "Address",
        {},
        {}},
       "https://shop.test/a",
       {{"ga", "Address", "https://shop.test/a", std::nullopt},
        {"ga", "Sessions", "1.234,5", 1234.5},
        {"ga", "Bounce", "40%", 40.0}}},
      // Tabs; a blank header cell is named by its position; cells are trimmed.
      {"analytics.tsv",
       "views",
       std::nullopt,
       {"views",
        "",
        2,
        2,
        0,
        0,
        {{"Page", false}, {"Column 2", false}, {"Views", true}},
        0,
        "Page",
        {},
        {}},
       "https://shop.test/d",
       {{"views", "Page", "https://shop.test/d", std::nullopt},
        {"views", "Column 2", "y", std::nullopt},
        {"views", "Views", "20", 20.0}}},
      // A first row with a URL is data, and the columns are numbered.
      {"no_header.csv",
       "links",
       std::nullopt,
       {"links", "", 2, 2, 0, 0, {{"Column 1", false}, {"Column 2", true}}, 0, "Column 1", {}, {}},
       "https://shop.test/b",
       {{"links", "Column 1", "https://shop.test/b", std::nullopt},
        {"links", "Column 2", "5", 5.0}}},
      // A workbook: both sheets' rows, numbers by their displayed text.
      {"gsc.xlsx",
       "sheet",
       2,
       {"sheet",
        "",
        3,
        3,
        0,
        0,
        {{"URL", false}, {"Clicks", true}, {"Position", true}, {"Note", false}},
        0,
        "URL",
        2,
        "Position"},
       "https://shop.test/c",
       {{"sheet", "URL", "https://shop.test/c", std::nullopt},
        {"sheet", "Clicks", "4", 4.0},
        {"sheet", "Position", "7.25", 7.25},
        {"sheet", "Note", "second sheet", std::nullopt}}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file);
    // A new crawl per case, so that a priority column set by one case cannot show up in a later
    // one that expects none.
    ShopCrawl shop;
    const auto path = shop.copy_fixture(c.file);
    // The name is padded with spaces on both sides, while the expected report has it bare, which
    // checks that the service trims it.
    auto report = shop.run(
        shop.service.import_data(shop.id(), path, "  " + c.name + " ", std::nullopt, c.priority));
    ASSERT_TRUE(report) << report.error().message;
    ImportReport expected = c.report;
    expected.file = path;
    EXPECT_EQ(*report, expected);
    EXPECT_EQ(values_of(shop, c.url), c.values);
    auto priority = store::import_priority(shop.crawl->io->access());
    ASSERT_TRUE(priority);
    // The priority is stored as source and column name, not as the number passed in, so it is
    // compared with the name from the expected report.
    if (c.priority) {
      EXPECT_EQ(*priority, (core::ImportRef{c.name, *c.report.priority_column_name}));
    } else {
      EXPECT_FALSE(*priority);
    }
  }
}

// Of the 10 rows in gsc.csv 2 are skipped, which leaves the 8 URLs listed below. URLs that the
// crawl does not have, such as the one on other.test, are stored too.
TEST(DataImport, OnlyTheFirstRowOfAUrlIsStoredAndSkippedRowsStoreNothing) {
  ShopCrawl shop;
  auto report =
      shop.run(shop.service.import_data(shop.id(), shop.copy_fixture("gsc.csv"), "gsc", {}, {}));
  ASSERT_TRUE(report) << report.error().message;
  // The limit of 100 is well above the 8 rows expected, so a row stored by mistake would show up
  // in the list.
  auto stored = store::imported_rows(shop.crawl->io->access(), std::nullopt, ImportedRowFilter::all,
                                     std::nullopt, false, 0, 100);
  ASSERT_TRUE(stored);
  std::vector<std::string> urls;
  for (const auto& row : stored->rows) urls.push_back(row.url);
  // The site path resolves against the start URL; the host is lower-cased.
  EXPECT_EQ(urls, (std::vector<std::string>{"https://other.test/x", "https://shop.test/a",
                                            "https://shop.test/b", "https://shop.test/c",
                                            "https://shop.test/d", "https://shop.test/e",
                                            "https://shop.test/f", "https://shop.test/g"}));
  // Index 1 is the second column, Clicks.
  EXPECT_EQ(values_of(shop, "https://shop.test/a")[1].text, "120");  // not 99, the second row's
  // A row's cells stop where the row stops; an empty cell is stored empty.
  const auto d = values_of(shop, "https://shop.test/d");
  // Asserted before the index below is used, because a shorter list would make d[3] read past its
  // end.
  ASSERT_EQ(d.size(), 4u);
  EXPECT_EQ(d[3].text, "");
}

// The order of the checks shows in which error wins. The first case has both a blank name and an
// unknown crawl and must report the name; the second has a good file and must report the crawl. A
// directory gets the same answer as a missing file.
TEST(DataImport, ChecksComeBeforeAnythingIsRead) {
  ShopCrawl shop;
  const auto gsc = shop.copy_fixture("gsc.csv");
  struct Case {
    std::string crawl;
    std::filesystem::path path;
    std::string name;
    ServiceError error;
  };
  const std::vector<Case> cases = {
      {"nope", gsc, "   ", ServiceError::invalid_input(std::string(kImportNeedsName))},
      {"nope", gsc, "gsc",
       ServiceError::not_found("crawl 'nope' is not open (use open_crawl with its path)")},
      {shop.id(), shop.dir / "missing.csv", "gsc",
       ServiceError::not_found((shop.dir / "missing.csv").string() +
                               " does not exist: choose the file to import")},
      {shop.id(), shop.dir.path(), "gsc",
       ServiceError::not_found(shop.dir.path().string() +
                               " does not exist: choose the file to import")},
  };
  // The cases share one crawl, as each of them is expected to fail before it stores anything.
  for (const Case& c : cases) {
    auto report = shop.run(shop.service.import_data(c.crawl, c.path, c.name, {}, {}));
    ASSERT_FALSE(report) << c.name;
    EXPECT_EQ(report.error(), c.error);
  }
}

// Each case breaks one rule and expects the exact text, so a change to a message or to a limit
// named in it has to be made here too.
TEST(DataImport, FileErrorsNameTheFix) {
  struct Case {
    std::string file;
    std::string text;
    std::optional<std::size_t> url_column, priority;
    std::string message;  // after the file's path where it starts with ":"
  };
  // URL plus c1 to c30 makes 31 columns, one more than the limit. The header alone is that wide;
  // the data row has a single cell.
  std::string wide = "URL";
  for (int i = 1; i < 31; ++i) wide += ",c" + std::to_string(i);
  // The column numbers are one past the end: 5 with five columns and 2 with two, since both count
  // from 0. In latin1.csv the byte E9 is followed by a comma, which cannot continue a UTF-8
  // character.
  const std::vector<Case> cases = {
      {"empty.csv",
       "\n\n",
       {},
       {},
       ": has no rows: export the file with one row per URL and import it again"},
      {"wide.csv",
       wide + "\nhttps://shop.test/a\n",
       {},
       {},
       "the file has 31 columns: at most 30 columns per imported source, drop the columns you do "
       "not need and "
       "import it again"},
      {"five.csv",
       "a,b,c,d,e\nhttps://shop.test/a,1,2,3,4\n",
       5,
       {},
       "the URL column 5 does not exist: the file has 5 columns (0-based), choose one from 0 to 4"},
      {"prio.csv",
       "URL,n\nhttps://shop.test/a,1\n",
       {},
       2,
       "the priority column 2 does not exist: the file has 2 columns (0-based)"},
      {"text.csv",
       "URL,Query\nhttps://shop.test/a,shoes\n",
       {},
       1,
       "the column 'Query' is not numeric: at least 95% of its non-empty cells must be a number (a "
       "trailing % is "
       "accepted); choose a numeric column as the priority column"},
      {"nourl.csv",
       "a,b\nx,y\n",
       {},
       {},
       "parse: no URL column found: no column has at least 80% of its cells as absolute http(s) "
       "URLs or site paths "
       "starting with '/'; choose the URL column yourself or export the file with a column of full "
       "URLs"},
      {"latin1.csv", "caf\xE9,1\n", {}, {}, "stream did not contain valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    ShopCrawl shop;
    const auto path = shop.dir.write(c.file, c.text);
    auto report =
        shop.run(shop.service.import_data(shop.id(), path, "gsc", c.url_column, c.priority));
    ASSERT_FALSE(report);
    // A message that starts with ": " stands for the file's path, a space and the rest, so ": has
    // no rows" is compared as the path followed by " has no rows".
    const std::string expected =
        c.message.starts_with(": ") ? path.string() + " " + c.message.substr(2) : c.message;
    EXPECT_EQ(report.error().message, expected);
    // A refused import must not leave a source behind, not even one without values.
    auto sources = store::import_sources(shop.crawl->io->access());
    ASSERT_TRUE(sources);
    EXPECT_TRUE(sources->empty());
  }
}

// The crawl is built with no start URLs, so there is no origin for /a and /b to resolve against.
// Finding the column is then an error, while naming it lets the import through with nothing to
// store.
TEST(DataImport, SitePathsNeedAStartUrl) {
  ShopCrawl shop(std::vector<std::string>{});
  const auto path = shop.dir.write("paths.csv", "Path,n\n/a,1\n/b,2\n");
  auto detected = shop.run(shop.service.import_data(shop.id(), path, "p", {}, {}));
  ASSERT_FALSE(detected);
  EXPECT_EQ(detected.error().message,
            "parse: column 0 holds site paths but the crawl start URL is unknown: import a file of "
            "full URLs or "
            "choose the URL column");
  // With the column given, such rows have no URL and count as skipped.
  auto given = shop.run(shop.service.import_data(shop.id(), path, "p", 0, {}));
  ASSERT_TRUE(given) << given.error().message;
  EXPECT_EQ(given->rows_read, 2u);
  EXPECT_EQ(given->rows_skipped, 2u);
  // Both rows are already counted as skipped: 2 read minus 0 matched and 2 skipped leaves 0.
  EXPECT_EQ(given->rows_not_in_crawl, 0u);
}

// Eight imports under the names s0 to s7 fill the crawl to its limit. The ninth file is then tried
// twice, first under a new name and then as s3, so only the name decides between refusal and
// success.
TEST(DataImport, TheSameNameReplacesTheSourceAndANinthNameIsRefused) {
  ShopCrawl shop;
  for (int i = 0; i < 8; ++i) {
    const auto path = shop.dir.write("s" + std::to_string(i) + ".csv",
                                     "URL,n\nhttps://shop.test/a," + std::to_string(i) + "\n");
    ASSERT_TRUE(
        shop.run(shop.service.import_data(shop.id(), path, "s" + std::to_string(i), {}, {})));
  }
  const auto ninth = shop.dir.write("ninth.csv", "URL,n\nhttps://shop.test/b,1\n");
  auto refused = shop.run(shop.service.import_data(shop.id(), ninth, "ninth", {}, {}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(
      refused.error(),
      ServiceError::invalid_input(
          "a crawl holds at most 8 imported sources: remove one, or import the new file under "
          "the name of a source it replaces"));
  // The same name passes whatever the count, and keeps nothing of the old file.
  auto replaced = shop.run(shop.service.import_data(shop.id(), ninth, "s3", {}, {}));
  ASSERT_TRUE(replaced) << replaced.error().message;
  // The old s3 had a row for /a and the new file has only /b, so any s3 value left on /a would
  // come from the replaced file.
  for (const auto& v : values_of(shop, "https://shop.test/a")) EXPECT_NE(v.source, "s3");
  // One row of two cells, URL and n, gives two values.
  EXPECT_EQ(values_of(shop, "https://shop.test/b").size(), 2u);
}

// The second import uses the same name and passes no priority column. Had it gone through, it
// would have replaced the values and dropped the priority, since its columns are URL and n and not
// Clicks. Both must be unchanged after the failure.
TEST(DataImport, AFailedImportLeavesTheEarlierSourceAsItWas) {
  ShopCrawl shop;
  ASSERT_TRUE(
      shop.run(shop.service.import_data(shop.id(), shop.copy_fixture("gsc.csv"), "gsc", {}, 1)));
  const auto before = values_of(shop, "https://shop.test/a");
  // A row far down the file is wider than 30 columns.
  std::string text = "URL,n\n";
  for (int i = 0; i < 200; ++i) text += "https://shop.test/a" + std::to_string(i) + ",1\n";
  // A URL followed by 31 commas is a row of 32 cells, which is the number in the expected message.
  text += "https://shop.test/b" + std::string(31, ',') + "\n";
  auto failed = shop.run(
      shop.service.import_data(shop.id(), shop.dir.write("late.csv", text), "gsc", {}, {}));
  ASSERT_FALSE(failed);
  EXPECT_THAT(failed.error().message, ::testing::StartsWith("the file has 32 columns"));
  EXPECT_EQ(values_of(shop, "https://shop.test/a"), before);
  auto priority = store::import_priority(shop.crawl->io->access());
  ASSERT_TRUE(priority);
  EXPECT_EQ(*priority, (core::ImportRef{"gsc", "Clicks"}));
}

// The second import never names a priority column, so what is left afterwards depends only on the
// source name and the new header.
TEST(DataImport, AReimportDropsThePriorityColumnOnlyWhenItsColumnIsGone) {
  struct Case {
    std::string second_header;
    std::string second_name;
    bool kept;
  };
  const std::vector<Case> cases = {
      {"URL,Clicks", "gsc", true},         // the column is still there
      {"URL,Impressions", "gsc", false},   // the source lost the column
      {"URL,Impressions", "other", true},  // another source's import
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.second_header + " as " + c.second_name);
    ShopCrawl shop;
    ASSERT_TRUE(
        shop.run(shop.service.import_data(shop.id(), shop.copy_fixture("gsc.csv"), "gsc", {}, 1)));
    const auto again = shop.dir.write("again.csv", c.second_header + "\nhttps://shop.test/a,5\n");
    // The result is asserted so that a failed second import cannot pass for a kept priority.
    ASSERT_TRUE(shop.run(shop.service.import_data(shop.id(), again, c.second_name, {}, {})));
    auto priority = store::import_priority(shop.crawl->io->access());
    ASSERT_TRUE(priority);
    EXPECT_EQ(priority->has_value(), c.kept);
  }
}

// The two cases lie on either side of the limit: 19 numbers in 20 cells are exactly 95% and make
// the column numeric, 18 are 90% and leave it text.
TEST(DataImport, NumericColumnsNeedNinetyFivePercentNumbers) {
  for (const auto& [numbers, numeric] :
       std::vector<std::pair<int, bool>>{{19, true}, {18, false}}) {
    ShopCrawl shop;
    std::string text = "URL,n\n";
    // Each row has its own URL, because a repeated one would be skipped and its cell would not
    // count towards the 20.
    for (int i = 0; i < 20; ++i)
      text += "https://shop.test/p" + std::to_string(i) + "," + (i < numbers ? "1" : "x") + "\n";
    auto report =
        shop.run(shop.service.import_data(shop.id(), shop.dir.write("n.csv", text), "n", {}, {}));
    ASSERT_TRUE(report) << report.error().message;
    // Index 1 is the column n; index 0 holds the URLs.
    EXPECT_EQ(report->columns[1].numeric, numeric) << numbers;
  }
}

// 4000 rows of 3 cells are 12000 values. A batch ends with the row that brings it to 5000 or more,
// so 1667 rows give 5001, twice, and the remaining 666 rows give 1998. The extra row for p0 at the
// end must add nothing, or the last batch would hold 2001.
TEST(DataImport, BatchesHoldFiveThousandValuesAndEveryUrlOnce) {
  ShopCrawl shop;
  std::string text = "URL,a,b\n";
  for (int i = 0; i < 4000; ++i) text += "https://shop.test/p" + std::to_string(i) + ",1,2\n";
  text += "https://shop.test/p0,9,9\n";
  const auto path = shop.dir.write("big.csv", text);
  // Kept in a named variable because the rows refer to it while they are read; the overload that
  // takes a temporary is deleted.
  const core::CrawlConfig config = shop.crawl->file->config();
  auto scan = parse_import_file(shop.crawl->io->access(), path, config, "big", {}, {});
  ASSERT_TRUE(scan) << scan.error().message;
  auto rows = open_import_rows(path, *scan, config);
  ASSERT_TRUE(rows) << rows.error().message;
  std::vector<std::size_t> sizes;
  std::vector<store::ImportValue> batch;
  // The same batch vector is passed each time and is cleared by the call, so its size is that of
  // the current batch alone.
  for (;;) {
    auto more = next_import_batch(*rows, "big", batch);
    ASSERT_TRUE(more);
    if (!*more) break;
    sizes.push_back(batch.size());
  }
  EXPECT_EQ(sizes, (std::vector<std::size_t>{5001, 5001, 1998}));
  // Each URL that the first pass accepted was met again in the second, so none is left waiting.
  EXPECT_TRUE(rows->pending.empty());
}

}  // namespace
}  // namespace quarnel::service
