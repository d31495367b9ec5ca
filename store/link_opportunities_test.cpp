/*
 * Checks the storing, listing, counting and walking of link opportunities against a test database.
 * The fixture stores four records, two of which share source, target and keyword, and the cases
 * read them back mostly through pairs(), which turns a listing into "source>target" strings so
 * that order and content are compared at once. Further cases cover the order of percent-encoded
 * addresses and a replacement that fails midway.
 */
#include "store/link_opportunities.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

class LinkOpportunitiesTest : public ::testing::Test {
 protected:
  // The sources differ in score to fix the default order: high has 9, low has 1, and nopage has no
  // page row and so ranks as 0. The fourth record repeats the pair of the first with another
  // anchor.
  void SetUp() override {
    db.add_page("https://s/high", "link_score=9");
    db.add_page("https://s/low", "link_score=1");
    ASSERT_TRUE(replace_link_opportunities(
        crawl, {{"https://s/low", "https://s/t1", "shoes", "red shoes", "ctx shoes", false},
                {"https://s/high", "https://s/t2", "50%_off", "deal", "50%_off ctx", true},
                {"https://s/nopage", "https://s/t0", "boots", "boot", "only context here", false},
                {"https://s/low", "https://s/t1", "shoes", "second", "kept", false}}));
  }
  // On a failed listing it records the test failure and returns an empty list, leaving `total`
  // untouched.
  std::vector<std::string> pairs(LinkOpportunityQuery q, std::uint64_t limit = 100,
                                 std::int64_t* total = nullptr) {
    auto page = link_opportunities(crawl, q, 0, limit);
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<std::string> out;
    if (!page) return out;
    for (const auto& r : page->rows) out.push_back(r.source + ">" + r.target);
    if (total) *total = page->total;
    return out;
  }
  // Must be declared before `crawl`, which is initialised from it.
  TestCrawlDb db;
  TestCrawlAccess crawl{db};
};

TEST_F(LinkOpportunitiesTest, ReplaceKeepsTheLastOfAPairAndPagesSortAndSearch) {
  auto n = link_opportunity_count(crawl);
  ASSERT_TRUE(n);
  // Four records went in; the two for low and t1 became one.
  EXPECT_EQ(*n, 3);
  std::int64_t total = 0;
  EXPECT_EQ(pairs({}, 100, &total),
            (std::vector<std::string>{"https://s/high>https://s/t2", "https://s/low>https://s/t1",
                                      "https://s/nopage>https://s/t0"}));
  EXPECT_EQ(total, 3);
  EXPECT_EQ(pairs({"   ", {}}).size(), 3u);
  // The signs LIKE treats as wildcards must still find the keyword that contains them.
  EXPECT_EQ(pairs({"50%_off", {}}), (std::vector<std::string>{"https://s/high>https://s/t2"}));
  EXPECT_EQ(pairs({"50%-off", {}}), std::vector<std::string>{});
  EXPECT_EQ(pairs({"boot", {}}), (std::vector<std::string>{"https://s/nopage>https://s/t0"}));
  // The word stands in a stored context, which the search does not look at.
  EXPECT_EQ(pairs({"context", {}}), std::vector<std::string>{});
  // Descending by keyword: shoes, boots, 50%_off.
  EXPECT_EQ(pairs({"", std::pair{LinkOpportunitySort::keyword, true}}),
            (std::vector<std::string>{"https://s/low>https://s/t1", "https://s/nopage>https://s/t0",
                                      "https://s/high>https://s/t2"}));
  auto page = link_opportunities(crawl, {}, 0, 100);
  ASSERT_TRUE(page);
  // Row 1 is low>t1, and its anchor shows that the later of the two records was kept.
  EXPECT_EQ(page->rows[1].anchor, "second");
  EXPECT_TRUE(page->rows[0].via_redirect);
  // An offset past the end is no error: no rows, but still the full total.
  auto beyond = link_opportunities(crawl, {}, 10, 100);
  ASSERT_TRUE(beyond);
  EXPECT_TRUE(beyond->rows.empty());
  EXPECT_EQ(beyond->total, 3);

  std::vector<std::string> walked;
  // The visitor returns false at its second record, so t2, third by target address, is never
  // visited.
  ASSERT_TRUE(all_link_opportunities(crawl, [&](const LinkOpportunity& o) {
    walked.push_back(o.target);
    return walked.size() < 2;
  }));
  EXPECT_EQ(walked, (std::vector<std::string>{"https://s/t0", "https://s/t1"}));

  // Replacing with an empty list clears the set.
  ASSERT_TRUE(replace_link_opportunities(crawl, {}));
  n = link_opportunity_count(crawl);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 0);
}

// Addresses sort as the table shows them: "/セ" after "/t2", though its
// stored "%E3" comes before "t".
TEST_F(LinkOpportunitiesTest, AddressesSortByTheirDecodedForm) {
  const std::string sale = "https://s/%E3%82%BB";  // /セ
  ASSERT_TRUE(replace_link_opportunities(crawl, {{"https://s/nopage", "https://s/t2", "a", "a", "a", false},
                                                 {sale, sale, "b", "b", "b", false}}));
  using S = LinkOpportunitySort;
  EXPECT_EQ(pairs({"", std::pair{S::target, false}}),
            (std::vector<std::string>{"https://s/nopage>https://s/t2", sale + ">" + sale}));
  EXPECT_EQ(pairs({"", std::pair{S::source, false}}),
            (std::vector<std::string>{"https://s/nopage>https://s/t2", sale + ">" + sale}));
  // Descending turns the decoded order round as well, so the encoded address now leads.
  EXPECT_EQ(pairs({"", std::pair{S::source, true}}),
            (std::vector<std::string>{sale + ">" + sale, "https://s/nopage>https://s/t2"}));
  // Without a sort, the same score is ordered by the target as it reads.
  EXPECT_EQ(pairs({}), (std::vector<std::string>{"https://s/nopage>https://s/t2", sale + ">" + sale}));
}

TEST_F(LinkOpportunitiesTest, AFailedReplaceKeepsThePreviousSet) {
  // The trigger lets the DELETE through and aborts the first INSERT, so the three rows found
  // afterwards can only come from the rollback.
  db.exec(
      "CREATE TRIGGER stop BEFORE INSERT ON link_opportunities BEGIN SELECT RAISE(ABORT, 'x'); "
      "END");
  ASSERT_FALSE(
      replace_link_opportunities(crawl, {{"https://s/a", "https://s/b", "k", "a", "c", false}}));
  auto n = link_opportunity_count(crawl);
  ASSERT_TRUE(n);
  EXPECT_EQ(*n, 3);
}

}  // namespace
}  // namespace quarnel::store
