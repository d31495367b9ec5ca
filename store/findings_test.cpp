/*
 * Exercises the finding reads, replacements and acceptances against a real SQLite test database,
 * checking both the returned values and the rows left in the tables. Most tests start from one
 * small seeded set of findings and then move rows between `issues` and `issues_shelved` by
 * accepting, clearing or replacing. Failures are provoked with triggers that abort a statement
 * midway, after which the tables must be as before and no transaction may stay open. The merge
 * test builds its own databases, because it compares two end states row by row.
 */
#include "store/findings.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

// Seeds seven rows under five ids. h1.missing has three rows on two URLs, so row counts and URL
// counts differ, and h1.duplicate is a prefix of h1.duplicate_extra, so clearing by prefix and
// clearing by exact id give different results.
class FindingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_finding("h1.missing", "https://s/a");
    db.add_finding("h1.missing", "https://s/b");
    db.add_finding("h1.missing", "https://s/b", "second");
    db.add_finding("logs.bot_error", "https://s/a");
    db.add_finding("links.to_redirect", "https://s/a");
    db.add_finding("h1.duplicate", "https://s/a");
    db.add_finding("h1.duplicate_extra", "https://s/a");
  }
  // The table name is joined into the statement because SQL parameters cannot stand for a table.
  std::int64_t rows(const std::string& table) { return db.count("SELECT COUNT(*) FROM " + table); }

  TestCrawlDb db;
  // Declared after db, since members are initialized in declaration order and this one is built
  // from it.
  TestCrawlAccess crawl{db};
};

TEST_F(FindingsTest, ReadsCountsPagesAndUrls) {
  auto counts = finding_counts(crawl);
  ASSERT_TRUE(counts);
  // h1.missing counts 2 here, its distinct URLs, while finding_count below gives 3, its rows.
  EXPECT_EQ(*counts, (FindingCounts{{"h1.duplicate", 1},
                                    {"h1.duplicate_extra", 1},
                                    {"h1.missing", 2},
                                    {"links.to_redirect", 1},
                                    {"logs.bot_error", 1}}));
  auto n = finding_count(crawl, "h1.missing");
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 3);
  auto page = finding_urls(crawl, "h1.missing", 1, UINT64_MAX);
  ASSERT_TRUE(page);
  // A row stored without a detail reads back as nullopt, not as an empty string, and sorts before
  // "second".
  EXPECT_EQ(*page, (std::vector<Finding>{{"h1.missing", "https://s/b", std::nullopt},
                                         {"h1.missing", "https://s/b", "second"}}));
  auto empty = finding_urls(crawl, "h1.missing", 0, 0);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
  auto of_url = findings_of_url(crawl, "https://s/b");
  ASSERT_TRUE(of_url);
  EXPECT_EQ(of_url->size(), 2u);
  // The URL lookup inside the query yields NULL, which equals no url_id, so an unknown URL gives
  // an empty list and not an error.
  auto unknown = findings_of_url(crawl, "https://nowhere/");
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());
  auto all = all_findings(crawl);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->size(), 7u);
  // The leases taken by the reads above end with their calls, so none may still be out.
  EXPECT_EQ(crawl.reads_out, 0);
}

TEST_F(FindingsTest, CursorPagesReadEveryRowOnce) {
  db.add_finding("h1.missing", "https://s/c", "third");
  db.add_finding("h1.missing", "https://s/a", "first");
  auto whole = finding_urls(crawl, "h1.missing", 0, UINT64_MAX);
  ASSERT_TRUE(whole);
  ASSERT_EQ(whole->size(), 5u);
  // Pages of one and of two rows, the detail breaking the ties of a URL.
  for (std::uint64_t limit : {1u, 2u}) {
    // A fresh cursor for each page size; one left over from the previous round would already stand
    // at the end.
    FindingCursor cursor;
    std::vector<Finding> read;
    for (;;) {
      auto page = next_finding_urls(crawl, "h1.missing", cursor, limit);
      ASSERT_TRUE(page);
      read.insert(read.end(), page->begin(), page->end());
      // With five rows, pages of one end on a sixth, empty page, while pages of two end on the
      // third, which holds a single row.
      if (page->size() < limit) break;
    }
    // Equality with the offset read proves the order too, not just that no row is lost or
    // repeated.
    EXPECT_EQ(read, *whole) << "pages of " << limit;
  }
  FindingCursor none;
  auto unknown = next_finding_urls(crawl, "no.such", none, 10);
  ASSERT_TRUE(unknown);
  EXPECT_TRUE(unknown->empty());

  // Streamed: each URL once, whatever its number of details.
  std::vector<std::string> urls;
  ASSERT_TRUE(visit_finding_urls(crawl, "h1.missing", [&](std::string_view url) { urls.emplace_back(url); }));
  EXPECT_EQ(urls, (std::vector<std::string>{"https://s/a", "https://s/b", "https://s/c"}));
  EXPECT_EQ(crawl.reads_out, 0);
}

TEST_F(FindingsTest, ClearsByPrefixOrAllInOneTransaction) {
  ASSERT_TRUE(accept_finding(crawl, "logs.bot_error", std::nullopt, ""));
  ASSERT_EQ(rows("issues_shelved"), 1);
  // The only logs. row is on the shelf by now, so this shows that a prefix clears shelved rows as
  // well.
  ASSERT_TRUE(clear_findings(crawl, std::string("logs.")));
  EXPECT_EQ(rows("issues_shelved"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='links.to_redirect'"), 1);
  // Without a closing dot the prefix also covers h1.duplicate_extra.
  ASSERT_TRUE(clear_findings(crawl, std::string("h1.duplicate")));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id LIKE 'h1.dup%'"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='h1.missing'"), 3);
  ASSERT_TRUE(clear_findings(crawl, std::nullopt));
  EXPECT_EQ(rows("issues"), 0);
  // Clearing removes findings only; the acceptance stays and will cover the same finding if it is
  // written again.
  EXPECT_EQ(rows("accepted"), 1);
}

TEST_F(FindingsTest, AFailingClearLeavesBothTablesAsTheyWere) {
  ASSERT_TRUE(accept_finding(crawl, "h1.missing", std::string("https://s/a"), ""));
  // The second delete fails; the first must be undone with it.
  db.exec(
      "CREATE TRIGGER no_delete BEFORE DELETE ON issues BEGIN SELECT RAISE(ABORT, 'kept'); "
      "END");
  auto cleared = clear_findings(crawl, std::string("h1."));
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().to_string(), "storage: kept");
  // The shelf is cleared before `issues`, so this row is still there only because the rollback
  // undid that first delete.
  EXPECT_EQ(rows("issues_shelved"), 1);
  // Autocommit is on again only when no transaction is open on the connection.
  EXPECT_TRUE(sqlite3_get_autocommit(db.db()));
}

TEST_F(FindingsTest, ReplacingExactIdsKeepsTheIdsThatBeginWithThem) {
  // The id is passed twice on purpose: replace_findings_of_ids sorts the ids and drops repeats
  // before clearing. Both URLs are new to the crawl and are added on the way.
  ASSERT_TRUE(replace_findings_of_ids(crawl, {"h1.duplicate", "h1.duplicate"},
                                      {{"h1.duplicate", "https://s/new", std::nullopt},
                                       {"h1.duplicate", "https://s/other", "d"}}));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='h1.duplicate'"), 2);
  // Ids are compared for equality here; a replacement by prefix would have removed this row.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='h1.duplicate_extra'"), 1);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='h1.missing'"), 3);
  auto few = findings_at_most(crawl, 2);
  ASSERT_TRUE(few);
  EXPECT_EQ(few->size(), 2u);
}

TEST_F(FindingsTest, ReplaceKeepsAcceptancesAndOtherIds) {
  ASSERT_TRUE(accept_finding(crawl, "h1.duplicate", std::string("https://s/a"), "fine"));
  ASSERT_EQ(rows("issues_shelved"), 1);
  // Written again: the accepted one goes back to the shelf, a new URL shows.
  ASSERT_TRUE(replace_findings(crawl, {"h1.duplicate", "links.to_redirect"},
                               {{"h1.duplicate", "https://s/a", "shared with 1 other page(s)"},
                                {"h1.duplicate", "https://s/new", std::nullopt}}));
  // The row was written to `issues` with its new detail and then shelved again at the end of the
  // same transaction, because the acceptance goes by rule and URL, not by detail.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues_shelved WHERE issue_id='h1.duplicate'"), 1);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id LIKE 'h1.dup%'"), 1);
  // A prefix named without any new finding is simply emptied.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='links.to_redirect'"), 0);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='h1.missing'"), 3);
  auto accepted = accepted_findings(crawl);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->size(), 1u);
  EXPECT_EQ((*accepted)[0].shelved_urls, 1);
  // Not produced any more: its shelved row goes, the acceptance stays.
  ASSERT_TRUE(replace_findings(crawl, {"h1.duplicate"}, {}));
  EXPECT_EQ(rows("issues_shelved"), 0);
  EXPECT_EQ(rows("accepted"), 1);
}

TEST_F(FindingsTest, AFailingReplaceLeavesThePreviousFindings) {
  ASSERT_TRUE(accept_finding(crawl, "h1.missing", std::string("https://s/a"), ""));
  const auto before_issues = rows("issues");
  db.exec(
      "CREATE TRIGGER no_insert BEFORE INSERT ON issues WHEN NEW.url_id > 2 BEGIN SELECT "
      "RAISE(ABORT, 'full'); END");
  auto replaced = replace_findings(crawl, {"h1."},
                                   {{"h1.missing", "https://s/a", std::nullopt},
                                    {"h1.missing", "https://s/elsewhere", std::nullopt}});
  ASSERT_FALSE(replaced);
  EXPECT_EQ(replaced.error().to_string(), "storage: full");
  EXPECT_EQ(rows("issues"), before_issues);
  EXPECT_EQ(rows("issues_shelved"), 1);
  // The URL was added within the same transaction to obtain its id, so the rollback takes it away
  // as well.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM urls WHERE url='https://s/elsewhere'"), 0);
  EXPECT_TRUE(sqlite3_get_autocommit(db.db()));
}

// A replacement large enough to write the table without its URL index:
// the index is there again, whole, after success and after a failure.
TEST_F(FindingsTest, ALargeReplacementInSlicesKeepsTheUrlIndex) {
  const std::string index_sql = "SELECT sql FROM sqlite_master WHERE name='idx_issues_url'";
  // Gives the index's stored CREATE statement, or an empty string when there is no such index.
  auto index_text = [&] {
    sqlite3_stmt* q = nullptr;
    std::string text;
    if (sqlite3_prepare_v2(db.db(), index_sql.c_str(), -1, &q, nullptr) == SQLITE_OK && sqlite3_step(q) == SQLITE_ROW) {
      // Copied at once, because SQLite's text pointer dies with the statement finalized below.
      text = reinterpret_cast<const char*>(sqlite3_column_text(q, 0));
    }
    sqlite3_finalize(q);
    return text;
  };
  const std::string before = index_text();
  ASSERT_FALSE(before.empty());
  ASSERT_TRUE(accept_finding(crawl, "h1.duplicate", std::string("https://s/b"), ""));
  const std::int64_t a = db.url_id("https://s/a");
  const std::int64_t b = db.url_id("https://s/b");
  constexpr std::size_t kRows = 150000;
  auto slices = [&](std::size_t fail_at) {
    // The position is kept inside the closure, so each call of slices() starts again from row 0.
    // fail_at is captured by value because it is a parameter that is gone by the time the closure
    // runs.
    return [&, fail_at, handed = std::size_t{0}](FindingSlice& slice) mutable {
      slice.findings.clear();
      slice.url_ids.clear();
      slice.total = kRows;
      if (handed >= kRows) return false;
      // Hands over 50000 rows a call, so three slices carry the data and a fourth call reports the
      // end.
      for (std::size_t end = handed + kRows / 3; handed < end; ++handed) {
        const bool on_b = handed % 2 == 1;
        slice.findings.push_back({"h1.duplicate", on_b ? "https://s/b" : "https://s/a", std::to_string(handed)});
        slice.url_ids.push_back(handed == fail_at ? 999 : on_b ? b : a);
      }
      return true;
    };
  };
  // Rows are numbered up to 149999, so passing kRows as fail_at means that none fails.
  ASSERT_TRUE(replace_findings_in_slices(crawl, {"h1.duplicate"}, slices(kRows)));
  EXPECT_EQ(index_text(), before);
  // The 75000 even rows stay visible, and the 75000 on the accepted URL are shelved.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='h1.duplicate'"), std::int64_t(kRows / 2));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues_shelved WHERE issue_id='h1.duplicate'"), std::int64_t(kRows / 2));
  // INDEXED BY makes SQLite fail the query if the index is missing, and counting through it shows
  // that its entries are complete. h1.duplicate_extra is not among the extra three, as the prefix
  // removed it.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues INDEXED BY idx_issues_url WHERE url_id=" + std::to_string(a)),
            std::int64_t(kRows / 2) + 3);  // and h1.missing, logs.bot_error, links.to_redirect
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check<>'ok'"), 0);

  db.exec("CREATE TRIGGER no_insert BEFORE INSERT ON issues WHEN NEW.url_id = 999 BEGIN SELECT "
          "RAISE(ABORT, 'full'); END");
  // Row 149990 lies in the third slice, so two whole slices have been handed over before the
  // failure and must be undone.
  ASSERT_FALSE(replace_findings_in_slices(crawl, {"h1.duplicate"}, slices(kRows - 10)));
  EXPECT_EQ(index_text(), before);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='h1.duplicate'"), std::int64_t(kRows / 2));
  EXPECT_TRUE(sqlite3_get_autocommit(db.db()));
}

// Renders a table as one sorted line per row, so that two databases compare as plain strings. An
// absent detail is stored as empty text and leaves a bare bar at the end, as in "h1.missing|1|".
// The sort is by the joined text, not by numeric URL id.
std::string table_rows(sqlite3* db, const std::string& table) {
  const std::string sql = "SELECT issue_id || '|' || url_id || '|' || detail FROM " + table + " ORDER BY 1";
  sqlite3_stmt* q = nullptr;
  std::string out;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr) != SQLITE_OK) return "unreadable";
  while (sqlite3_step(q) == SQLITE_ROW) out += std::string(reinterpret_cast<const char*>(sqlite3_column_text(q, 0))) + "\n";
  sqlite3_finalize(q);
  return out;
}

// A crawl analysed again: the rows stored before in the replaced ranges are
// kept, dropped or added row by row, and the tables end as a replacement
// over empty ranges leaves them, whatever order the rows come in (out of
// order across slices, twice, a URL to look up, an id outside the ranges,
// an accepted row).
TEST(FindingsMerge, AReplacementOverStoredRowsEndsAsOneOverNone) {
  // Performs the same replacement with or without earlier rows in the replaced ranges and returns
  // the database. The database is on the heap so that it outlives the lambda, while the crawl
  // access built on it does not.
  auto replaced = [](bool stored) {
    auto db = std::make_unique<TestCrawlDb>();
    TestCrawlAccess crawl(*db);
    // Claims URL ids 1, 2 and 3 in the same order in both runs; otherwise their rows could not be
    // compared by id.
    const std::int64_t a = db->url_id("https://s/a");
    const std::int64_t b = db->url_id("https://s/b");
    const std::int64_t c = db->url_id("https://s/c");
    // Outside both replaced prefixes, so it has to survive in either run.
    db->add_finding("h1.missing", "https://s/a");
    if (stored) {
      db->add_finding("h1.duplicate_extra", "https://s/a");  // inside the range of "h1.duplicate"
      for (const char* detail : {"0", "1", "2"}) db->add_finding("h1.duplicate", "https://s/a", detail);
      db->add_finding("h1.duplicate", "https://s/b", "x");
      db->add_finding("links.to_redirect", "https://s/c");
      db->add_finding("links.to_redirect", "https://s/b", "gone");
      db->add_finding("links.to_redirect", "https://s/c", "zz");  // after the last row handed in
    }
    EXPECT_TRUE(accept_finding(crawl, "h1.duplicate", std::string("https://s/b"), ""));
    const std::vector<std::vector<std::pair<Finding, std::int64_t>>> slices = {
        {{{"links.to_redirect", "https://s/c", std::nullopt}, c},
         {{"h1.duplicate", "https://s/b", "x"}, b},
         {{"h1.duplicate", "https://s/a", "1"}, a},
         {{"h1.duplicate", "https://s/a", "1"}, a},
         {{"other.new", "https://s/a", std::nullopt}, a}},
        {{{"h1.duplicate", "https://s/a", "0"}, a},
         {{"h1.duplicate", "https://s/new", std::nullopt}, 0},
         {{"links.to_redirect", "https://s/b", "changed"}, b}}};
    std::size_t handed = 0;
    auto next = [&](FindingSlice& slice) {
      // The caller passes the same slice object each time, so rows left in it would be handed over
      // again.
      slice.findings.clear();
      slice.url_ids.clear();
      if (handed == slices.size()) return false;
      for (const auto& [finding, id] : slices[handed]) {
        slice.findings.push_back(finding);
        slice.url_ids.push_back(id);
      }
      ++handed;
      return true;
    };
    // The prefixes are deliberately not in sorted order.
    EXPECT_TRUE(replace_findings_in_slices(crawl, {"links.to_redirect", "h1.duplicate"}, next));
    EXPECT_EQ(db->count("SELECT COUNT(*) FROM pragma_integrity_check WHERE integrity_check<>'ok'"), 0);
    return db;
  };
  const auto over_stored = replaced(true);
  const auto over_none = replaced(false);
  const std::string new_id = std::to_string(over_none->url_id("https://s/new"));
  EXPECT_EQ(table_rows(over_stored->db(), "issues"),
            "h1.duplicate|1|0\nh1.duplicate|1|1\nh1.duplicate|" + new_id +
                "|\nh1.missing|1|\nlinks.to_redirect|2|changed\nlinks.to_redirect|3|\nother.new|1|\n");
  EXPECT_EQ(table_rows(over_stored->db(), "issues"), table_rows(over_none->db(), "issues"));
  // The accepted row returns to the shelf in both runs, whether it was there before or is newly
  // inserted.
  EXPECT_EQ(table_rows(over_stored->db(), "issues_shelved"), "h1.duplicate|2|x\n");
  EXPECT_EQ(table_rows(over_stored->db(), "issues_shelved"), table_rows(over_none->db(), "issues_shelved"));
  // The URL that had to be looked up must also receive the same id either way.
  EXPECT_EQ(over_stored->url_id("https://s/new"), over_none->url_id("https://s/new"));
}

TEST_F(FindingsTest, AcceptShelvesAndUnacceptRestores) {
  // Accepting without a URL is stored with url_id 0 and covers the rule on every URL, so all three
  // rows leave `issues`.
  ASSERT_TRUE(accept_finding(crawl, "h1.missing", std::nullopt, "known"));
  auto counts = finding_counts(crawl);
  ASSERT_TRUE(counts);
  for (const auto& [id, n] : *counts) EXPECT_NE(id, "h1.missing");
  ASSERT_TRUE(accept_finding(crawl, "h1.missing", std::string("https://s/b"), "one"));
  // A second acceptance of the same rule and URL replaces the first, which is why two records
  // remain and not three.
  ASSERT_TRUE(accept_finding(crawl, "h1.missing", std::string("https://s/b"), "newer"));
  auto accepted = accepted_findings(crawl);
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->size(), 2u);
  EXPECT_FALSE((*accepted)[0].url);
  // Counts URLs, not rows: three rows are shelved, on two URLs.
  EXPECT_EQ((*accepted)[0].shelved_urls, 2);
  EXPECT_EQ((*accepted)[1].url, "https://s/b");
  EXPECT_EQ((*accepted)[1].note, "newer");
  EXPECT_EQ((*accepted)[1].shelved_urls, 1);
  EXPECT_GT((*accepted)[1].at, 1600000000);
  EXPECT_LT((*accepted)[1].at, 100000000000);  // seconds, not milliseconds

  auto removed = unaccept_finding(crawl, "h1.missing", std::nullopt);
  ASSERT_TRUE(removed);
  EXPECT_TRUE(*removed);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='h1.missing'"), 1);
  EXPECT_EQ(rows("issues_shelved"), 2);
  auto again = unaccept_finding(crawl, "h1.missing", std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_FALSE(*again);
  // Unlike accept_finding, removing an acceptance for a URL the crawl does not know is no error;
  // it just removes nothing.
  auto unknown = unaccept_finding(crawl, "h1.missing", std::string("https://nowhere/"));
  ASSERT_TRUE(unknown);
  EXPECT_FALSE(*unknown);
}

TEST_F(FindingsTest, AcceptingAnUnknownUrlFailsAndChangesNothing) {
  auto r = accept_finding(crawl, "h1.missing", std::string("https://nowhere/"), "");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().to_string(), "storage: https://nowhere/ is not in this crawl");
  // The URL is looked up before the acceptance is written, and the error ends the transaction.
  EXPECT_EQ(rows("accepted"), 0);
  EXPECT_TRUE(sqlite3_get_autocommit(db.db()));
}

TEST_F(FindingsTest, ImportKeepsTimesAndAddsUnknownUrls) {
  const int writes = crawl.writes;
  ASSERT_TRUE(import_accepted(crawl, {}));
  // An empty import returns before it asks for the writer connection.
  EXPECT_EQ(crawl.writes, writes);
  ASSERT_TRUE(import_accepted(
      crawl, {{"h1.missing", "https://s/a", "n", 42, 0}, {"x.rule", "https://new/", "", 7, 0}}));
  // Importing adds a URL the crawl does not know, where accept_finding would refuse it.
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM urls WHERE url='https://new/'"), 1);
  EXPECT_EQ(db.count("SELECT at FROM accepted WHERE rule='x.rule'"), 7);
  EXPECT_EQ(rows("issues_shelved"), 1);
  // A covered finding written later is shelved by the next shelving step.
  db.add_finding("x.rule", "https://new/");
  // The row above went straight into `issues`, so it stays visible until this step moves it.
  ASSERT_TRUE(shelve_accepted(db.connection()));
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM issues WHERE issue_id='x.rule'"), 0);
}

}  // namespace
}  // namespace quarnel::store
