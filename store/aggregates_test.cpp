/*
 * Checks the crawl-wide aggregate reads against a small test crawl database. Tests that need data
 * fill a TestCrawlDb with pages and findings, then read it back through a TestCrawlAccess built on
 * it. The expected values pin the edges: which URLs count as pages, which side of a bucket bound a
 * time falls on, and what is left out.
 */
#include "store/aggregates.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

// Doubled slashes collapse into one folder step, slashes after ? or # open no folder, and a URL
// without a scheme has no prefixes at all.
TEST(Aggregates, DirectoryPrefixes) {
  using V = std::vector<std::string>;
  const std::vector<std::pair<std::string, V>> cases = {
      {"https://o/a/b/page.html?x=1", {"https://o/", "https://o/a/", "https://o/a/b/"}},
      {"https://o/a//b/", {"https://o/", "https://o/a/", "https://o/a/b/"}},
      {"https://o", {"https://o/"}},
      {"https://o/?q=/a/", {"https://o/"}},
      {"https://o/#top/", {"https://o/"}},
      {"no-scheme/a/", {}},
  };
  for (const auto& [url, prefixes] : cases) EXPECT_EQ(directory_prefixes(url), prefixes) << url;
}

// For the root, x.html and /a/b/ are the 2 pages, only x.html is indexable because /a/b/ has
// indexability 1, and the two images bring the URLs to 4. The external URL with status 500 and the
// URL without a scheme must leave no trace.
TEST(Aggregates, DirectoryCountsOfInternalUrlsAndTheirHtmlPages) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  db.add_page("https://o/a/x.html");
  db.add_page("https://o/a/b/", "indexability=1, status=301");
  db.add_page("https://o/a/pic.png", "resource_type=3, status=404");
  db.add_page("https://o/c/gone.png", "resource_type=3, status=404");  // a folder of files alone
  db.add_page("https://e/a/", "is_internal=0, status=500");
  db.add_page("nothing");
  auto counts = directory_counts(crawl);
  ASSERT_TRUE(counts);
  // A folder takes the worst status inside it: the broken image darkens
  // /a/ and the root, the redirect /a/b/. Pages are the HTML pages alone,
  // URLs are every internal URL, so /c/ is a folder without pages.
  EXPECT_EQ(*counts, (std::vector<DirectoryCount>{{"https://o/", 2, 1, 404, 4},
                                                  {"https://o/a/", 2, 1, 404, 3},
                                                  {"https://o/a/b/", 1, 0, 301, 1},
                                                  {"https://o/c/", 0, 0, 404, 1}}));
}

// Each pair is tried both ways round, so the result may not depend on argument order.
TEST(Aggregates, WorseStatusRanksErrorsThenNoResponseThenRedirects) {
  const struct {
    std::uint16_t a, b, worse;
  } cases[] = {{200, 301, 301}, {301, 0, 0}, {0, 404, 404}, {404, 503, 503}, {200, 204, 204},
               {101, 200, 101}, {302, 301, 302}, {0, 0, 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(worse_status(c.a, c.b), c.worse) << c.a << " " << c.b;
    EXPECT_EQ(worse_status(c.b, c.a), c.worse) << c.b << " " << c.a;
  }
}

// Eleven bounds give twelve buckets, the last one open-ended. A lower bound belongs to its bucket:
// 100 ms lands in 100-200 and 10000 ms in the last. External URLs count, while the 5 ms page with
// status 0 does not, so the first bucket stays empty.
TEST(Aggregates, ResponseTimeHistogram) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  const std::vector<std::uint64_t> bounds(std::begin(RESPONSE_TIME_BOUNDS_MS),
                                          std::end(RESPONSE_TIME_BOUNDS_MS));
  auto empty = response_time_histogram(crawl, bounds);
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->size(), 12u);
  for (const auto& b : *empty) EXPECT_EQ(b.count, 0u);
  EXPECT_EQ((*empty)[11], (ResponseTimeBucket{10000, std::nullopt, 0}));

  db.add_page("https://o/1", "status=200, response_ms=100");
  db.add_page("https://o/2", "status=200, response_ms=9999");
  db.add_page("https://o/3", "status=200, response_ms=10000");
  db.add_page("https://o/4", "status=200, response_ms=20000, is_internal=0");
  db.add_page("https://o/5", "status=0, response_ms=5");
  auto h = response_time_histogram(crawl, bounds);
  ASSERT_TRUE(h);
  EXPECT_EQ((*h)[1], (ResponseTimeBucket{100, 200, 1}));
  EXPECT_EQ((*h)[0].count, 0u);
  EXPECT_EQ((*h)[10], (ResponseTimeBucket{5000, 10000, 1}));
  EXPECT_EQ((*h)[11].count, 2u);
}

TEST(Aggregates, UrlsWithFindingsOnceEachAndOnlyInternalHtml) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  db.add_page("https://o/a");
  db.add_page("https://o/img", "resource_type=3");
  db.add_page("https://e/", "is_internal=0");
  db.add_finding("h1.missing", "https://o/a");
  db.add_finding("h2.missing", "https://o/a");
  db.add_finding("h1.missing", "https://o/img");
  db.add_finding("h1.missing", "https://e/");
  std::vector<std::string> seen;
  ASSERT_TRUE(for_each_url_with_findings(crawl, {"h1.missing", "h2.missing"},
                                         [&](const std::string& u) { seen.push_back(u); }));
  EXPECT_EQ(seen, std::vector<std::string>{"https://o/a"});
  // With both failure switches on, an empty id list must still succeed and visit nothing, so it
  // has to return before it flushes or reads.
  crawl.fail_read = true;
  crawl.fail_flush = true;
  ASSERT_TRUE(
      for_each_url_with_findings(crawl, {}, [&](const std::string& u) { seen.push_back(u); }));
  EXPECT_EQ(seen.size(), 1u);
}

}  // namespace
}  // namespace quarnel::store
