/*
 * Calls the content_grade, ngrams and compare_crawls tools through a ToolSite and checks both the
 * refusal texts and the JSON answers. The first test crawls the fixture's own site twice, while
 * the other two build crawl files by hand so that the address lists and end states are known
 * exactly. Each test has its own ToolSite, so crawl ids and files are not shared between tests.
 */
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

  // The space before the id must not stop the crawl from being found.
  auto grade = f.call("content_grade", {{"crawl_id", " " + older}, {"url", home}, {"keyword", "page"}});
  ASSERT_FALSE(grade.error) << grade.text;
  EXPECT_EQ(grade.answer.as_object().members().front().key, "url");
  EXPECT_LE(grade["score"].as_unsigned(), 100u);
  // The id is found despite its trailing space, yet the refusal quotes it as it was given, space
  // included.
  EXPECT_EQ(f.call("content_grade", {{"crawl_id", older + " "}, {"url", home + "nope"}}).text,
            home + "nope is not an HTML page of crawl " + older + " ");

  // Each pair breaks one part of the rule: 0 is below the minimum, 3 exceeds its own max_n, and 7
  // is above the maximum. The crawl id is unknown on purpose: getting the range message proves
  // that the range is checked before the crawl is looked up.
  for (const auto& [min_n, max_n] : std::vector<std::pair<int, int>>{{0, 2}, {3, 2}, {1, 7}}) {
    EXPECT_EQ(f.call("ngrams", {{"crawl_id", "not-even-open"}, {"min_n", min_n}, {"max_n", max_n}}).text,
              "require 1 <= min_n <= max_n <= 6");
  }
  // A limit of 0 still returns one entry, so it acts as 1.
  auto ngrams = f.call("ngrams", {{"crawl_id", older}, {"limit", 0}, {"min_count", 1}});
  ASSERT_FALSE(ngrams.error) << ngrams.text;
  EXPECT_EQ(ngrams["returned"].as_unsigned(), 1u);
  EXPECT_EQ(json::serialize(json::Value(ngrams["ngrams"].as_array()[0].as_object().members().size())), "4");

  // Two crawls of the same site have no new addresses, so even the smallest limit cuts nothing and
  // truncated stays false. The answer's "new" id comes back without the space.
  auto same = f.call("compare_crawls", {{"old_crawl_id", older}, {"new_crawl_id", " " + newer}, {"limit", 0}});
  ASSERT_FALSE(same.error) << same.text;
  EXPECT_EQ(same["new"].as_string(), newer);
  EXPECT_EQ(same["counts"].as_object().find("new_urls")->as_unsigned(), 0u);
  EXPECT_FALSE(same["truncated"].as_bool());
  // Neither id is open; the old crawl is the one reported.
  EXPECT_TRUE(f.call("compare_crawls", {{"old_crawl_id", "a"}, {"new_crawl_id", "b"}})
                  .text.starts_with("not found: crawl 'a' is not open"));
}

TEST(ContentTools, ComparisonListsAreCutWhileTheCountsStayWhole) {
  ToolSite f;
  // The home address is in every list, so urls(0) is the baseline and urls(count) adds exactly
  // count new addresses to it.
  auto urls = [](std::size_t count) {
    std::vector<std::string> out = {"https://s.test/"};
    for (std::size_t i = 0; i < count; ++i) out.push_back("https://s.test/new-" + std::to_string(i));
    return out;
  };
  const std::string older = f.hand_crawl_in_state(f.dir / "old.quarnel", urls(0), service::CrawlState::finished);
  struct Case {
    std::size_t added;
    json::Object arguments;
    std::size_t listed;
    bool truncated;
  };
  // Without a limit 25 addresses are listed: 30 added are cut, while exactly 25 are not. A limit
  // of 1000 lists all 30, and a limit of 0 lists one of 3.
  const std::vector<Case> cases = {
      {30, {}, 25, true}, {25, {}, 25, false}, {30, {{"limit", 1000}}, 30, false}, {3, {{"limit", 0}}, 1, true}};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    const std::string newer = f.hand_crawl_in_state(f.dir / ("new-" + std::to_string(i) + ".quarnel"), urls(c.added),
                                                    service::CrawlState::finished);
    json::Object arguments = c.arguments;
    arguments.insert_or_assign("old_crawl_id", older);
    arguments.insert_or_assign("new_crawl_id", newer);
    auto compared = f.call("compare_crawls", arguments);
    ASSERT_FALSE(compared.error) << compared.text;
    // The count is that of the addresses added, whatever the limit: in the first case 30 are
    // counted and 25 listed.
    EXPECT_EQ(compared["counts"].as_object().find("new_urls")->as_unsigned(), c.added);
    EXPECT_EQ(compared["new_urls"].as_array().size(), c.listed);
    EXPECT_EQ(compared["truncated"].as_bool(), c.truncated) << c.added;
    // Only the newer crawl is closed, as the baseline's id is used by the next case and by the
    // ngrams call below.
    ASSERT_TRUE(f.run(f.service.close_crawl(newer)));
  }
  // Six is the largest n allowed, and min_n may equal max_n.
  auto widest = f.call("ngrams", {{"crawl_id", older}, {"min_n", 6}, {"max_n", 6}});
  EXPECT_FALSE(widest.error) << widest.text;
}

// Beside a crawl that did not run to its end, the addresses only the other
// crawl has may be ones it had not reached: their count and list are left
// out, and the answer says which crawl is partial, as the window does.
TEST(ContentTools, AComparisonWithAPartialCrawlLeavesTheUnreachedAddressesUnknown) {
  ToolSite f;
  using service::CrawlState;
  // Against few, more adds /b and /c and lacks /a: hence 2 new and 1 removed wherever those are
  // known.
  const std::vector<std::string> few = {"https://s.test/", "https://s.test/a"};
  const std::vector<std::string> more = {"https://s.test/", "https://s.test/b", "https://s.test/c"};
  // A partial older crawl makes the new addresses unknown, and a partial newer crawl the removed
  // ones.
  const struct {
    const char* name;
    CrawlState older;
    CrawlState newer;
    bool new_known;
    bool removed_known;
    std::string note;  // its start; empty: no note
  } cases[] = {
      {"both whole", CrawlState::finished, CrawlState::finished, true, true, ""},
      {"a stopped baseline", CrawlState::paused, CrawlState::finished, false, true,
       "The baseline crawl has not run to its end"},
      {"a stopped current crawl", CrawlState::finished, CrawlState::paused, true, false,
       "The current crawl has not run to its end"},
      {"a failed baseline", CrawlState::failed, CrawlState::finished, false, true,
       "The baseline crawl has not run to its end"},
      {"neither whole", CrawlState::paused, CrawlState::paused, false, false, "Neither crawl has run to its end"},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string older = f.hand_crawl_in_state(f.dir / ("old-" + std::to_string(n) + ".quarnel"), few, c.older);
    // n moves on only here, after the older file's name has used it, so both files of a case share
    // a number.
    const std::string newer = f.hand_crawl_in_state(f.dir / ("new-" + std::to_string(n++) + ".quarnel"), more, c.newer);
    auto compared = f.call("compare_crawls", {{"old_crawl_id", older}, {"new_crawl_id", newer}});
    ASSERT_FALSE(compared.error) << compared.text;
    ASSERT_TRUE(compared["counts"].is_object()) << compared.text;
    const json::Object& counts = compared["counts"].as_object();
    // Tells a key that is absent from one whose value is 0, which would wrongly claim that nothing
    // changed.
    auto count = [&](std::string_view key) {
      const json::Value* found = counts.find(key);
      return found ? json::serialize(*found) : std::string("<left out>");
    };
    EXPECT_EQ(count("new_urls"), c.new_known ? "2" : "<left out>") << compared.text;
    EXPECT_EQ(count("removed_urls"), c.removed_known ? "1" : "<left out>") << compared.text;
    EXPECT_EQ(compared.has("new_urls"), c.new_known) << compared.text;
    EXPECT_EQ(compared.has("removed_urls"), c.removed_known) << compared.text;
    if (c.note.empty()) {
      EXPECT_FALSE(compared.has("note")) << compared.text;
      EXPECT_FALSE(compared.has("old_partial")) << compared.text;
    } else {
      EXPECT_TRUE(compared["note"].as_string().starts_with(c.note)) << compared.text;
      EXPECT_EQ(compared["old_partial"].as_bool(), !c.new_known);
      EXPECT_EQ(compared["new_partial"].as_bool(), !c.removed_known);
    }
  }
}

}  // namespace
}  // namespace quarnel::mcp
