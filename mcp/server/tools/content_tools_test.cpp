#include <gtest/gtest.h>

#include "mcp/server/tools/tool_fixture.h"

namespace quarnel::mcp {
namespace {

namespace json = core::json;
using testing::ToolSite;

TEST(ContentTools, GradesNgramsAndComparisons) {
  ToolSite f;
  const std::string older = f.finished_crawl();
  const std::string newer = f.finished_crawl();
  const std::string home = f.server.url("/");

  auto grade = f.call("content_grade", {{"crawl_id", " " + older}, {"url", home}, {"keyword", "page"}});
  ASSERT_FALSE(grade.error) << grade.text;
  EXPECT_EQ(grade.answer.as_object().members().front().key, "url");
  EXPECT_LE(grade["score"].as_unsigned(), 100u);
  EXPECT_EQ(f.call("content_grade", {{"crawl_id", older + " "}, {"url", home + "nope"}}).text,
            home + "nope is not an HTML page of crawl " + older + " ");

  for (const auto& [min_n, max_n] : std::vector<std::pair<int, int>>{{0, 2}, {3, 2}, {1, 7}}) {
    EXPECT_EQ(f.call("ngrams", {{"crawl_id", "not-even-open"}, {"min_n", min_n}, {"max_n", max_n}}).text,
              "require 1 <= min_n <= max_n <= 6");
  }
  auto ngrams = f.call("ngrams", {{"crawl_id", older}, {"limit", 0}, {"min_count", 1}});
  ASSERT_FALSE(ngrams.error) << ngrams.text;
  EXPECT_EQ(ngrams["returned"].as_unsigned(), 1u);
  EXPECT_EQ(json::serialize(json::Value(ngrams["ngrams"].as_array()[0].as_object().members().size())), "4");

  auto same = f.call("compare_crawls", {{"old_crawl_id", older}, {"new_crawl_id", " " + newer}, {"limit", 0}});
  ASSERT_FALSE(same.error) << same.text;
  EXPECT_EQ(same["new"].as_string(), newer);
  EXPECT_EQ(same["counts"].as_object().find("new_urls")->as_unsigned(), 0u);
  EXPECT_FALSE(same["truncated"].as_bool());
  EXPECT_TRUE(f.call("compare_crawls", {{"old_crawl_id", "a"}, {"new_crawl_id", "b"}})
                  .text.starts_with("not found: crawl 'a' is not open"));
}

}  // namespace
}  // namespace quarnel::mcp
