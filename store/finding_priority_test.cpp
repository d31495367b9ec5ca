/*
 * Runs finding_priority_sum against a test crawl whose finding spans several pages, with a few
 * URLs holding two rows and only five holding imported values. The same data then answers for a
 * missing priority, a plain sum, an exclusion, a column nobody has and a failing read.
 */
#include "store/finding_priority.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using testing::TestCrawlAccess;
using testing::TestCrawlDb;

// Patterns searched as plain substrings.
class SubstringExclusions : public FindingExclusions {
 public:
  explicit SubstringExclusions(std::vector<std::string> p) : patterns_(std::move(p)) {}
  bool empty() const override { return patterns_.empty(); }
  bool matches(std::string_view url) const override {
    for (const auto& p : patterns_)
      if (url.find(p) != std::string_view::npos) return true;
    return false;
  }

 private:
  std::vector<std::string> patterns_;
};

TEST(FindingPriority, SumsEachUrlOnceAcrossPages) {
  TestCrawlDb db;
  TestCrawlAccess crawl(db);
  db.exec(
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<12000) "
      "INSERT INTO urls(url) SELECT 'https://s/' || i FROM n");
  db.exec("INSERT INTO issues(issue_id,url_id,detail) SELECT 'f.x', id, '' FROM urls");
  // A second detail gives the first three URLs two adjacent rows each: 12003 rows, read as pages
  // of 5000, 5000 and 2003.
  db.exec("INSERT INTO issues(issue_id,url_id,detail) SELECT 'f.x', id, 'b' FROM urls WHERE id<=3");
  std::vector<ImportValue> values;
  for (int i = 1; i <= 5; ++i)
    values.push_back({"ga", "https://s/" + std::to_string(i), 0, "t",
                      i == 5 ? std::nullopt : std::optional<double>(i)});
  ASSERT_TRUE(insert_import_values(crawl, {"ga", "f", {}, 0, 0, 0}, {{"clicks", true}}, values));
  SubstringExclusions none({});
  SubstringExclusions two({"https://s/2"});  // also 20, 200, ... without values

  auto absent = finding_priority_sum(crawl, "f.x", std::nullopt, none);
  ASSERT_TRUE(absent);
  // The call succeeds but holds no figure, unlike the 0 of an unknown column below.
  EXPECT_FALSE(*absent);
  auto sum = finding_priority_sum(crawl, "f.x", ImportRef{"ga", "clicks"}, none);
  ASSERT_TRUE(sum && *sum);
  // URL 5 has a value without a number and adds 0. Counting rows instead of URLs would give 16,
  // not 10.
  EXPECT_EQ(**sum, 1 + 2 + 3 + 4);
  auto excluded = finding_priority_sum(crawl, "f.x", ImportRef{"ga", "clicks"}, two);
  ASSERT_TRUE(excluded && *excluded);
  EXPECT_EQ(**excluded, 1 + 3 + 4);
  auto other = finding_priority_sum(crawl, "f.x", ImportRef{"ga", "visits"}, none);
  ASSERT_TRUE(other && *other);
  EXPECT_EQ(**other, 0);
  // A failed read must come back as an error, not as a partial sum.
  crawl.fail_read = true;
  EXPECT_FALSE(finding_priority_sum(crawl, "f.x", ImportRef{"ga", "clicks"}, none));
}

}  // namespace
}  // namespace quarnel::store
