/*
 * Writes small files into a temp folder, runs them through parse_import_file against a crawl of
 * three pages, and checks what the scan reports: separator, header, URL column, priority column,
 * row counts and refusals. The first two cases call the separator and number helpers directly and
 * need no crawl; the others each build an ImportFixture of their own, so no state passes between
 * cases. Many error texts are compared word for word, so a change of wording in the parser has to
 * be made here too.
 */
#include "service/imports/import_scan.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/service_testing.h"
#include "store/crawl_file.h"
#include "store/crawl_file_io.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;

// A crawl of https://shop.test/ whose pages are /a, /b and /c.
struct ImportFixture {
  // Declared first so that it is destroyed last, after io and file, which work on the crawl file
  // inside it.
  TempDir dir{"quarnel-import"};
  core::CrawlConfig config;
  std::shared_ptr<store::CrawlFile> file;
  std::unique_ptr<store::CrawlFileIo> io;

  ImportFixture() {
    config.start_urls = {"https://shop.test/"};
    file = *store::CrawlFile::create(dir / "c.quarnel", config);
    io = std::make_unique<store::CrawlFileIo>(file);
    for (const char* path : {"/a", "/b", "/c"}) {
      core::PageRecord page;
      page.url = std::string("https://shop.test") + path;
      page.fetch.status = 200;
      EXPECT_TRUE(io->write_page(page));
    }
    // The scans match rows against these pages, so the pending writes are flushed before a test
    // can scan.
    EXPECT_TRUE(file->flush_pending());
  }
  // Passes the fixture's own config on each call, so a test can change config between two scans
  // and see the effect in the second.
  ServiceResult<ImportScan> scan(const std::string& name, const std::string& text,
                                 std::optional<std::size_t> url_column = std::nullopt,
                                 std::optional<std::size_t> priority = std::nullopt) {
    return parse_import_file(io->access(), dir.write(name, text), config, "gsc", url_column, priority);
  }
};

// Joins line(0) to line(n - 1), each ended by a newline, so the result can follow a header row
// directly.
std::string lines(int n, const std::function<std::string(int)>& line) {
  std::string out;
  for (int i = 0; i < n; ++i) out += line(i) + "\n";
  return out;
}

TEST(ImportScan, SeparatorDetection) {
  // One comma against one semicolon: a tie goes to the comma. In the next line the semicolon wins
  // its tie with the tab, then two tabs beat one semicolon, and last, separators inside quotes do
  // not count.
  EXPECT_EQ(detect_separator("a,b;c"), Separator::comma);
  EXPECT_EQ(detect_separator("a;b\tc"), Separator::semicolon);
  EXPECT_EQ(detect_separator("a\tb\tc;d"), Separator::tab);
  EXPECT_EQ(detect_separator("\"a;b;c\",d"), Separator::comma);
}

TEST(ImportScan, NumericCells) {
  EXPECT_TRUE(is_numeric_cell(" 12% ", Separator::comma));
  EXPECT_TRUE(is_numeric_cell("-1.5e3", Separator::comma));
  // The comma can be a decimal mark only where it does not separate cells, so the same text is a
  // number in a semicolon file and none in a comma file.
  EXPECT_TRUE(is_numeric_cell("1.234,5", Separator::semicolon));
  EXPECT_FALSE(is_numeric_cell("1.234,5", Separator::comma));
  // C's own number parsing would take inf, nan and 0x10; here they are text. 1e999 is well formed
  // but too large for a double.
  for (const char* text : {"inf", "nan", "0x10", "", "%", "1e999", "12 apples"}) {
    EXPECT_FALSE(is_numeric_cell(text, Separator::comma)) << text;
  }
}

TEST(ImportScan, SemicolonFileWithHeaderAndDecimalCommas) {
  ImportFixture f;
  auto scan = f.scan("gsc.csv", "URL;clicks\nhttps://shop.test/a;1.234,5\n\n\nhttps://shop.test/x;7\n", {}, 1);
  ASSERT_TRUE(scan) << scan.error().message;
  EXPECT_EQ(scan->separator, Separator::semicolon);
  EXPECT_TRUE(scan->has_header);
  EXPECT_EQ(scan->columns, (std::vector<ImportColumnInfo>{{"URL", false}, {"clicks", true}}));
  EXPECT_EQ(scan->url_column_name, "URL");
  EXPECT_EQ(scan->rows_read, 2u);  // the blank rows count nowhere
  // /a is a crawled page and /x is not: a row with a good URL outside the crawl is read but not
  // matched.
  EXPECT_EQ(scan->rows_matched, 1u);
  EXPECT_EQ(scan->priority, (core::ImportRef{"gsc", "clicks"}));
}

TEST(ImportScan, NoHeaderWhenTheFirstRowHoldsAUrl) {
  ImportFixture f;
  // Four of the five rows hold a URL, which is exactly the 80% a URL column needs.
  auto scan = f.scan("x.csv",
                     "https://shop.test/a,3\nhttps://shop.test/a,4\nhttps://shop.test/b,5\nnot a url,6\n"
                     "https://shop.test/q,7\n");
  ASSERT_TRUE(scan) << scan.error().message;
  EXPECT_FALSE(scan->has_header);
  // Made-up names count from 1, while column indexes count from 0.
  EXPECT_EQ(scan->columns[0].name, "Column 1");
  EXPECT_EQ(scan->columns[1].name, "Column 2");
  EXPECT_EQ(scan->rows_read, 5u);
  EXPECT_EQ(scan->rows_skipped, 2u);  // the repeated URL and the row without one
  EXPECT_EQ(scan->rows_matched, 2u);
  // /a, /b and /q: the set also keeps URLs the crawl lacks, so 3 seen and 2 skipped make up the 5
  // rows read.
  EXPECT_EQ(scan->seen_urls.size(), 3u);
}

TEST(ImportScan, UrlColumnDetectionTakesTheLaterOfEqualShares) {
  ImportFixture f;
  auto row = [](int i, int url_rows) {
    std::string url = i < url_rows ? "https://shop.test/p" + std::to_string(i) : "n/a";
    return "x," + std::to_string(i) + ",y," + url + ",z," + url + ",w";
  };
  // Columns 3 and 5 carry the same URL in 85 of 100 rows, so both pass with equal shares and the
  // later one is taken. With 79 rows, below, neither reaches 80%.
  auto scan = f.scan("d.csv", "h0,h1,h2,h3,h4,h5,h6\n" + lines(100, [&](int i) { return row(i, 85); }));
  ASSERT_TRUE(scan) << scan.error().message;
  EXPECT_EQ(scan->url_column, 5u);
  EXPECT_EQ(scan->url_column_name, "h5");
  auto too_few = f.scan("e.csv", "h0,h1,h2,h3,h4,h5,h6\n" + lines(100, [&](int i) { return row(i, 79); }));
  ASSERT_FALSE(too_few);
  EXPECT_EQ(too_few.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_THAT(too_few.error().message, ::testing::StartsWith("parse: no URL column found: no column has at least 80%"));
}

TEST(ImportScan, SitePathsNeedTheStartUrl) {
  ImportFixture f;
  // The first row becomes the header, which leaves five data rows. Four of them are site paths,
  // again just 80%; / and /d are valid paths but no crawled pages.
  auto scan = f.scan("p.csv", "/a,1\n/b,2\n//cdn.test/x,3\n/c,4\n/,5\n/d,6\n");
  ASSERT_TRUE(scan) << scan.error().message;
  EXPECT_TRUE(scan->has_header);  // no absolute URL in the first row
  EXPECT_EQ(scan->columns[0].name, "/a");
  EXPECT_EQ(scan->url_column, 0u);
  EXPECT_EQ(scan->rows_matched, 2u);  // /b and /c; "//cdn" is no site path
  f.config.start_urls.clear();
  auto no_base = f.scan("q.csv", "path\n/a\n/b\n");
  ASSERT_FALSE(no_base);
  EXPECT_EQ(no_base.error().message,
            "parse: column 0 holds site paths but the crawl start URL is unknown: import a file of full URLs or "
            "choose the URL column");
}

TEST(ImportScan, ColumnLimitsAndChosenColumns) {
  ImportFixture f;
  // One URL and thirty more cells make 31 columns, one past the limit.
  const std::string wide = lines(1, [](int) {
    std::string s = "https://shop.test/a";
    for (int i = 1; i < 31; ++i) s += ",c";
    return s;
  });
  EXPECT_EQ(f.scan("w.csv", wide).error().message,
            "the file has 31 columns: at most 30 columns per imported source, drop the columns you do not need and "
            "import it again");
  // The wide row comes after 120 narrow ones, so the limit has to hold for rows deep in the file
  // and not just for the first ones.
  std::string late = "url,v\n" + lines(120, [](int i) { return "https://shop.test/p" + std::to_string(i) + ",1"; });
  late += "https://shop.test/z" + std::string(30, ',') + "\n";
  EXPECT_EQ(f.scan("l.csv", late).error().message,
            "the file has 31 columns: at most 30 columns per imported source, drop the columns you do not need and "
            "import it again");
  EXPECT_EQ(f.scan("u.csv", "url,v\nhttps://shop.test/a,1\n", 2).error().message,
            "the URL column 2 does not exist: the file has 2 columns (0-based), choose one from 0 to 1");
  EXPECT_EQ(f.scan("v.csv", "url,v\nhttps://shop.test/a,1\n", {}, 5).error().message,
            "the priority column 5 does not exist: the file has 2 columns (0-based)");
}

TEST(ImportScan, PriorityColumnNeedsNinetyFivePercentNumbers) {
  ImportFixture f;
  // The first `texts` of 20 rows hold a word. One word leaves 19 of 20, or 95%, which passes; two
  // leave 18 of 20, or 90%, which is refused.
  auto file = [](int texts) {
    return "url,score\n" + lines(20, [&](int i) {
             return "https://shop.test/p" + std::to_string(i) + "," + (i < texts ? "high" : "12%");
           });
  };
  EXPECT_TRUE(f.scan("a.csv", file(1), {}, 1));
  auto not_numeric = f.scan("b.csv", file(2), {}, 1);
  ASSERT_FALSE(not_numeric);
  EXPECT_EQ(not_numeric.error().message,
            "the column 'score' is not numeric: at least 95% of its non-empty cells must be a number (a trailing % "
            "is accepted); choose a numeric column as the priority column");
}

TEST(ImportScan, FileFailures) {
  ImportFixture f;
  auto missing = parse_import_file(f.io->access(), f.dir / "none.csv", f.config, "s", {}, {});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
  // The bytes ff and fe occur in no valid UTF-8 text. The failure is of kind Io, unlike the parse
  // errors below, which are InvalidInput.
  auto not_utf8 = f.scan("b.csv", "\n\xff\xfe,url\n");
  ASSERT_FALSE(not_utf8);
  EXPECT_EQ(not_utf8.error().kind, ServiceErrorKind::Io);
  EXPECT_EQ(not_utf8.error().message, "stream did not contain valid UTF-8");
  // A file of blank lines and a file with just a header are told apart, each with its own advice.
  EXPECT_EQ(f.scan("e.csv", "\n\n").error().message,
            (f.dir / "e.csv").string() + " has no rows: export the file with one row per URL and import it again");
  auto header_only = f.scan("h.csv", "url,clicks\n");
  EXPECT_EQ(header_only.error().message, "parse: the file has no data rows: add one row per URL");
  auto sheet = f.scan("s.xlsx", "not a zip");
  ASSERT_FALSE(sheet);
  EXPECT_EQ(sheet.error().kind, ServiceErrorKind::InvalidInput);
  EXPECT_THAT(sheet.error().message, ::testing::StartsWith("parse: "));
}

TEST(ImportScan, WhatItReadsIsCapped) {
  ImportFixture f;
  // An unclosed quote would otherwise gather the rest of the file into one cell.
  const std::string unclosed = "url,v\nhttps://shop.test/a,\"" + std::string(kMaxImportRowBytes + 10, 'x') + "\n";
  auto scan = f.scan("big.csv", unclosed);
  ASSERT_FALSE(scan);
  EXPECT_EQ(scan.error().kind, ServiceErrorKind::InvalidInput);
  // The header is record 1, so the long row is record 2; its x's alone pass the cap by 10 bytes.
  EXPECT_THAT(scan.error().message, ::testing::HasSubstr("record 2 is longer than 1048576 bytes"));
}

}  // namespace
}  // namespace quarnel::service
