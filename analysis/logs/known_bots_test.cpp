/*
 * Tests the recognition of bots by user agent, their display names, and the counting per URL, bot
 * and day. The recognition tests go through bot_of, which turns an index into an id, so that a
 * failure shows a name. The aggregation tests feed single hits to record_bot_hit and compare what
 * bot_rows makes of them, with the URL limit lowered in one test to reach it with three URLs.
 */
#include "analysis/logs/known_bots.h"

#include <gtest/gtest.h>

namespace quarnel::analysis {
namespace {

using namespace std::chrono;

// The view passed on points into `agent`, which lives until the call returns; the id is copied out
// of the table.
std::optional<std::string> bot_of(const std::optional<std::string>& agent) {
  std::optional<std::string_view> view;
  if (agent) view = *agent;
  auto index = identify_bot(view);
  if (!index) return std::nullopt;
  return std::string(KNOWN_BOTS[*index].id);
}

// "ChatGPT-User/1.0 GPTBot/1.1" must give gptbot: the order of the table decides, not the order in
// the text. "Googlebotty" shows that a token matches inside a longer word, and "BINGBOT/2.0" that
// case is ignored. An absent user agent and one of "-" both name no bot.
TEST(KnownBots, IdentifiesTheFirstTableRowNamed) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {"Mozilla/5.0 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)", "googlebot"},
      {"Googlebotty", "googlebot"},
      {"Mozilla/5.0 (compatible; Google-Extended)", std::nullopt},
      {"Applebot-Extended/0.1", std::nullopt},
      {"Applebot/0.1", "applebot"},
      {"ChatGPT-User/1.0 GPTBot/1.1", "gptbot"},
      {"BINGBOT/2.0", "bingbot"},
      {"Mozilla/5.0 (compatible; ClaudeBot/1.0)", "claudebot"},
      {"meta-externalagent/1.1", "meta_externalagent"},
      {"-", std::nullopt},
      {"Mozilla/5.0 Firefox/120.0", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [agent, expected] : cases) {
    EXPECT_EQ(bot_of(agent), expected) << agent.value_or("(none)");
  }
}

// What each bot really sends, as its operator documents it: a misspelt
// token in the table would miss its bot.
TEST(KnownBots, RealUserAgentsOfEveryBot) {
  struct Case {
    std::string_view id;
    BotFamily family;
    std::string_view agent;
  };
  // The cases stand in the order of KNOWN_BOTS, since the loop below pairs the two by index. A bot
  // added to the table needs its case at the same position.
  const Case cases[] = {
      {"gptbot", BotFamily::ai,
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; GPTBot/1.2; +https://openai.com/gptbot)"},
      {"oai_searchbot", BotFamily::ai,
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); compatible; OAI-SearchBot/1.0; "
       "+https://openai.com/searchbot"},
      {"chatgpt_user", BotFamily::ai,
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko); compatible; ChatGPT-User/1.0; +https://openai.com/bot"},
      {"claudebot", BotFamily::ai,
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; ClaudeBot/1.0; +claudebot@anthropic.com)"},
      {"anthropic_ai", BotFamily::ai, "Mozilla/5.0 (compatible; anthropic-ai/1.0; +http://www.anthropic.com/bot.html)"},
      {"perplexitybot", BotFamily::ai,
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; PerplexityBot/1.0; "
       "+https://perplexity.ai/perplexitybot)"},
      {"perplexity_user", BotFamily::ai,
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Perplexity-User/1.0; "
       "+https://perplexity.ai/perplexity-user)"},
      {"ccbot", BotFamily::ai, "CCBot/2.0 (https://commoncrawl.org/faq/)"},
      {"bytespider", BotFamily::ai,
       "Mozilla/5.0 (Linux; Android 5.0) AppleWebKit/537.36 (KHTML, like Gecko) Mobile Safari/537.36 "
       "(compatible; Bytespider; spider-feedback@bytedance.com)"},
      {"amazonbot", BotFamily::ai,
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; Amazonbot/0.1; "
       "+https://developer.amazon.com/support/amazonbot) Chrome/119.0.6045.214 Safari/537.36"},
      {"meta_externalagent", BotFamily::ai,
       "meta-externalagent/1.1 (+https://developers.facebook.com/docs/sharing/webmasters/crawler)"},
      {"duckassistbot", BotFamily::ai, "DuckAssistBot/1.0; (+http://duckduckgo.com/duckassistbot.html)"},
      {"googlebot", BotFamily::search,
       "Mozilla/5.0 (Linux; Android 6.0.1; Nexus 5X Build/MMB29P) AppleWebKit/537.36 (KHTML, like Gecko) "
       "Chrome/126.0.6478.126 Mobile Safari/537.36 (compatible; Googlebot/2.1; +http://www.google.com/bot.html)"},
      {"bingbot", BotFamily::search,
       "Mozilla/5.0 AppleWebKit/537.36 (KHTML, like Gecko; compatible; bingbot/2.0; +http://www.bing.com/bingbot.htm) "
       "Chrome/116.0.1938.76 Safari/537.36"},
      {"applebot", BotFamily::search,
       "Mozilla/5.0 (Macintosh; Intel Mac OS X 10_15_5) AppleWebKit/605.1.15 (KHTML, like Gecko) Version/13.1.1 "
       "Safari/605.1.15 (Applebot/0.1; +http://www.apple.com/go/applebot)"},
      {"yandexbot", BotFamily::search, "Mozilla/5.0 (compatible; YandexBot/3.0; +http://yandex.com/bots)"},
  };
  // Has to stop the test on a mismatch: with fewer cases than bots the loop would read past the
  // end of the array.
  ASSERT_EQ(std::size(cases), KNOWN_BOTS.size());
  for (std::size_t i = 0; i < KNOWN_BOTS.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(KNOWN_BOTS[i].id, c.id);
    EXPECT_EQ(KNOWN_BOTS[i].family, c.family) << c.id;
    // The complete user agent must lead to this very row, which also shows that no earlier token
    // occurs in it.
    EXPECT_EQ(bot_of(std::string(c.agent)), std::string(c.id)) << c.agent;
  }
}

TEST(KnownBots, DisplayNames) {
  EXPECT_EQ(bot_display_name("anthropic_ai"), "Anthropic AI");
  EXPECT_EQ(bot_display_name("meta_externalagent"), "Meta External Agent");
  // An id outside the table comes back unchanged.
  EXPECT_EQ(bot_display_name("somebot"), "somebot");
}

LogTime at(int y, unsigned m, unsigned d, int h, int min) {
  return sys_days(year{y} / month{m} / day{d}) + hours(h) + minutes(min);
}

// Four bot hits and one browser hit on two URLs, chosen so that they cross midnight and include
// statuses outside the counted classes.
TEST(BotAggregation, CountsPerUrlBotAndDay) {
  BotAggregation state;
  std::uint64_t bot_lines = 0;
  const std::string google = "Googlebot/2.1";
  const std::string gpt = "GPTBot/1.0";
  const std::string firefox = "Firefox";
  // The two Googlebot hits are two minutes apart but on either side of midnight UTC, so they share
  // one URL row and fall into two day rows. Their statuses 304 and 418 go to s3xx and s4xx, and
  // their sizes add up to 15.
  record_bot_hit(state, bot_lines, "https://s.test/a", google, at(2024, 10, 10, 23, 59), 304, 10);
  record_bot_hit(state, bot_lines, "https://s.test/a", google, at(2024, 10, 11, 0, 1), 418, 5);
  // Statuses 101 and 0 belong to none of the four classes, yet both hits and their bytes must
  // count.
  record_bot_hit(state, bot_lines, "https://s.test/a", gpt, at(2024, 10, 11, 0, 2), 101, 7);
  record_bot_hit(state, bot_lines, "https://s.test/a", gpt, at(2024, 10, 11, 0, 3), 0, 0);
  // Names no known bot, so it leaves no trace: "/b" gets no row and `bot_lines` stays at 4.
  record_bot_hit(state, bot_lines, "https://s.test/b", firefox, at(2024, 10, 11, 0, 3), 200, 1);
  EXPECT_EQ(bot_lines, 4u);

  const BotRows rows = bot_rows(state);
  // Stops the test here if a row is missing, because the checks below index into the rows.
  ASSERT_EQ(rows.hits.size(), 2u);
  // Rows by URL then bot id: googlebot before gptbot.
  EXPECT_EQ(rows.hits[0], (BotHitRow{.url = "https://s.test/a",
                                     .bot_id = "googlebot",
                                     .hits = 2,
                                     .s2xx = 0,
                                     .s3xx = 1,
                                     .s4xx = 1,
                                     .s5xx = 0,
                                     .bytes = 15,
                                     .first = at(2024, 10, 10, 23, 59),
                                     .last = at(2024, 10, 11, 0, 1)}));
  EXPECT_EQ(rows.hits[1].bot_id, "gptbot");
  EXPECT_EQ(rows.hits[1].hits, 2u);
  // The sum is 0 although the row has two hits.
  EXPECT_EQ(rows.hits[1].s2xx + rows.hits[1].s3xx + rows.hits[1].s4xx + rows.hits[1].s5xx, 0u);
  EXPECT_EQ(rows.hits[1].bytes, 7u);

  // Sorted by day and then by id. Both GPTBot hits fall on the 11th and share one row.
  const std::vector<BotDayRow> days = {
      {year{2024} / 10 / 10, "googlebot", 1},
      {year{2024} / 10 / 11, "googlebot", 1},
      {year{2024} / 10 / 11, "gptbot", 2},
  };
  EXPECT_EQ(rows.days, days);
  EXPECT_FALSE(rows.urls_capped);
}

TEST(BotAggregation, UrlLimitDropsNewUrlsOnly) {
  BotAggregation state;
  // Set before the first hit, since the limit is read whenever a new URL arrives.
  state.url_limit = 2;
  std::uint64_t bot_lines = 0;
  const std::string agent = "bingbot";
  const LogTime t = at(2024, 1, 1, 0, 0);
  record_bot_hit(state, bot_lines, "u1", agent, t, 200, 0);
  record_bot_hit(state, bot_lines, "u2", agent, t, 200, 0);
  record_bot_hit(state, bot_lines, "u3", agent, t, 200, 0);  // dropped
  record_bot_hit(state, bot_lines, "u1", agent, t, 200, 0);  // still counted
  // All four lines name a bot, and the dropped one counts here as well.
  EXPECT_EQ(bot_lines, 4u);
  const BotRows rows = bot_rows(state);
  // The flag is set by the refusal of u3; merely reaching the limit with u2 does not set it.
  EXPECT_TRUE(rows.urls_capped);
  ASSERT_EQ(rows.hits.size(), 2u);
  // u1 sorts first and has both its hits, the second of them recorded after the limit had been
  // met.
  EXPECT_EQ(rows.hits[0].hits, 2u);
  ASSERT_EQ(rows.days.size(), 1u);
  // Two hits of u1 and one of u2. The hit of u3 was dropped before the day was counted, so this is
  // one less than `bot_lines`.
  EXPECT_EQ(rows.days[0].hits, 3u);
}

}  // namespace
}  // namespace quarnel::analysis
