/*
 * Runs log_findings against a small crawl and compares the findings it stores. A test imports bot
 * hits with a chosen log window, calls run(), and checks the sorted result. The import has to come
 * before the run, because the findings are computed from what the crawl holds at that moment.
 */
#include "analysis/logs/log_findings.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "analysis/logs/known_bots.h"
#include "analysis/site/test_crawl.h"
#include "store/findings.h"

namespace quarnel::analysis {
namespace {

using namespace std::chrono;
using testing::html_page;
using testing::resource;
using testing::TestCrawl;

// Days fall in October 2024, so day_at(7, 23, 59) is one minute short of seven days after
// day_at(1).
store::DateTime day_at(int d, int h = 0, int m = 0) {
  return store::DateTime(sys_days(year{2024} / 10 / d) + hours(h) + minutes(m));
}

// The bot id has to be one that find_known_bot knows, since its result is dereferenced for the
// family. The hit counts as a 2xx only when both error counts are zero.
store::BotHit hit(const std::string& url, const std::string& bot, std::uint64_t s4xx = 0,
                  std::uint64_t s5xx = 0, bool blocked = false) {
  store::BotHit h;
  h.url = url;
  h.bot_id = bot;
  h.family = find_known_bot(bot)->family;
  h.hits = 1;
  h.first = h.last = day_at(1);
  h.s2xx = s4xx + s5xx == 0 ? 1 : 0;
  h.s4xx = s4xx;
  h.s5xx = s5xx;
  h.robots_blocked = blocked;
  return h;
}

class LogFindingsTest : public ::testing::Test {
 protected:
  // Three internal indexable pages can be reported as never hit. The other three entries each miss
  // one condition of that check: indexable, internal or HTML.
  void SetUp() override {
    auto noindex = html_page("https://shop.test/noindex");
    noindex.indexability = core::Indexability::non_indexable;
    noindex.indexability_reason = "noindex";
    auto external = html_page("https://other.test/");
    external.is_internal = false;
    crawl.add({html_page("https://shop.test/"), html_page("https://shop.test/a"),
               html_page("https://shop.test/b"), noindex, external,
               resource("https://shop.test/logo.png", core::ResourceType::image)});
  }

  // Sorting by URL and then bot id lets tests list hits in whatever order reads best. A failed
  // assertion here leaves only this helper; the calling test carries on.
  void import(std::vector<store::BotHit> hits, store::DateTime first, store::DateTime last) {
    store::LogImportSummary summary;
    summary.first = first;
    summary.last = last;
    summary.host = "shop.test";
    std::sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) {
      return std::tie(a.url, a.bot_id) < std::tie(b.url, b.bot_id);
    });
    ASSERT_TRUE(crawl.io().replace_log_import(summary, hits, {}));
  }

  // One store serves as both reader and writer. The findings are read back from it and sorted, so
  // expectations don't depend on the order they were added in.
  std::vector<store::Finding> run() {
    auto r = log_findings(crawl.io(), crawl.io());
    EXPECT_TRUE(r) << (r ? "" : r.error().to_string());
    auto found = crawl.findings_with_prefix("logs.");
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
      return std::tie(a.issue_id, a.url, a.detail) < std::tie(b.issue_id, b.url, b.detail);
    });
    return found;
  }

  TestCrawl crawl;
};

// Googlebot's two 5xx responses on /a give one finding, as only a sum above zero matters. Three
// bots asked for /gone, yet it is reported once. Day 1 to day 8 is exactly 604800 seconds, enough
// for the never-hit check, and Bingbot's request keeps /b out of it.
TEST_F(LogFindingsTest, FindingsOfOneImport) {
  import({hit("https://shop.test/a", "gptbot", 1), hit("https://shop.test/a", "googlebot", 0, 2),
          hit("https://shop.test/b", "bingbot"),
          hit("https://shop.test/b", "claudebot", 0, 0, true),
          hit("https://shop.test/gone", "gptbot"), hit("https://shop.test/gone", "googlebot"),
          hit("https://shop.test/gone", "ccbot")},
         day_at(1), day_at(8));
  const std::vector<store::Finding> expected = {
      {"logs.bot_error", "https://shop.test/a", "GPTBot"},
      {"logs.bot_error", "https://shop.test/a", "Googlebot"},
      {"logs.hit_despite_robots", "https://shop.test/b", "ClaudeBot"},
      {"logs.hit_not_in_crawl", "https://shop.test/gone", std::nullopt},
      // Internal indexable HTML pages that no search bot asked for.
      {"logs.indexable_never_hit", "https://shop.test/", std::nullopt},
  };
  EXPECT_EQ(run(), expected);
}

// The first window is 604740 seconds, 60 below the limit; the second meets it exactly. The cases
// share one crawl, so the third also expects the second's never-hit findings to be gone.
TEST_F(LogFindingsTest, NeverHitNeedsSevenDaysAndASearchBot) {
  struct Case {
    store::DateTime first, last;
    std::string bot;
    bool never_hit;
  };
  const std::vector<Case> cases = {
      {day_at(1), day_at(7, 23, 59), "googlebot", false},
      {day_at(1), day_at(8), "googlebot", true},
      {day_at(1), day_at(20), "gptbot", false},  // only AI bots in the logs
  };
  for (const Case& c : cases) {
    import({hit("https://shop.test/a", c.bot)}, c.first, c.last);
    const auto found = run();
    const bool any = std::any_of(found.begin(), found.end(), [](const store::Finding& f) {
      return f.issue_id == "logs.indexable_never_hit";
    });
    EXPECT_EQ(any, c.never_hit) << c.bot;
    if (c.never_hit) {
      // The page the search bot saw, the noindex page, the external page
      // and the image never raise it.
      std::vector<std::string> urls;
      for (const auto& f : found) {
        if (f.issue_id == "logs.indexable_never_hit") urls.push_back(f.url);
      }
      EXPECT_EQ(urls, (std::vector<std::string>{"https://shop.test/", "https://shop.test/b"}));
    }
  }
}

// The second run finds no import summary and replaces the "logs." findings with an empty list. The
// h1.missing finding has another prefix, so it stays.
TEST_F(LogFindingsTest, ClearedImportLeavesNoLogFindingsAndKeepsOthers) {
  ASSERT_TRUE(crawl.io().write_findings({{"h1.missing", "https://shop.test/a", std::nullopt}}));
  import({hit("https://shop.test/a", "gptbot", 1)}, day_at(1), day_at(2));
  EXPECT_EQ(run().size(), 1u);
  ASSERT_TRUE(crawl.io().clear_log_import());
  EXPECT_TRUE(run().empty());
  EXPECT_EQ(crawl.findings_with_prefix("h1.").size(), 1u);
}

// Both runs compute the same two bot errors from unchanged hits. After /a is accepted, the second
// run lists only /b, while the accepted entry still counts one shelved URL.
TEST_F(LogFindingsTest, AcceptedFindingsStayAcceptedAcrossARun) {
  import({hit("https://shop.test/a", "gptbot", 1), hit("https://shop.test/b", "gptbot", 1)},
         day_at(1), day_at(2));
  ASSERT_EQ(run().size(), 2u);
  ASSERT_TRUE(store::accept_finding(crawl.io().access(), "logs.bot_error",
                                    std::string("https://shop.test/a"), "known"));
  ASSERT_EQ(run(), (std::vector<store::Finding>{{"logs.bot_error", "https://shop.test/b", "GPTBot"}}));
  auto accepted = store::accepted_findings(crawl.io().access());
  ASSERT_TRUE(accepted);
  ASSERT_EQ(accepted->size(), 1u);
  EXPECT_EQ((*accepted)[0].shelved_urls, 1);
}

}  // namespace
}  // namespace quarnel::analysis
