/*
 * Checks the reads over the links table against small crawl databases built by hand: the links of
 * one URL, links that do not read, and the broken-links table. A test fills a TestCrawlDb, wraps
 * it in a TestCrawlAccess and passes that to the function under test. Raw SQL makes the damaged
 * states, such as deleted URL rows, a blob anchor or codes out of range. The broken-links tests
 * share one fixture with seven links, four of them broken, so a link added there changes the rows
 * and figures they expect.
 */
#include "store/links_read.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

TEST(LinkRows, PagesInsertionOrderAndCountsDuplicates) {
  TestCrawlDb db;
  // The loop makes 250 links from different pages, and the one after it repeats the first pair, so
  // the repeat is the last of 251 rows.
  for (int i = 0; i < 250; ++i) db.add_link("https://s/p" + std::to_string(i), "https://s/t");
  db.add_link("https://s/p0", "https://s/t");
  TestCrawlAccess crawl(db);
  // Offset 200 leaves 251 - 200 = 51 rows, fewer than the limit. They run from p200 to p249 and
  // end with the repeated p0, so equal pairs are neither merged nor brought together.
  auto page = link_rows_of_url(crawl, "https://s/t", false, 200, 200);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 251u);
  ASSERT_EQ(page->rows.size(), 51u);
  EXPECT_EQ(page->rows[0].from, "https://s/p200");
  EXPECT_EQ(page->rows[50].from, "https://s/p0");

  // SQLite's integers are signed 64-bit, so this limit does not fit one as it is; the read must
  // still give all the rows.
  auto all = link_rows_of_url(crawl, "https://s/t", false, 0, UINT64_MAX);
  ASSERT_TRUE(all);
  EXPECT_EQ(all->rows.size(), 251u);
  // A limit of 0 gives no rows but still the full total, so a caller can ask for the count alone.
  auto none = link_rows_of_url(crawl, "https://s/t", false, 0, 0);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->rows.empty());
  EXPECT_EQ(none->total, 251u);
  auto beyond = link_rows_of_url(crawl, "https://s/t", false, 1000, 10);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->rows.empty());
  auto out = link_rows_of_url(crawl, "https://s/p0", true, 0, 10);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->total, 2u);
  // A URL the crawl does not know is a successful empty page in both directions, not an error.
  for (bool outgoing : {false, true}) {
    auto unknown = link_rows_of_url(crawl, "https://nowhere/", outgoing, 0, 10);
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->total, 0u);
    EXPECT_TRUE(unknown->rows.empty());
  }
  // The reads above, with rows, without rows or for an unknown URL, must leave none counted as
  // still out.
  EXPECT_EQ(crawl.reads_out, 0);
}

// The inlinks listed are those the inlinks figure counts: of a counted
// kind, from another page, an internal one.
TEST(LinkRows, CountedInlinksFollowTheFigureRule) {
  TestCrawlDb db;
  db.add_page("https://s/", "is_internal=1");
  db.add_page("https://s/c.html", "is_internal=1");
  db.add_page("https://x/", "is_internal=0");
  // Writes the link by SQL with the kind as its stored number; the target is the same page each
  // time, so just the source and the kind decide whether a link counts.
  const auto link = [&](const std::string& from, core::LinkKind kind) {
    db.exec("INSERT INTO links(from_id,to_id,kind) VALUES(" + std::to_string(db.url_id(from)) + "," +
            std::to_string(db.url_id("https://s/c.html")) + "," + std::to_string(core::link_kind_number(kind)) + ")");
  };
  link("https://s/", core::LinkKind::hyperlink);
  link("https://s/c.html", core::LinkKind::canonical);
  link("https://s/c.html", core::LinkKind::hreflang);
  link("https://s/c.html", core::LinkKind::hyperlink);  // to itself
  link("https://s/", core::LinkKind::canonical);
  link("https://x/", core::LinkKind::hyperlink);
  link("https://s/", core::LinkKind::image);
  TestCrawlAccess crawl(db);
  auto counted = counted_inlink_rows_of_url(crawl, "https://s/c.html", 0, 50);
  ASSERT_TRUE(counted);
  EXPECT_EQ(counted->total, 2u);
  ASSERT_EQ(counted->rows.size(), 2u);
  EXPECT_EQ(counted->rows[0].kind, core::LinkKind::hyperlink);
  EXPECT_EQ(counted->rows[1].kind, core::LinkKind::image);
  for (const Link& l : counted->rows) EXPECT_EQ(l.from, "https://s/");
  // Offset 1 skips the hyperlink and leaves the image; the total stays 2 because it is taken
  // before paging.
  auto paged = counted_inlink_rows_of_url(crawl, "https://s/c.html", 1, 50);
  ASSERT_TRUE(paged);
  EXPECT_EQ(paged->total, 2u);
  EXPECT_EQ(paged->rows.size(), 1u);
  // The plain read applies none of the rule, so all seven links come back in its total.
  auto every = link_rows_of_url(crawl, "https://s/c.html", false, 0, 50);
  ASSERT_TRUE(every);
  EXPECT_EQ(every->total, 7u);
}

// Links whose target URL rows are gone (a damaged or edited file) are left
// out of the count as of the rows: the total never promises rows that no
// page of the paging can give.
TEST(LinkRows, TheTotalCountsOnlyLinksThatRead) {
  TestCrawlDb db;
  for (int i = 0; i < 12; ++i) db.add_link("https://s/", "https://s/t" + std::to_string(i));
  db.exec("DELETE FROM urls WHERE url LIKE 'https://s/t%' AND url != 'https://s/t3'");
  TestCrawlAccess crawl(db);
  auto page = link_rows_of_url(crawl, "https://s/", true, 0, 50);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->total, 1u);
  ASSERT_EQ(page->rows.size(), 1u);
  EXPECT_EQ(page->rows[0].to, "https://s/t3");
}

// A link row with a cell of the wrong storage class (a hand-edited or
// damaged file) is named by its page and passed over: the inlinks and
// outlinks of a page (the desktop's link tabs, get_inlinks and
// get_outlinks) still give every other link.
TEST(LinkRows, ALinkThatDoesNotReadIsNamedAndPassedOver) {
  TestCrawlDb db;
  for (const char* from : {"https://s/a", "https://s/b", "https://s/c"}) db.add_link(from, "https://s/t", "anchor", "'x'");
  db.add_link("https://s/b", "https://s/u", "anchor", "'y'");
  // The cast keeps the bytes of the anchor and changes its storage class from text to blob.
  // Matching both ends limits the damage to the link from b to t, so the link from b to u still
  // reads.
  db.exec("UPDATE links SET anchor=CAST(anchor AS BLOB) WHERE from_id=" + std::to_string(db.url_id("https://s/b")) +
          " AND to_id=" + std::to_string(db.url_id("https://s/t")));
  TestCrawlAccess crawl(db);
  auto in = link_rows_of_url(crawl, "https://s/t", false, 0, 10);
  ASSERT_TRUE(in) << in.error().to_string();
  std::vector<std::string> from;
  for (const Link& l : in->rows) from.push_back(l.from);
  EXPECT_EQ(from, (std::vector<std::string>{"https://s/a", "https://s/c"}));
  auto out = link_rows_of_url(crawl, "https://s/b", true, 0, 10);
  ASSERT_TRUE(out) << out.error().to_string();
  ASSERT_EQ(out->rows.size(), 1u);
  EXPECT_EQ(out->rows[0].to, "https://s/u");
  // The damaged link is met once by each of the two reads, hence two reports. Both name its source
  // b, although the first read asked about the target t.
  ASSERT_EQ(crawl.damaged.size(), 2u);
  for (const DamagedRecord& damaged : crawl.damaged) {
    EXPECT_EQ(damaged.what, kDamagedLink);
    EXPECT_EQ(damaged.url, "https://s/b");
  }
}

// Stored codes are plain integers, so a file can hold numbers that the enums lack. Such a link
// must still read, with a default in place of the bad code.
TEST(LinkRows, CodesOutOfRangeReadAsFallbacksAndNullsAsEmpty) {
  using K = core::LinkKind;
  using P = core::LinkPosition;
  using T = core::PathType;
  TestCrawlDb db;
  struct Case {
    std::string values;  // kind, position, path_type, anchor, alt
    core::LinkKind kind;
    core::LinkPosition position;
    core::PathType path_type;
    std::string anchor;
    std::optional<std::string> alt;
  };
  // Kinds 15, 255 and -1 fall back to hyperlink, while 14 still reads as redirect, so the bound
  // lies between 14 and 15. A null anchor becomes an empty string, but a null alt stays apart from
  // an empty one: nullopt in the first case, "" in the second.
  const std::vector<Case> cases = {
      {"15,6,4,NULL,NULL", K::hyperlink, P::unknown, T::path_relative, "", std::nullopt},
      {"255,-1,-1,'a',''", K::hyperlink, P::unknown, T::path_relative, "a", ""},
      {"-1,2,1,'b','x'", K::hyperlink, P::content, T::root_relative, "b", "x"},
      {"14,5,3,'c',NULL", K::redirect, P::unknown, T::path_relative, "c", std::nullopt},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    // Leaves the new row as the one link in the table, which the size check after the read relies
    // on.
    db.exec("DELETE FROM links");
    std::int64_t from = db.url_id("https://s/f"), to = db.url_id("https://s/t");
    db.exec("INSERT INTO links(from_id,to_id,kind,position,path_type,anchor,alt) VALUES(" +
            std::to_string(from) + "," + std::to_string(to) + "," + cases[i].values + ")");
    TestCrawlAccess crawl(db);
    std::vector<Link> seen;
    // The comma expression stores the link and then returns true, which asks for the next one.
    ASSERT_TRUE(all_links(crawl, [&](const Link& l) { return seen.push_back(l), true; }));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, cases[i].kind) << i;
    EXPECT_EQ(seen[0].position, cases[i].position) << i;
    EXPECT_EQ(seen[0].path_type, cases[i].path_type) << i;
    EXPECT_EQ(seen[0].anchor, cases[i].anchor) << i;
    EXPECT_EQ(seen[0].alt, cases[i].alt) << i;
  }
}

TEST(LinkRows, VisitorCanStopAtTheFirstLink) {
  TestCrawlDb db;
  db.add_link("https://s/a", "https://s/b");
  db.add_link("https://s/b", "https://s/a");
  TestCrawlAccess crawl(db);
  int calls = 0;
  // Returning false ends the walk after the first of two links, and the read still reports
  // success.
  ASSERT_TRUE(all_links(crawl, [&](const Link&) { return ++calls, false; }));
  EXPECT_EQ(calls, 1);
}

// Holds the crawl the broken-links tests share. Broken here are the links to a 404, a 503 and a
// page with status 0 that was not blocked.
class BrokenLinksTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_page("https://s/", "status=200");
    // The empty status text is there to be read back as no text at all, which
    // RowFieldsPagingAndCounts checks.
    db.add_page("https://s/gone", "status=404, status_text=''");
    db.add_page("https://s/a_b", "status=503, status_text='Unavailable'");
    db.add_page("https://x/dead", "status=0, is_internal=0, error_kind='dns'");
    db.add_page("https://x/blocked", "status=0, blocked=1, is_internal=0");
    db.add_page("https://s/moved", "status=301");
    db.add_link("https://s/", "https://s/gone", "anchor", "'gone'");
    db.add_link("https://s/", "https://s/a_b", "anchor", "'axb'");
    db.add_link("https://s/", "https://x/dead", "anchor", "NULL");
    db.add_link("https://s/aXb", "https://s/gone", "anchor", "'again'");
    // The last three links must stay out of the table: their targets are a blocked page, a
    // redirect and a URL without a page row. The blocked page has status 0 like the dead one, so
    // status alone does not decide.
    db.add_link("https://s/", "https://x/blocked");
    db.add_link("https://s/", "https://s/moved");
    db.add_link("https://s/", "https://never/crawled");
  }
  // Reads one page and turns each row into "source>destination", so that a case can compare order
  // and content in one step.
  std::vector<std::string> rows(BrokenLinkQuery q, std::uint64_t offset = 0,
                                std::uint64_t limit = 100, std::uint64_t* total = nullptr) {
    auto page = broken_link_rows(crawl, q, offset, limit);
    // The text after << is built just when the check fails, so error() is not asked of a page that
    // was read. ASSERT_TRUE would not compile in a function that returns a value, hence the
    // separate return below.
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<std::string> out;
    if (!page) return out;
    for (const auto& r : page->rows) out.push_back(r.source + ">" + r.destination);
    if (total) *total = page->total;
    return out;
  }
  // Declared before crawl, which is built from it; the order also destroys crawl first.
  TestCrawlDb db;
  TestCrawlAccess crawl{db};
};

TEST_F(BrokenLinksTest, FiltersSearchAndSort) {
  using F = BrokenLinkFilter;
  using S = BrokenLinkSort;
  struct Case {
    BrokenLinkQuery q;
    std::vector<std::string> rows;
  };
  // Without a sort the rows go by status, 0 before 404 before 503. The search is trimmed, and its
  // underscore is a plain character: as a LIKE wildcard, a_b would also find the source aXb.
  // Searching aXb finds that source and, ignoring case, the anchor axb. Sorting by source
  // descending leaves three rows tied, and they come as a_b, gone, dead, which is not the order
  // they were inserted in.
  const std::vector<Case> cases = {
      {{F::all, "", {}},
       {"https://s/>https://x/dead", "https://s/>https://s/gone", "https://s/aXb>https://s/gone",
        "https://s/>https://s/a_b"}},
      {{F::internal, "", {}},
       {"https://s/>https://s/gone", "https://s/aXb>https://s/gone", "https://s/>https://s/a_b"}},
      {{F::external, "", {}}, {"https://s/>https://x/dead"}},
      {{F::client_error, "", {}}, {"https://s/>https://s/gone", "https://s/aXb>https://s/gone"}},
      {{F::server_error, "", {}}, {"https://s/>https://s/a_b"}},
      {{F::no_response, "", {}}, {"https://s/>https://x/dead"}},
      {{F::all, "  a_b  ", {}}, {"https://s/>https://s/a_b"}},
      {{F::all, "again", {}}, {"https://s/aXb>https://s/gone"}},
      {{F::all, "aXb", {}}, {"https://s/aXb>https://s/gone", "https://s/>https://s/a_b"}},
      {{F::all, "   ", {std::pair{S::status, true}}},
       {"https://s/>https://s/a_b", "https://s/>https://s/gone", "https://s/aXb>https://s/gone",
        "https://s/>https://x/dead"}},
      {{F::all, "", {std::pair{S::source, true}}},
       {"https://s/aXb>https://s/gone", "https://s/>https://s/a_b", "https://s/>https://s/gone",
        "https://s/>https://x/dead"}},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::uint64_t total = 0;
    EXPECT_EQ(rows(cases[i].q, 0, 100, &total), cases[i].rows) << "case " << i;
    // The limit of 100 is above any case here, so the total must equal the number of rows and has
    // to follow the filter and the search.
    EXPECT_EQ(total, cases[i].rows.size()) << "case " << i;
  }
}

TEST_F(BrokenLinksTest, RowFieldsPagingAndCounts) {
  // A limit above MAX_BROKEN_LINK_ROWS is accepted rather than refused.
  auto page = broken_link_rows(crawl, {}, 0, 250000);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->rows.size(), 4u);
  const auto& dead = page->rows[0];
  EXPECT_EQ(dead.error_kind, "dns");
  EXPECT_FALSE(dead.is_internal);
  EXPECT_EQ(dead.anchor, "");
  EXPECT_FALSE(page->rows[1].status_text);
  EXPECT_EQ(page->rows[3].status_text, "Unavailable");
  std::uint64_t total = 0;
  EXPECT_TRUE(rows({}, 10, 10, &total).empty());
  EXPECT_EQ(total, 4u);

  auto counts = broken_link_counts(crawl);
  ASSERT_TRUE(counts);
  // In field order: 4 in all, 3 internal, 1 external, 2 client errors, 1 server error, 1 without
  // response.
  EXPECT_EQ(*counts, (BrokenLinkCounts{4, 3, 1, 2, 1, 1}));
  EXPECT_EQ(counts->client_error + counts->server_error + counts->no_response, counts->all);
}

TEST_F(BrokenLinksTest, PageCapIsOneHundredThousand) {
  // The recursion yields 1 to 100005, so as many links to the 404 page join the fixture's four
  // broken ones.
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<100005) "
      "INSERT INTO links(from_id,to_id,kind) SELECT 1, (SELECT id FROM urls WHERE "
      "url='https://s/gone'), 0 FROM n");
  auto page = broken_link_rows(crawl, {}, 0, 250000);
  ASSERT_TRUE(page);
  // The cap cuts the rows but not the total, which is 100005 + 4 = 100009.
  EXPECT_EQ(page->rows.size(), MAX_BROKEN_LINK_ROWS);
  EXPECT_EQ(page->total, 100009u);
}

}  // namespace
}  // namespace quarnel::store
