/*
 * Checks the site-wide findings and the single-bot robots test on small hand-made page lists and
 * robots.txt texts. The expected lists compare order as well as content, so they also fix the
 * sequence in which findings are raised.
 */
#include "analysis/site/geo_site.h"

#include <gtest/gtest.h>

#include "analysis/site/summary_builders.h"

namespace quarnel::analysis {
namespace {

using testing::page_summary;
using testing::with;
namespace flags = summary_flag;

const std::string S = "https://shop.test/";

// Collects the findings of one call in a fresh vector, so that cases do not see each other's
// results.
std::vector<Finding> run(const std::vector<PageSummary>& pages, core::SiteFacts facts) {
  std::vector<Finding> out;
  geo_site_findings(pages, facts, out);
  return out;
}

TEST(GeoSite, LlmsTxtMissing) {
  // The start page stands second on purpose: the finding must land on it and not on the first
  // internal page.
  const std::vector<PageSummary> pages = {page_summary(S + "a"), with(page_summary(S), flags::is_start_url)};
  // The doubled slash at the end of the origin must not keep the pages from counting as under the
  // site.
  EXPECT_EQ(run(pages, {.origin = "https://shop.test//", .robots_txt = {}, .llms_txt_status = 404}),
            (std::vector<Finding>{{"geo.llms_txt_missing", S, std::nullopt}}));
  EXPECT_EQ(run(pages, {.origin = "https://shop.test", .robots_txt = {}, .llms_txt_status = 410}).size(), 1u);
  // Just 404 and 410 mean a missing file; a 403, or a status of 0, raises nothing.
  for (std::uint16_t status : {0, 200, 403}) {
    EXPECT_TRUE(run(pages, {.origin = "https://shop.test", .robots_txt = {}, .llms_txt_status = status}).empty());
  }
  // Without a start page, the first internal page under the site.
  EXPECT_EQ(run({page_summary(S + "b"), page_summary(S + "a")},
                {.origin = "https://shop.test", .robots_txt = {}, .llms_txt_status = 404})[0]
                .url,
            S + "b");
  // Nothing under the origin: nothing raised.
  EXPECT_TRUE(run({page_summary("https://other.test/")},
                  {.origin = "https://shop.test", .robots_txt = {}, .llms_txt_status = 404})
                  .empty());
}

TEST(GeoSite, BlockedAiCrawlers) {
  const std::string robots =
      "User-agent: GPTBot\nDisallow: /private/\n\n"
      "User-agent: ClaudeBot\nUser-agent: CCBot\nDisallow: /both/\n";
  // Of the four pages under /private/, just "private/a" may be reported: the others are a 301, a
  // page without the HTML flag and a 404.
  const std::vector<PageSummary> pages = {
      page_summary(S + "both/x"),
      page_summary(S + "open"),
      page_summary(S + "private/a"),
      with(page_summary(S + "private/moved", 301), flags::is_redirect),
      with(page_summary(S + "private/img.png"), 0, flags::is_html),
      page_summary(S + "private/gone", 404),
  };
  // Findings go page by page, and within a page by the crawler table's order, with the joined
  // summary last.
  const std::vector<Finding> want = {
      {"geo.bot_claudebot", S + "both/x", std::nullopt},
      {"geo.bot_ccbot", S + "both/x", std::nullopt},
      {"geo.ai_bots_blocked", S + "both/x", "ClaudeBot, CCBot"},
      {"geo.bot_gptbot", S + "private/a", std::nullopt},
      {"geo.ai_bots_blocked", S + "private/a", "GPTBot"},
  };
  EXPECT_EQ(run(pages, {.origin = "https://shop.test", .robots_txt = robots, .llms_txt_status = 200}), want);
  // The "*" rules shared by every crawler without a group of its own; the
  // query is part of what the rules match.
  const std::string shared = "User-agent: *\nDisallow: /all/\nDisallow: /*?print\n\nUser-agent: GPTBot\nAllow: /\n";
  std::vector<Finding> everyone;
  for (const PageSummary& p : {page_summary(S + "all/a"), page_summary(S + "b?print=1"), page_summary(S + "b?x=1")}) {
    const std::vector<Finding> got =
        run({p}, {.origin = "https://shop.test", .robots_txt = shared, .llms_txt_status = 200});
    everyone.insert(everyone.end(), got.begin(), got.end());
  }
  // One crawler has a group that allows everything, so a blocked page gives 13 crawler findings
  // and one summary, 14 in all. Two of the three pages are blocked, which makes 28; "b?x=1" adds
  // none.
  ASSERT_EQ(everyone.size(), 2 * AI_CRAWLERS.size());
  EXPECT_EQ(everyone[0], (Finding{"geo.bot_oai_searchbot", S + "all/a", std::nullopt}));
  // Index 13 is the last finding of the first page, its summary.
  EXPECT_EQ(everyone[AI_CRAWLERS.size() - 1].issue_id, "geo.ai_bots_blocked");
  // The two tokens and the separator are 13 + 2 + 12 = 27 characters long.
  EXPECT_EQ(everyone[AI_CRAWLERS.size() - 1].detail->substr(0, 27), "OAI-SearchBot, ChatGPT-User");
  EXPECT_EQ(everyone.back().url, S + "b?print=1");
  // No "disallow" anywhere: nothing can be blocked.
  EXPECT_TRUE(ai_bot_rules(std::string("User-agent: *\nAllow: /\n")).empty());
  EXPECT_TRUE(ai_bot_rules(std::string("  \n")).empty());
  EXPECT_TRUE(ai_bot_rules(std::nullopt).empty());
  // Crawlers that robots.txt does not name still get rules, so the result covers the whole table.
  EXPECT_EQ(ai_bot_rules(robots).size(), AI_CRAWLERS.size());
}

TEST(GeoSite, RobotsTestForKnownBots) {
  const std::optional<std::string> robots = std::string("User-agent: Googlebot\nDisallow: /g/\n");
  EXPECT_TRUE(bots_blocked_by_robots(robots, "googlebot", S + "g/x"));
  EXPECT_FALSE(bots_blocked_by_robots(robots, "googlebot", S + "h/x"));
  // Neither a group of its own nor a "*" group applies to this bot, so the path closed to another
  // bot stays open to it.
  EXPECT_FALSE(bots_blocked_by_robots(robots, "bingbot", S + "g/x"));
  const std::optional<std::string> all = std::string("User-agent: *\nDisallow: /\n");
  EXPECT_TRUE(bots_blocked_by_robots(all, "bingbot", S));
  EXPECT_FALSE(bots_blocked_by_robots(all, "Googlebot", S));  // ids are exact
  EXPECT_FALSE(bots_blocked_by_robots(all, "nobot", S));
  EXPECT_FALSE(bots_blocked_by_robots(std::nullopt, "googlebot", S));
}

}  // namespace
}  // namespace quarnel::analysis
