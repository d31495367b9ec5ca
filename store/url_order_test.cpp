/*
 * Checks UrlOrder::page against query_urls, which serves as the reference for rows, order and
 * totals. A fixture fills a small crawl database and sets a content version, without which no id
 * list would outlive a call. The tests then page through varied queries, switch between queries
 * that differ in one field, and change the content under a fixed, a new and an absent version.
 * Requests at a non-zero offset matter throughout, since only those make the kept list.
 */
#include "store/url_order.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

std::vector<std::string> urls_of(const UrlQueryResult& r) {
  std::vector<std::string> out;
  for (const auto& row : r.rows) out.push_back(row.url);
  return out;
}

class UrlOrderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Titles, sizes and statuses tie in places, so the id tie-break shows.
    for (int i = 0; i < 23; ++i) {
      const std::string n = std::to_string(i);
      // 7 and 23 share no factor, so each address from 0 to 22 comes up once, but out of id order:
      // 0, 7, 14, 21, 5 and so on.
      db.add_page("https://s/" + std::to_string((i * 7) % 23), "status=" + std::string(i % 5 == 0 ? "404" : "200") +
                                                                  ", title='T" + std::to_string(i % 4) +
                                                                  "', size=" + std::to_string(i % 3) +
                                                                  (i % 6 == 0 ? ", is_internal=0" : ""));
      if (i % 3 == 0) db.add_finding("h1.missing", "https://s/" + std::to_string((i * 7) % 23));
    }
    // With no version, page() drops its list after every call and the kept path would go untested.
    crawl.version = ContentVersion{1, 1};
  }
  TestCrawlDb db;
  // Built from db, so it must be declared after it.
  TestCrawlAccess crawl{db};
  UrlOrder order;
};

TEST_F(UrlOrderTest, PagesAndTotalsAreThoseOfTheQueryAtEveryOffset) {
  std::vector<UrlQuery> queries(10);
  queries[1].tab = "internal";
  queries[2].filter = "response_codes.4xx";
  queries[3].filter = "h1.missing";
  queries[4].filter = "h1.missing";
  queries[4].exclude_urls = {"https://s/0"};
  queries[5].search = "s/1";
  queries[6].tab = "internal";
  queries[6].sort_by = "title";
  queries[7].sort_by = "size_bytes";
  queries[7].sort_desc = true;
  queries[8].sort_by = "address";
  queries[9].sort_desc = true;
  for (std::size_t i = 0; i < queries.size(); ++i) {
    UrlQuery all = queries[i];
    all.limit = 1000;
    auto expected = query_urls(crawl, all);
    ASSERT_TRUE(expected) << "query " << i;
    std::vector<std::string> paged;
    // Going to total + 3 adds one request at or past the end: with 8 rows the offsets are 0, 3, 6
    // and 9, and the last must give no rows but the same total.
    for (std::uint64_t offset = 0; offset < expected->total + 3; offset += 3) {
      UrlQuery q = queries[i];
      q.offset = offset;
      q.limit = 3;
      auto page = order.page(crawl, q);
      ASSERT_TRUE(page) << "query " << i;
      EXPECT_EQ(page->total, expected->total) << "query " << i;
      const auto urls = urls_of(*page);
      paged.insert(paged.end(), urls.begin(), urls.end());
    }
    EXPECT_EQ(paged, urls_of(*expected)) << "query " << i;
    // The list made at offset 3 is still kept, so this total is its length, not a fresh count.
    UrlQuery count = queries[i];
    count.limit = 0;
    auto counted = order.page(crawl, count);
    ASSERT_TRUE(counted);
    EXPECT_EQ(counted->total, expected->total) << "query " << i;
    EXPECT_TRUE(counted->rows.empty());
  }
  EXPECT_EQ(crawl.reads_out, 0);
  UrlQuery unknown;
  unknown.sort_by = "nonsense";
  EXPECT_FALSE(order.page(crawl, unknown));
}

// The kept order serves only its own query: right after it, a query that
// differs in one field alone gets its own rows.
TEST_F(UrlOrderTest, AQueryDifferingInOneFieldIsNotServedTheKeptOrder) {
  UrlQuery base;
  base.filter = "h1.missing";  // a finding filter, which URLs can be excluded from
  base.sort_by = "title";
  base.offset = 2;
  base.limit = 4;
  std::vector<UrlQuery> variants(5, base);
  variants[0].sort_desc = true;
  variants[1].sort_by = "size_bytes";
  variants[2].filter = "response_codes.4xx";
  variants[3].search = "s/1";
  variants[4].exclude_urls = {"https://s/0"};
  for (std::size_t i = 0; i < variants.size(); ++i) {
    // Asked again each round, because the variant before it replaced the kept list with its own.
    auto kept = order.page(crawl, base);
    ASSERT_TRUE(kept);
    auto expected = query_urls(crawl, variants[i]);
    ASSERT_TRUE(expected) << "variant " << i;
    // If both had the same rows, a variant wrongly served the kept list would pass unnoticed.
    ASSERT_NE(urls_of(*expected), urls_of(*kept)) << "variant " << i << " has rows of its own";
    auto page = order.page(crawl, variants[i]);
    ASSERT_TRUE(page) << "variant " << i;
    EXPECT_EQ(urls_of(*page), urls_of(*expected)) << "variant " << i;
    EXPECT_EQ(page->total, expected->total) << "variant " << i;
  }
}

TEST_F(UrlOrderTest, KeepsItsIdsOnlyWhileTheContentVersionStays) {
  UrlQuery q;
  q.tab = "internal";
  q.offset = 2;  // a first page is counted and limited, never kept
  q.limit = 5;
  const auto total = [&] {
    auto page = order.page(crawl, q);
    EXPECT_TRUE(page);
    return page ? page->total : 0;
  };
  const std::uint64_t before = total();
  db.add_page("https://s/new");
  EXPECT_EQ(total(), before) << "same version: the kept ids serve";
  crawl.version = ContentVersion{1, 2};
  EXPECT_EQ(total(), before + 1);
  crawl.version.reset();  // an access that cannot tell keeps nothing
  db.add_page("https://s/new2");
  EXPECT_EQ(total(), before + 2);
  // The version is as absent as before, yet this page counts at once: the ids are read anew on
  // each call.
  db.add_page("https://s/new3");
  EXPECT_EQ(total(), before + 3);
}

}  // namespace
}  // namespace quarnel::store
