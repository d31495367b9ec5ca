/*
 * Runs the grid reads against a small crawl of five pages and three finding rows, through an
 * access object that can fail on request and counts flushes, open reads and index builds. The
 * order in which SetUp adds the pages matters, since it is the default order of the results and
 * settles ties. The first tests go through query_urls for selection, totals and sort indexes; the
 * later ones force odd values into rows by SQL and check the walks and the finding counts.
 */
#include "store/url_grid.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

class UrlGridTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_page("https://s/a", "status=200, title='Zeta', size=30");
    db.add_page("https://s/100%", "status=200, title='Gamma', size=10");
    db.add_page("https://s/b_c", "status=404, title='Beta', size=20");
    db.add_page("https://s/bxc", "status=200, title='100% pure', size=20");
    db.add_page("https://x/", "is_internal=0, status=200, size=5");
    db.add_finding("h1.missing", "https://s/a");
    db.add_finding("h1.missing", "https://s/b_c");
    // A second row of the same finding on the same page, which must not raise the page count.
    db.add_finding("h1.missing", "https://s/b_c", "other");
  }

  // On a failed query this reports the error and returns an empty list, leaving `total` as it was.
  std::vector<std::string> urls(const UrlQuery& q, std::uint64_t* total = nullptr) {
    auto r = query_urls(crawl, q);
    EXPECT_TRUE(r) << r.error().to_string();
    std::vector<std::string> out;
    if (!r) return out;
    for (const auto& row : r->rows) out.push_back(row.url);
    if (total) *total = r->total;
    return out;
  }

  // Has to be declared before `crawl`, which is built from it: members are constructed in the
  // order of their declaration.
  TestCrawlDb db;
  TestCrawlAccess crawl{db};
};

// `total` counts the matches before offset and limit apply, which is why cases that list one URL
// can still expect 5.
TEST_F(UrlGridTest, FiltersSearchesSortsAndPages) {
  struct Case {
    UrlQuery query;
    std::vector<std::string> urls;
    std::uint64_t total;
  };
  // Sets a limit first, because the default of 0 would give the total and no rows.
  auto q = [](auto&& fill) {
    UrlQuery u;
    u.limit = 100;
    fill(u);
    return u;
  };
  const std::vector<Case> cases = {
      {q([](UrlQuery&) {}),
       {"https://s/a", "https://s/100%", "https://s/b_c", "https://s/bxc", "https://x/"},
       5},
      {q([](UrlQuery& u) { u.tab = "internal"; }),
       {"https://s/a", "https://s/100%", "https://s/b_c", "https://s/bxc"},
       4},
      {q([](UrlQuery& u) { u.filter = "response_codes.4xx"; }), {"https://s/b_c"}, 1},
      {q([](UrlQuery& u) { u.filter = "h1.missing"; }), {"https://s/a", "https://s/b_c"}, 2},
      {q([](UrlQuery& u) {
         // The exclusion is part of the selection, so the total falls from 2 to 1 as well.
         u.filter = "h1.missing";
         u.exclude_urls = {"https://s/a"};
       }),
       {"https://s/b_c"},
       1},
      {q([](UrlQuery& u) { u.search = "100%"; }), {"https://s/100%", "https://s/bxc"}, 2},
      {q([](UrlQuery& u) { u.search = " b_c "; }), {"https://s/b_c"}, 1},
      {q([](UrlQuery& u) { u.search = "   "; }),
       {"https://s/a", "https://s/100%", "https://s/b_c", "https://s/bxc", "https://x/"},
       5},
      {q([](UrlQuery& u) {
         // "100% pure" leads because digits sort before letters.
         u.tab = "internal";
         u.sort_by = "title";
       }),
       {"https://s/bxc", "https://s/b_c", "https://s/100%", "https://s/a"},
       4},
      {q([](UrlQuery& u) {
         // Two pages have size 20. The id goes down along with the size, so bxc, added later,
         // comes before b_c.
         u.tab = "internal";
         u.sort_by = "size_bytes";
         u.sort_desc = true;
       }),
       {"https://s/a", "https://s/bxc", "https://s/b_c", "https://s/100%"},
       4},
      {q([](UrlQuery& u) {
         // Follows the order of adding, so the last two pages come first.
         u.sort_by = "crawl_order";
         u.sort_desc = true;
         u.limit = 2;
       }),
       {"https://x/", "https://s/bxc"},
       5},
      {q([](UrlQuery& u) {
         // A direction without a sort name changes nothing: the page added first still leads.
         u.sort_desc = true;
         u.limit = 1;
       }),
       {"https://s/a"},
       5},
      {q([](UrlQuery& u) {
         // The offset counts rows, not windows of `limit`: 3 skips three rows and gives the
         // fourth.
         u.offset = 3;
         u.limit = 1;
       }),
       {"https://s/bxc"},
       5},
      {q([](UrlQuery& u) { u.offset = 5; }), {}, 5},
      {q([](UrlQuery& u) {
         // Three finding rows lie on two pages, and the total counts the pages.
         u.limit = 0;
         u.filter = "h1.missing";
       }),
       {},
       2},
      {q([](UrlQuery& u) {
         u.sort_by = "address";
         u.sort_desc = true;
         u.limit = 1;
       }),
       {"https://x/"},
       5},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    std::uint64_t total = 0;
    EXPECT_EQ(urls(cases[i].query, &total), cases[i].urls) << "case " << i;
    EXPECT_EQ(total, cases[i].total) << "case " << i;
  }
  // Every read leased during the cases has been given back.
  EXPECT_EQ(crawl.reads_out, 0);
}

TEST_F(UrlGridTest, UnfilteredTotalIsThePageCountAndLimitIsCapped) {
  // Raises the reported page count without adding rows, so 5 + 7 = 12 can come from page_count()
  // alone.
  crawl.extra_pages = 7;
  UrlQuery u;
  u.limit = 250000;
  auto r = query_urls(crawl, u);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->total, 12u);  // no COUNT ran
  EXPECT_EQ(r->rows.size(), 5u);
}

TEST_F(UrlGridTest, UnknownSortNamesFailBeforeAnyRead) {
  // "Address" fails for its capital letter, since names are compared exactly and "address" is
  // accepted.
  for (std::string name : {"Address", "title; DROP TABLE pages", "googlebot"}) {
    UrlQuery u;
    u.sort_by = name;
    u.limit = 10;
    auto r = query_urls(crawl, u);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(), "storage: cannot sort by '" + name + "'");
  }
  // No flush means the error came before flushed_read was reached.
  EXPECT_EQ(crawl.flushes, 0);
}

TEST_F(UrlGridTest, SortIndexIsMadeOnceFromTwentyThousandPages) {
  UrlQuery u;
  u.sort_by = "title";
  u.limit = 10;
  crawl.extra_pages = SORT_INDEX_MIN_PAGES - 6;  // 19999 pages
  ASSERT_TRUE(query_urls(crawl, u));
  EXPECT_EQ(crawl.index_builds, 0);
  // Exactly 20000 pages now, the first count at which an index is made. The limit of 0 still holds
  // it back, as no rows are to be sorted.
  crawl.extra_pages += 1;
  u.limit = 0;
  ASSERT_TRUE(query_urls(crawl, u));
  EXPECT_EQ(crawl.index_builds, 0);
  u.limit = 10;
  ASSERT_TRUE(query_urls(crawl, u));
  // The second query finds the index in place, so the number of builds stays at 1.
  ASSERT_TRUE(query_urls(crawl, u));
  EXPECT_EQ(crawl.index_builds, 1);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM sqlite_master WHERE name='idx_pages_s_title'"), 1);
  // "address" sorts by the url column, which gets no sort index at any size.
  u.sort_by = "address";
  ASSERT_TRUE(query_urls(crawl, u));
  EXPECT_EQ(crawl.index_builds, 1);

  // h1 has no index yet, so a build is tried, and its failure becomes the query's error.
  u.sort_by = "h1";
  crawl.fail_index = true;
  auto failed = query_urls(crawl, u);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().to_string(), "storage: disk full");
  EXPECT_FALSE(crawl.has_sort_index("h1"));
}

TEST_F(UrlGridTest, RowsReadTheirColumnsAndRejectWrongTypes) {
  // Each value lies outside what its field holds. 4294967297 is 2^32 + 1, so its low 32 bits are
  // 1.
  db.exec(
      "UPDATE pages SET depth=-3, resource_type=42, indexability=7, title_len=-1, "
      "link_score=2, inlinks=4294967297 WHERE url='https://s/a'");
  auto r = page_row(crawl, "https://s/a");
  ASSERT_TRUE(r && *r);
  const PageRow& row = **r;
  EXPECT_EQ(row.title, "Zeta");
  EXPECT_EQ(row.depth, std::nullopt);  // below 0: a page no link from the start reaches
  EXPECT_EQ(row.resource_type, core::ResourceType::unknown);
  EXPECT_EQ(row.indexability, core::Indexability::non_indexable);
  EXPECT_EQ(row.title_len, 0u);
  EXPECT_EQ(row.link_score, 2.0);
  EXPECT_EQ(row.inlinks, 1u);
  EXPECT_FALSE(row.meta_desc);

  // A URL without a row is a successful read with an empty answer.
  auto queued = page_row(crawl, "https://never/");
  ASSERT_TRUE(queued);
  EXPECT_FALSE(*queued);

  // A value of the wrong type: the read of that row fails, the walks pass
  // over it and name it.
  db.exec("UPDATE pages SET depth='deep' WHERE url='https://s/a'");
  EXPECT_FALSE(page_row(crawl, "https://s/a"));
  std::vector<std::string> visited;
  ASSERT_TRUE(for_each_page_row(crawl, [&](const PageRow& r) { return visited.push_back(r.url), true; }));
  UrlQuery u;
  u.limit = 10;
  auto rows = query_urls(crawl, u);
  ASSERT_TRUE(rows);
  std::vector<std::string> listed;
  for (const PageRow& r : rows->rows) listed.push_back(r.url);
  EXPECT_EQ(listed, visited);
  EXPECT_FALSE(visited.empty());
  EXPECT_EQ(std::find(visited.begin(), visited.end(), "https://s/a"), visited.end());
  // One damaged row, reported twice: once by for_each_page_row and once by query_urls. The failed
  // page_row call adds no report.
  ASSERT_EQ(crawl.damaged.size(), 2u);
  EXPECT_EQ(crawl.damaged[0].url, "https://s/a");
  EXPECT_EQ(crawl.reads_out, 0);
}

TEST_F(UrlGridTest, WalkStopsWhenTheVisitorSaysSo) {
  std::vector<std::string> seen;
  ASSERT_TRUE(for_each_page_row(crawl, [&](const PageRow& r) {
    seen.push_back(r.url);
    // The second row is recorded before false is returned, so it is in the list and the third is
    // not.
    return seen.size() < 2;
  }));
  EXPECT_EQ(seen, (std::vector<std::string>{"https://s/a", "https://s/100%"}));
}

TEST_F(UrlGridTest, CountsInternalHtmlPagesWithAnyFinding) {
  db.add_finding("h2.missing", "https://s/a");
  db.add_finding("h2.missing", "https://x/");
  db.exec("UPDATE pages SET resource_type=3 WHERE url='https://s/b_c'");
  auto n = count_pages_with_findings(crawl, {"h1.missing", "h2.missing"});
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 1u);
  auto urls = pages_with_findings(crawl, {"h1.missing", "h2.missing"});
  ASSERT_TRUE(urls);
  EXPECT_EQ(*urls, std::vector<std::string>{"https://s/a"});
  // Reads fail from here on, yet an empty id list still gives 0, because it returns before a read
  // is leased.
  crawl.fail_read = true;
  auto none = count_pages_with_findings(crawl, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(*none, 0u);
}

}  // namespace
}  // namespace quarnel::store
