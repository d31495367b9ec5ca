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

TEST(ContentTools, ComparisonListsAreCutWhileTheCountsStayWhole) {
  ToolSite f;
  auto urls = [](std::size_t count) {
    std::vector<std::string> out = {"https://s.test/"};
    for (std::size_t i = 0; i < count; ++i) out.push_back("https://s.test/new-" + std::to_string(i));
    return out;
  };
  const std::string older = f.hand_crawl(f.dir / "old.quarnel", urls(0));
  struct Case {
    std::size_t added;
    json::Object arguments;
    std::size_t listed;
    bool truncated;
  };
  const std::vector<Case> cases = {
      {30, {}, 25, true}, {25, {}, 25, false}, {30, {{"limit", 1000}}, 30, false}, {3, {{"limit", 0}}, 1, true}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string newer = f.hand_crawl(f.dir / ("new-" + std::to_string(i) + ".quarnel"), urls(c.added));
    json::Object arguments = c.arguments;
    arguments.insert_or_assign("old_crawl_id", older);
    arguments.insert_or_assign("new_crawl_id", newer);
    auto compared = f.call("compare_crawls", arguments);
    ASSERT_FALSE(compared.error) << compared.text;
    EXPECT_EQ(compared["counts"].as_object().find("new_urls")->as_unsigned(), c.added);
    EXPECT_EQ(compared["new_urls"].as_array().size(), c.listed);
    EXPECT_EQ(compared["truncated"].as_bool(), c.truncated) << c.added;
    ASSERT_TRUE(f.run(f.service.close_crawl(newer)));
  }
  auto widest = f.call("ngrams", {{"crawl_id", older}, {"min_n", 6}, {"max_n", 6}});
  EXPECT_FALSE(widest.error) << widest.text;
}

}  // namespace
}  // namespace quarnel::mcp
