#include "export/exclusion_matcher.h"

#include <gtest/gtest.h>

#include "export/finding_counts.h"
#include "store/test_crawl_db.h"

namespace quarnel::exporting {
namespace {

TEST(CompileExcludePattern, WildcardsAndRegularExpressions) {
  struct Case {
    const char* pattern;
    const char* url;
    bool matches;
  };
  const Case cases[] = {
      {"/wp-admin/", "https://a.test/wp-admin/x", true},
      {"*.pdf", "https://a.test/doc.pdf?x=1", true},  // not anchored
      {"/p?ge", "https://a.test/page", true},
      {"/p?ge", "https://a.test/pge", false},
      {"a.b*", "https://aXb.test/", false},  // the dot of a wildcard is literal
      {"a.b", "https://aXb.test/", true},    // no wildcard: a regular expression
      {"^https://a\\.test/$", "https://a.test/", true},
      {"^https://a\\.test/$", "https://a.test/x", false},
      {"(x|y)+z", "https://a.test/xyz", true},
      {"  /trim/  ", "https://a.test/trim/", true},
  };
  for (const Case& c : cases) {
    auto matcher = crawl_exclusion_matcher({c.pattern}, std::nullopt);
    ASSERT_TRUE(matcher.ok()) << c.pattern << ": " << matcher.error().to_string();
    EXPECT_EQ(matcher->matches(c.url), c.matches) << c.pattern << " on " << c.url;
  }
  auto empty = compile_exclude_pattern("   ");
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "empty exclude pattern");
  auto bad = compile_exclude_pattern("a(b");
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message.rfind("invalid pattern: ", 0), 0u) << bad.error().message;
}

TEST(CrawlExclusionMatcher, PlainTextsAndExpressionsTogether) {
  // Plain texts, expressions with flags of their own and wildcards side by
  // side: a URL is excluded when any one of them matches.
  auto matcher = crawl_exclusion_matcher({"/wp-admin/", "(?i)/CART$", "*.pdf", "/k1$|/k2$", "/x+y/"}, std::nullopt);
  ASSERT_TRUE(matcher.ok());
  const std::pair<const char*, bool> cases[] = {
      {"https://s.test/wp-admin/", true},  {"https://s.test/WP-ADMIN/", false}, {"https://s.test/Cart", true},
      {"https://s.test/cart/x", false},     {"https://s.test/f.pdf", true},      {"https://s.test/k2", true},
      {"https://s.test/xxy/", true},        {"https://s.test/x+y/", false},      {"https://d.test/", false},
  };
  for (const auto& [url, excluded] : cases) EXPECT_EQ(matcher->matches(url), excluded) << url;
  // The flag of one expression stays with it.
  auto scoped = crawl_exclusion_matcher({"(?i)/a$", "/B$"}, std::nullopt);
  ASSERT_TRUE(scoped.ok());
  EXPECT_TRUE(scoped->matches("https://s.test/A"));
  EXPECT_FALSE(scoped->matches("https://s.test/b"));
}

TEST(CrawlExclusionMatcher, JoinsSettingsAndCrawlPatternsOnce) {
  auto matcher = crawl_exclusion_matcher({"/a/", " ", "/b/"}, std::vector<std::string>{"/b/", "", "/c/"});
  ASSERT_TRUE(matcher.ok());
  EXPECT_EQ(matcher->patterns(), (std::vector<std::string>{"/a/", "/b/", "/c/"}));
  EXPECT_TRUE(matcher->matches("https://s.test/c/x"));
  EXPECT_FALSE(matcher->matches("https://s.test/d/"));

  auto none = crawl_exclusion_matcher({}, std::nullopt);  // unreadable crawl configuration
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());
  EXPECT_FALSE(none->matches("https://s.test/"));

  auto bad = crawl_exclusion_matcher({"/ok/"}, std::vector<std::string>{"[unclosed"});
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message.rfind("invalid pattern: ", 0), 0u);
}

// Counts the reads so a test can tell whether finding rows were read.
class CountingAccess : public store::testing::TestCrawlAccess {
 public:
  using TestCrawlAccess::TestCrawlAccess;
  store::StoreResult<store::ConnectionLease> read_connection() override {
    ++reads;
    return TestCrawlAccess::read_connection();
  }
  int reads = 0;
};

class FindingCountsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_finding("h1.missing", "https://s.test/a");
    db.add_finding("h1.missing", "https://s.test/admin/b");
    db.add_finding("h1.missing", "https://s.test/admin/b", "second detail");
    db.add_finding("page_titles.missing", "https://s.test/admin/c");
  }
  ExclusionMatcher matcher(std::vector<std::string> patterns) {
    auto m = crawl_exclusion_matcher(patterns, std::nullopt);
    EXPECT_TRUE(m.ok());
    return m.ok() ? std::move(*m) : ExclusionMatcher{};
  }
  store::testing::TestCrawlDb db;
  CountingAccess crawl{db};
  FindingCountCache cache;
};

TEST_F(FindingCountsTest, WithoutPatternsTheStoreCountsComeBackAsTheyAre) {
  auto counts = finding_counts_after_exclusions(crawl, matcher({}), cache);
  ASSERT_TRUE(counts.ok());
  EXPECT_EQ(*counts, (store::FindingCounts{{"h1.missing", 2}, {"page_titles.missing", 1}}));
  EXPECT_EQ(crawl.reads, 1);  // the counts alone, no finding rows
}

TEST_F(FindingCountsTest, ExcludedUrlsDoNotCountAndTheResultIsCached) {
  const ExclusionMatcher admin = matcher({"/admin/"});
  auto counts = finding_counts_after_exclusions(crawl, admin, cache);
  ASSERT_TRUE(counts.ok());
  // A finding whose URLs are all excluded counts 0.
  EXPECT_EQ(*counts, (store::FindingCounts{{"h1.missing", 1}, {"page_titles.missing", 0}}));
  const int first_reads = crawl.reads;
  EXPECT_EQ(first_reads, 1);  // one pass over every finding row gives both counts

  auto again = finding_counts_after_exclusions(crawl, admin, cache);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, *counts);
  EXPECT_EQ(crawl.reads, first_reads);  // nothing read: the data did not change

  // Other patterns, or new data, count again.
  auto other = finding_counts_after_exclusions(crawl, matcher({"/a$"}), cache);
  ASSERT_TRUE(other.ok());
  EXPECT_EQ(*other, (store::FindingCounts{{"h1.missing", 1}, {"page_titles.missing", 1}}));
  // A finding that moves to an excluded URL leaves the raw counts as they
  // were; the crawl's data changed all the same.
  ASSERT_TRUE(finding_counts_after_exclusions(crawl, admin, cache).ok());
  db.exec("DELETE FROM issues WHERE url_id=(SELECT id FROM urls WHERE url='https://s.test/a')");
  db.add_finding("h1.missing", "https://s.test/admin/e");
  auto moved = finding_counts_after_exclusions(crawl, admin, cache);
  ASSERT_TRUE(moved.ok());
  EXPECT_EQ(*moved, (store::FindingCounts{{"h1.missing", 0}, {"page_titles.missing", 0}}));
}

TEST_F(FindingCountsTest, RowsAreReadInPagesAcrossTheirBoundary) {
  store::testing::TestCrawlDb big;
  big.exec("BEGIN");
  for (int i = 0; i < 5003; ++i) {
    big.add_finding("url.too_long", "https://s.test/" + std::string(i % 2 ? "x/" : "") + std::to_string(i));
  }
  big.exec("COMMIT");
  store::testing::TestCrawlAccess access(big);
  auto n = count_finding_urls(access, "url.too_long", matcher({"/x/"}));
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(*n, 2502);
}

TEST_F(FindingCountsTest, ReadFailuresComeBack) {
  crawl.fail_read = true;
  auto counts = finding_counts_after_exclusions(crawl, matcher({"/admin/"}), cache);
  ASSERT_FALSE(counts.ok());
  EXPECT_EQ(counts.error().to_string(), "storage: cannot open reader");
}

}  // namespace
}  // namespace quarnel::exporting
