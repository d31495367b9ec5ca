/*
 * Runs the imported-data functions against a test crawl database and checks both what they return
 * and, by SQL, what they leave in the tables. The fixture loads two sources, ga and gsc, that
 * share a column name and a URL, and the tests then read, sort, page, replace or delete that data.
 * Expected orders, counts and totals all derive from those few values, so a change to the fixture
 * means working them out again.
 */
#include "store/imported_data.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

// The three row counts are fixed and unrelated to the values a test inserts. The default time has
// a millisecond part, so comparing a whole source also shows that milliseconds survive storage.
ImportSource source(const std::string& name, std::int64_t at_ms = 1700000000123) {
  return {name, name + ".csv", DateTime(std::chrono::milliseconds(at_ms)), 3, 2, 1};
}

ImportValue value(const std::string& src, const std::string& url, std::uint16_t pos,
                  const std::string& text, std::optional<double> number = std::nullopt) {
  return {src, url, pos, text, number};
}

class ImportedDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_page("https://s/a");
    db.add_page("https://s/b");
    // "clicks" is column 0 of ga and column 1 of gsc: each row must sort by
    // its own source's column.
    ASSERT_TRUE(insert_import_values(
        crawl, source("ga"), {{"clicks", true}, {"note", false}},
        {value("ga", "https://s/a", 0, "5", 5), value("ga", "https://s/a", 1, "zz"),
         value("ga", "https://s/b", 0, "1", 1), value("ga", "https://s/b", 1, "aa"),
         value("ga", "https://s/b", 1, "ignored")}));
    ASSERT_TRUE(insert_import_values(
        crawl, source("gsc"), {{"impressions", true}, {"clicks", true}},
        {value("gsc", "https://s/a", 0, "1000", 1000), value("gsc", "https://s/a", 1, "3", 3),
         value("gsc", "https://x/new", 0, "9", 9), value("gsc", "https://x/new", 1, "7", 7)}));
  }

  // The limit of 100 is far above the four fixture rows, so the order seen is the complete one. A
  // failed query is reported and gives an empty list, because EXPECT does not stop the function.
  std::vector<std::string> rows(const std::optional<std::string>& sort, bool desc = false,
                                ImportedRowFilter filter = ImportedRowFilter::all,
                                std::optional<std::string> src = std::nullopt) {
    auto page = imported_rows(crawl, src, filter, sort, desc, 0, 100);
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<std::string> out;
    if (page)
      for (const auto& r : page->rows) out.push_back(r.source + ":" + r.url);
    return out;
  }

  // Must stay declared before crawl, which is built from it: members are initialised in
  // declaration order.
  TestCrawlDb db;
  TestCrawlAccess crawl{db};
};

TEST_F(ImportedDataTest, StoresSourcesColumnsAndValues) {
  auto sources = import_sources(crawl);
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->size(), 2u);
  EXPECT_EQ((*sources)[0], source("ga"));
  auto columns = import_columns(crawl, "gsc");
  ASSERT_TRUE(columns);
  EXPECT_EQ(*columns, (std::vector<ImportColumn>{{"impressions", true}, {"clicks", true}}));
  EXPECT_EQ(db.count("SELECT position FROM import_columns WHERE source='gsc' AND name='clicks'"),
            1);
  auto values = imported_values(crawl, "https://s/b");
  ASSERT_TRUE(values);
  EXPECT_EQ(*values,
            (std::vector<ImportedValue>{{"ga", "clicks", "1", 1}, {"ga", "note", "aa", {}}}));
  // Importing a value for an uncrawled URL adds that URL to urls, though it has no page.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM urls WHERE url='https://x/new'"), 1);
  auto counts = import_counts(crawl);
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (ImportCounts{2, 4, 3, 1}));
  auto none = imported_values(crawl, "https://none/");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(ImportedDataTest, ReimportReplacesTheWholeSource) {
  ASSERT_TRUE(insert_import_values(crawl, source("ga", 1800000000000), {{"visits", true}},
                                   {value("ga", "https://s/b", 0, "2", 2)}));
  auto columns = import_columns(crawl, "ga");
  ASSERT_TRUE(columns);
  EXPECT_EQ(*columns, (std::vector<ImportColumn>{{"visits", true}}));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM import_values WHERE source='ga'"), 1);
  EXPECT_EQ(db.count("SELECT imported_at FROM import_sources WHERE name='ga'"), 1800000000000);
}

TEST_F(ImportedDataTest, AFailingBatchSourceKeepsThePreviousImport) {
  int calls = 0;
  // The first batch succeeds and the second fails, so the old rows must survive even though the
  // new import had already begun to deliver values.
  auto r = write_import_values(
      crawl, source("ga"), {{"x", false}},
      [&]() -> std::optional<StoreResult<std::vector<ImportValue>>> {
        if (calls++ == 0)
          return StoreResult<std::vector<ImportValue>>(
              std::vector<ImportValue>{value("ga", "https://s/a", 0, "t")});
        return StoreResult<std::vector<ImportValue>>(core::fail(storage_error("file went away")));
      });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "storage: file went away");
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM import_values WHERE source='ga'"), 4);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM import_columns WHERE source='ga'"), 2);
}

TEST_F(ImportedDataTest, SortsEachRowByItsOwnSourcesColumn) {
  struct Case {
    std::optional<std::string> sort;
    bool desc;
    std::vector<std::string> rows;
  };
  // Ties fall back to URL, then source, both ascending even when the sort is descending. Without a
  // sort key the descending flag has no effect, and spaces around a key are ignored.
  const std::vector<Case> cases = {
      {std::nullopt,
       true,
       {"ga:https://s/a", "gsc:https://s/a", "ga:https://s/b", "gsc:https://x/new"}},
      {" url ", true, {"gsc:https://x/new", "ga:https://s/b", "ga:https://s/a", "gsc:https://s/a"}},
      {"source",
       true,
       {"gsc:https://s/a", "gsc:https://x/new", "ga:https://s/a", "ga:https://s/b"}},
      {"matched",
       false,
       {"gsc:https://x/new", "ga:https://s/a", "gsc:https://s/a", "ga:https://s/b"}},
      {"status",
       false,
       {"gsc:https://x/new", "ga:https://s/a", "gsc:https://s/a", "ga:https://s/b"}},
      // ga's clicks: a=5, b=1; gsc's clicks: a=3, new=7.
      {"clicks",
       false,
       {"ga:https://s/b", "gsc:https://s/a", "ga:https://s/a", "gsc:https://x/new"}},
      {"clicks",
       true,
       {"gsc:https://x/new", "ga:https://s/a", "gsc:https://s/a", "ga:https://s/b"}},
      // Only ga has "note": gsc rows have no value and come first ascending.
      {"note", false, {"gsc:https://s/a", "gsc:https://x/new", "ga:https://s/b", "ga:https://s/a"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i)
    EXPECT_EQ(rows(cases[i].sort, cases[i].desc), cases[i].rows) << "case " << i;
  EXPECT_EQ(rows(std::nullopt, false, ImportedRowFilter::not_in_crawl),
            (std::vector<std::string>{"gsc:https://x/new"}));
  EXPECT_EQ(rows("clicks", false, ImportedRowFilter::matched, std::string("gsc")),
            (std::vector<std::string>{"gsc:https://s/a"}));
  // Sort names are case-sensitive, so "URL" is not the built-in url. A name that matches nothing
  // gives an error quoting it unchanged, not a default order.
  for (std::string bad : {"URL", "clicks'; DROP TABLE pages; --"}) {
    auto r = imported_rows(crawl, std::nullopt, ImportedRowFilter::all, bad, false, 0, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "storage: cannot sort by '" + bad + "': not an imported column");
  }
}

TEST_F(ImportedDataTest, PagesCarryTheirValuesAndTotals) {
  auto page = imported_rows(crawl, std::nullopt, ImportedRowFilter::all, std::nullopt, false, 1, 1);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 4u);
  ASSERT_EQ(page->rows.size(), 1u);
  EXPECT_EQ(page->rows[0], (ImportedRow{"gsc", "https://s/a", true, {{"1000", 1000}, {"3", 3}}}));
  auto beyond =
      imported_rows(crawl, std::nullopt, ImportedRowFilter::all, std::nullopt, false, 9, 1);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->rows.empty());
  EXPECT_EQ(beyond->total, 4u);
}

TEST_F(ImportedDataTest, PriorityColumnAndItsValues) {
  auto none = priority_values(crawl);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
  ASSERT_TRUE(set_import_priority(crawl, ImportRef{"gsc", "clicks"}));
  EXPECT_EQ(db.count("SELECT value='{\"source\":\"gsc\",\"column\":\"clicks\"}' FROM meta WHERE "
                     "key='import_priority'"),
            1);
  auto values = priority_values(crawl);
  ASSERT_TRUE(values);
  EXPECT_EQ(*values, (std::map<std::string, double>{{"https://s/a", 3}, {"https://x/new", 7}}));
  // Deleting a source clears the priority only if it points at that source; deleting an unknown
  // name succeeds and changes nothing.
  ASSERT_TRUE(delete_import_source(crawl, "ga"));
  auto kept = import_priority(crawl);
  ASSERT_TRUE(kept);
  EXPECT_EQ(*kept, (ImportRef{"gsc", "clicks"}));
  ASSERT_TRUE(delete_import_source(crawl, "nothing"));
  ASSERT_TRUE(delete_import_source(crawl, "gsc"));
  auto cleared = import_priority(crawl);
  ASSERT_TRUE(cleared);
  EXPECT_FALSE(*cleared);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM urls WHERE url='https://x/new'"), 1);
  db.exec(
      "INSERT INTO meta(key,value) VALUES('import_priority','{\"source\":\"a\",\"column\":\"b\"} "
      "x')");
  // The trailing x makes the stored text invalid JSON, which reads as no priority instead of an
  // error.
  auto unreadable = import_priority(crawl);
  ASSERT_TRUE(unreadable);
  EXPECT_FALSE(*unreadable);
}

TEST_F(ImportedDataTest, StoredOddValuesReadWithTheirFallbacks) {
  // An out-of-range time reads as the default DateTime, and a negative count as 0 instead of
  // wrapping to a huge unsigned number.
  db.exec("UPDATE import_sources SET imported_at=99999999999999999, rows_read=-4 WHERE name='ga'");
  auto sources = import_sources(crawl);
  ASSERT_TRUE(sources);
  EXPECT_EQ((*sources)[0].imported_at, DateTime{});
  EXPECT_EQ((*sources)[0].rows_read, 0u);
  int calls = 0;
  // The comma expression counts the call and then returns false, which ends the walk after the
  // first value; stopping early still counts as success.
  ASSERT_TRUE(all_import_values(crawl, [&](const ImportValue&) { return ++calls, false; }));
  EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace quarnel::store
