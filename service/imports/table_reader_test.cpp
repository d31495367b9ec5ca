/*
 * Checks the table reader from both sides: the pure functions on literal texts and rows, and the
 * readers on small files written to a temporary directory. Most of the pure tests are tables of
 * cases run in a loop, with the input streamed into the failure message so that a failing case can
 * be told from the others. The file tests go through open_table_reader and next_table_row, either
 * by way of read_all or step by step where the failing call itself matters.
 */
#include "service/imports/table_reader.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "service/imports/import_fixture.h"
#include "testing/temp_dir.h"

namespace quarnel::service {
namespace {

using quarnel::testing::TempDir;

// Reads a file to its end and returns its rows. It uses EXPECT and plain returns because the
// ASSERT macros return without a value and cannot be used in a function that yields one. A failure
// therefore marks the test and gives back the rows read so far.
std::vector<TableRow> read_all(const std::filesystem::path& path, Delimiter delimiter) {
  auto reader = open_table_reader(path, delimiter);
  EXPECT_TRUE(reader) << reader.error().message;
  std::vector<TableRow> rows;
  if (!reader) return rows;
  for (TableRow row;;) {
    auto more = next_table_row(*reader, row);
    EXPECT_TRUE(more) << more.error().message;
    if (!more || !*more) break;
    rows.push_back(row);
  }
  return rows;
}

// In the case with blank lines, the second line holds just a tab; it is skipped and its tab does
// not count. The third line, "u;v", decides, and the three commas of the fourth are never looked
// at.
TEST(TableReader, DelimiterOfTheFirstNonBlankLine) {
  const std::vector<std::pair<std::string, Delimiter>> cases = {
      {"a,b;c;d", Delimiter::semicolon},
      {"\"x,y\";z", Delimiter::semicolon},  // the comma is quoted
      {"a,b;c\td", Delimiter::comma},       // ties go to comma
      {"a;b\tc", Delimiter::semicolon},     // then to semicolon
      {"a\tb\tc;d", Delimiter::tab},
      {"  \n\t\nu;v\nw,x,y,z", Delimiter::semicolon},
      {"", Delimiter::comma},
      {" \n \n", Delimiter::comma},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(detect_delimiter(text), expected) << text;
}

TEST(TableReader, CellTests) {
  for (const char* yes : {"https://shop.test/a", " HTTP://SHOP.TEST ", "HtTpS://x.test/?q"}) {
    EXPECT_TRUE(is_absolute_url(yes)) << yes;
  }
  for (const char* no :
       {"shop.test/a", "//shop.test/a", "ftp://shop.test/", "https://", "/a", ""}) {
    EXPECT_FALSE(is_absolute_url(no)) << no;
  }
  for (const char* yes : {"/", "/a/b", " /x "}) EXPECT_TRUE(is_site_path(yes)) << yes;
  for (const char* no : {"//a", "a/b", "", "https://shop.test/"})
    EXPECT_FALSE(is_site_path(no)) << no;
}

TEST(TableReader, ImportNumbers) {
  struct Case {
    std::string text;
    bool decimal_comma;
    std::optional<double> number;
  };
  const std::vector<Case> cases = {
      {"1e3", false, 1000}, {"-0.5", false, -0.5}, {"+7", false, 7},
      {" 12% ", false, 12}, {"12 %", false, 12},   {"1,5", false, {}},
      {"1,5", true, 1.5},   {"1.000", true, 1000}, {"1.234,5", true, 1234.5},
      {"NaN", false, {}},   {"inf", false, {}},    {"", false, {}},
      {"%", false, {}},     {"1e999", false, {}},  {"0x10", false, {}},
      {"+-1", false, {}},   {"1 2", false, {}},    {"12 apples", false, {}},
      {"1e", false, {}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_import_number(c.text, c.decimal_comma), c.number) << c.text;
}

TEST(TableReader, BestMatchingColumn) {
  // Builds two-column rows from flags: the first flag decides whether column 0 holds a site path,
  // the second does the same for column 1.
  auto rows = [](std::vector<std::pair<bool, bool>> hits) {
    std::vector<TableRow> out;
    for (auto [a, b] : hits) out.push_back({a ? "/x" : "x", b ? "/y" : "y"});
    return out;
  };
  std::vector<std::pair<bool, bool>> nine_nine(10, {true, true});
  // Each column misses one row, a different one, so both end at 9 of 10.
  nine_nine[0] = {false, true};
  nine_nine[1] = {true, false};
  auto m = best_matching_column(rows(nine_nine), 10, 2, is_site_path);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->column, 1u);  // equal shares: the rightmost
  std::vector<std::pair<bool, bool>> ten_nine(10, {true, true});
  // Only column 1 misses a row, so column 0 wins with 10 of 10 although it stands further left.
  ten_nine[3] = {true, false};
  m = best_matching_column(rows(ten_nine), 10, 2, is_site_path);
  ASSERT_TRUE(m);
  EXPECT_EQ(m->column, 0u);
  EXPECT_DOUBLE_EQ(m->share, 1.0);
  // The two sides of the 0.8 limit: 8 of 10 rows give a match, 7 of 10 give none.
  for (const auto& [passing, found] : std::vector<std::pair<int, bool>>{{8, true}, {7, false}}) {
    std::vector<std::pair<bool, bool>> some(10, {false, false});
    for (int i = 0; i < passing; ++i) some[i] = {true, false};
    EXPECT_EQ(best_matching_column(rows(some), 10, 2, is_site_path).has_value(), found) << passing;
  }
  // With no rows there is no share to compute, and the answer is no column.
  EXPECT_FALSE(best_matching_column({}, 0, 2, is_site_path));
  // A row without the cell does not pass.
  EXPECT_FALSE(best_matching_column({{"x"}, {"x", "/c"}}, 2, 2, is_site_path));
  EXPECT_TRUE(best_matching_column({{"x", "/a"}, {"x", "/c"}}, 2, 2, is_site_path));
}

TEST(TableReader, UrlColumnDetection) {
  // `choice` is set for rows that must give a column; when it is empty, `message` is the complete
  // error text expected.
  struct Case {
    std::vector<TableRow> rows;
    std::optional<std::string> origin;
    std::optional<UrlColumnChoice> choice;
    std::string message;
  };
  // The second case has a URL in its first row, so that row is data and not a header. The last two
  // differ in how they run dry: one has a header and nothing below it, the other no rows at all.
  const std::vector<Case> cases = {
      {{{"URL", "n"}, {"https://a.test/", "1"}}, {}, UrlColumnChoice{0, false}, ""},
      {{{"n", "https://a.test/"}, {"2", "https://a.test/b"}}, {}, UrlColumnChoice{1, false}, ""},
      {{{"path"}, {"/a"}, {"/b"}}, "https://a.test", UrlColumnChoice{0, true}, ""},
      {{{"path"}, {"/a"}},
       {},
       {},
       "parse: column 0 holds site paths but the crawl start URL is unknown: import a file of full "
       "URLs or choose "
       "the URL column"},
      {{{"path"}, {"/a"}},
       "a.test",
       {},
       "parse: invalid crawl start URL 'a.test': expected an absolute http(s) URL"},
      {{{"only a header"}}, {}, {}, "parse: the file has no data rows: add one row per URL"},
      {{}, {}, {}, "parse: the file has no data rows: add one row per URL"},
  };
  for (const Case& c : cases) {
    auto found = detect_url_column(c.rows, c.origin);
    if (c.choice) {
      ASSERT_TRUE(found) << found.error().message;
      EXPECT_EQ(found->column, c.choice->column);
      EXPECT_EQ(found->site_paths, c.choice->site_paths);
    } else {
      ASSERT_FALSE(found);
      EXPECT_EQ(found.error().message, c.message);
      // The parse kind shows up only as the "parse: " prefix of the message; callers that look at
      // the kind see InvalidInput.
      EXPECT_EQ(found.error().kind, ServiceErrorKind::InvalidInput);
    }
  }
}

TEST(TableReader, FileKindFollowsTheLastExtension) {
  TempDir dir;
  // The copy's name carries two extensions in capitals. Only the last may count, or the workbook
  // would be parsed as comma-separated text.
  std::filesystem::copy_file(testing::import_fixture("gsc.xlsx"), dir / "data.CSV.XLSX");
  EXPECT_EQ(read_all(dir / "data.CSV.XLSX", Delimiter::comma).size(), 4u);  // both sheets' rows
  // A name whose only dot leads, or without one, is delimited text.
  for (const char* name : {".xlsx", "noextension"}) {
    dir.write(name, "a;b\n1;2\n");
    EXPECT_EQ(read_all(dir / name, Delimiter::semicolon),
              (std::vector<TableRow>{{"a", "b"}, {"1", "2"}}))
        << name;
  }
  // is_workbook_path looks at the name alone, so neither of these files has to exist.
  EXPECT_FALSE(is_workbook_path(".xlsx"));
  EXPECT_TRUE(is_workbook_path("a.ODS"));
  // A missing text file already fails when it is opened, not at the first row.
  auto missing = open_table_reader(dir / "missing.csv", Delimiter::comma);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().kind, ServiceErrorKind::NotFound);
  // The name makes this a workbook whatever it contains, and since workbooks are read whole on
  // opening, the error comes from open_table_reader.
  dir.write("broken.xlsx", "not a zip archive");
  auto broken = open_table_reader(dir / "broken.xlsx", Delimiter::comma);
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error().kind, ServiceErrorKind::InvalidInput);
}

// One file covers several rules: two marks in a row before the first cell, a doubled quote that
// stands for one, a comma and a line feed kept inside quotes, an empty first cell, and a two-byte
// character that must come through unchanged.
TEST(TableReader, TextRowsLoseByteOrderMarksAndKeepQuotedSeparators) {
  TempDir dir;
  const auto path = dir.write(
      "bom.csv",
      "\xEF\xBB\xBF\xEF\xBB\xBFURL,\"a,\"\"b\"\"\"\nhttps://x.test/,\"two\nlines\"\n,caf\xC3\xA9\n");
  EXPECT_EQ(read_all(path, Delimiter::comma),
            (std::vector<TableRow>{
                {"URL", "a,\"b\""}, {"https://x.test/", "two\nlines"}, {"", "caf\xC3\xA9"}}));
}

// A Latin-1 export past its first line: refused, not stored with altered
// texts.
TEST(TableReader, ATextRowThatIsNotUtf8IsAnErrorNamingTheRow) {
  TempDir dir;
  // The byte E9 followed by a line feed is no valid UTF-8 sequence. It sits in the third record so
  // that the two before it can be seen to pass.
  const auto path = dir.write("latin1.csv", "URL,Name\nhttps://x.test/a,ok\nhttps://x.test/b,caf\xE9\n");
  auto reader = open_table_reader(path, Delimiter::comma);
  ASSERT_TRUE(reader);
  TableRow row;
  ASSERT_TRUE(next_table_row(*reader, row));
  ASSERT_TRUE(next_table_row(*reader, row));
  // Rows are checked as they are read, so the error comes only now. The number in it counts the
  // header as row 1.
  auto next = next_table_row(*reader, row);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error(),
            ServiceError::invalid_input(path.string() +
                                        ": row 3 is not valid UTF-8: save the file as UTF-8 text "
                                        "and import it again"));
}

TEST(TableReader, AnOverlongRecordIsAnErrorNotAGrowingBuffer) {
  TempDir dir;
  // The opening quote is never closed, so the rest of the file belongs to one record, 10 letters
  // longer than the limit even without the quote.
  const auto path = dir.write("long.csv", "\"" + std::string(kMaxImportRowBytes + 10, 'x'));
  auto reader = open_table_reader(path, Delimiter::comma);
  ASSERT_TRUE(reader);
  TableRow row;
  auto next = next_table_row(*reader, row);
  ASSERT_FALSE(next);
  EXPECT_EQ(next.error().kind, ServiceErrorKind::InvalidInput);
  // This part of the text comes from the delimited reader; next_table_row puts the path before it
  // and the import's own limit after it, hence the substring match.
  EXPECT_THAT(next.error().message, ::testing::HasSubstr("is longer than 1048576 bytes"));
}

}  // namespace
}  // namespace quarnel::service
