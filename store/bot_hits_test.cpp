/*
 * Checks how bot hits taken from logs are stored and read back beside the pages of a crawl. Every
 * test starts from the same four pages and one import, which SetUp writes through
 * replace_log_import; googletest builds the fixture anew for each, so a test may clear or replace
 * the import freely. The expected numbers follow from the rows in SetUp, so a change there moves
 * the totals, lists and counts below.
 */
#include "store/bot_hits.h"

#include <gtest/gtest.h>

#include "store/test_crawl_db.h"

namespace quarnel::store {
namespace {

using namespace std::chrono;
using testing::TestCrawlAccess;
using testing::TestCrawlDb;

DateTime ms(std::int64_t v) {
  return DateTime(milliseconds(v));
}

// Builds one stored hit row. Whatever is not counted in s3 or s4 goes to s2xx: 5 hits with s3 = 1
// give s2xx = 4. The subtraction is unsigned, so s3 + s4 must not exceed hits or s2xx wraps to a
// huge number.
BotHit hit(std::string url, std::string bot, BotFamily family, std::uint64_t hits,
           std::int64_t last = 1000, std::uint64_t s3 = 0, std::uint64_t s4 = 0,
           bool blocked = false) {
  BotHit h;
  h.url = std::move(url);
  h.bot_id = std::move(bot);
  h.family = family;
  h.hits = hits;
  h.first = ms(10);
  h.last = ms(last);
  h.s2xx = hits - s3 - s4;
  h.s3xx = s3;
  h.s4xx = s4;
  h.robots_blocked = blocked;
  return h;
}

// The quotes in the second file name make the stored list need escaping, and fields left unset
// here must come back unset, since the round trip compares whole summaries.
LogImportSummary summary() {
  LogImportSummary s;
  s.imported_at = ms(1700000000000);
  s.files = {"a.log", "b \"q\".log"};
  s.lines_read = 10;
  s.lines_parsed = 9;
  s.first = ms(5);
  s.host = "s";
  s.urls_capped = true;
  return s;
}

class BotHitsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db.add_page("https://s/a", "status=200");
    db.add_page("https://s/b", "status=200, indexability=1");
    db.add_page("https://s/quiet", "status=200");
    db.add_page("https://s/quiet2", "status=200");
    // Some rows clash on purpose: of the two for gone the one with 9 hits stays, and of the two
    // for 1 January the one with 6. That leaves four hits and two days.
    ASSERT_TRUE(
        replace_log_import(crawl, summary(),
                           {hit("https://s/a", "googlebot", BotFamily::ai, 5, 3000),
                            hit("https://s/a", "bingbot", BotFamily::search, 2, 2000, 1),
                            hit("https://s/b", "gptbot", BotFamily::ai, 4, 4000, 0, 1),
                            hit("https://s/gone", "gptbot", BotFamily::ai, 1, 1000, 0, 0, true),
                            hit("https://s/gone", "gptbot", BotFamily::ai, 9, 1000, 0, 0, true)},
                           {{year(2024) / 1 / 2, "gptbot", 3},
                            {year(2024) / 1 / 1, "gptbot", 2},
                            {year(2024) / 1 / 1, "gptbot", 6}}));
  }
  std::vector<std::string> urls(BotHitFilter f, std::optional<std::string> bot = std::nullopt,
                                std::optional<std::string> sort = std::nullopt, bool desc = false,
                                std::uint64_t* total = nullptr) {
    auto page = bot_hit_rows(crawl, f, bot, sort, desc, 0, 100);
    EXPECT_TRUE(page) << page.error().to_string();
    std::vector<std::string> out;
    if (!page) return out;
    for (const auto& r : page->rows) out.push_back(r.url);
    if (total) *total = page->total;
    return out;
  }
  TestCrawlDb db;
  // Built from db, so it must stay declared after it: members are initialised in the order of
  // their declaration.
  TestCrawlAccess crawl{db};
};

TEST_F(BotHitsTest, SummaryHitsAndDaysRoundTrip) {
  auto s = log_import_summary(crawl);
  ASSERT_TRUE(s && *s);
  EXPECT_EQ(**s, summary());
  EXPECT_EQ(db.count("SELECT files='[\"a.log\",\"b \\\"q\\\".log\"]' FROM log_import"), 1);
  std::vector<BotHit> hits;
  ASSERT_TRUE(all_bot_hits(crawl, [&](const BotHit& h) { return hits.push_back(h), true; }));
  ASSERT_EQ(hits.size(), 4u);
  EXPECT_EQ(hits[3].hits, 9u);  // the later duplicate wins
  std::vector<BotDay> days;
  ASSERT_TRUE(all_bot_days(crawl, [&](const BotDay& d) { return days.push_back(d), true; }));
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0], (BotDay{year(2024) / 1 / 1, "gptbot", 6}));
  auto of_url = bot_hits_of_url(crawl, "https://s/a");
  ASSERT_TRUE(of_url);
  ASSERT_EQ(of_url->size(), 2u);
  EXPECT_EQ((*of_url)[0].bot_id, "googlebot");
  auto totals = bot_totals(crawl);
  ASSERT_TRUE(totals);
  ASSERT_EQ(totals->size(), 3u);
  // gptbot leads with 4 + 9 = 13 hits over two addresses, and its last visit is the later of 4000
  // and 1000.
  EXPECT_EQ((*totals)[0], (BotTotal{"gptbot", BotFamily::ai, 13, 2, ms(4000), 1}));
}

TEST_F(BotHitsTest, NineFiltersAndTheirCounts) {
  using F = BotHitFilter;
  // With no sort named the busiest address comes first, although descending is false: 9 for gone,
  // 5 + 2 = 7 for a, 4 for b.
  EXPECT_EQ(urls(F::all),
            (std::vector<std::string>{"https://s/gone", "https://s/a", "https://s/b"}));
  // googlebot was stored as an AI bot here: its hits count as AI and as googlebot.
  EXPECT_EQ(urls(F::ai),
            (std::vector<std::string>{"https://s/gone", "https://s/a", "https://s/b"}));
  EXPECT_EQ(urls(F::search), (std::vector<std::string>{"https://s/a"}));
  EXPECT_EQ(urls(F::not_in_crawl), (std::vector<std::string>{"https://s/gone"}));
  EXPECT_EQ(urls(F::never_hit), (std::vector<std::string>{"https://s/quiet", "https://s/quiet2"}));
  // Naming a bot narrows the question to that bot: a was hit by googlebot and bingbot but not by
  // gptbot, so it is listed, while b drops out.
  EXPECT_EQ(urls(F::never_hit, std::string("gptbot"), std::string("url")),
            (std::vector<std::string>{"https://s/a", "https://s/quiet", "https://s/quiet2"}));
  EXPECT_EQ(urls(F::bot_error), (std::vector<std::string>{"https://s/b"}));
  EXPECT_EQ(urls(F::bot_redirect), (std::vector<std::string>{"https://s/a"}));
  EXPECT_EQ(urls(F::hit_not_indexable), (std::vector<std::string>{"https://s/b"}));
  EXPECT_EQ(urls(F::hit_despite_robots), (std::vector<std::string>{"https://s/gone"}));
  EXPECT_EQ(urls(F::all, std::string("gptbot")),
            (std::vector<std::string>{"https://s/gone", "https://s/b"}));

  auto counts = bot_hit_counts(crawl);
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, (BotHitCounts{3, 3, 1, 1, 2, 1, 1, 1, 1}));

  auto page = bot_hit_rows(crawl, F::all, std::nullopt, std::nullopt, false, 0, 100);
  ASSERT_TRUE(page);
  const BotHitRow& gone = page->rows[0];
  EXPECT_FALSE(gone.matched);
  EXPECT_FALSE(gone.status);
  EXPECT_FALSE(gone.indexability);
  const BotHitRow& a = page->rows[1];
  EXPECT_EQ(a.googlebot, 5u);  // whatever family googlebot was stored with
  EXPECT_EQ(a.other_search, 2u);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.last, ms(3000));
}

TEST_F(BotHitsTest, SortWhitelistAndPaging) {
  using F = BotHitFilter;
  EXPECT_EQ(urls(F::all, std::nullopt, std::string(" hits "), true),
            (std::vector<std::string>{"https://s/gone", "https://s/a", "https://s/b"}));
  EXPECT_EQ(urls(F::all, std::nullopt, std::string(""), false),
            (std::vector<std::string>{"https://s/gone", "https://s/a", "https://s/b"}));
  EXPECT_EQ(urls(F::all, std::nullopt, std::string("last"), false),
            (std::vector<std::string>{"https://s/gone", "https://s/a", "https://s/b"}));
  // Names must match exactly: googlebot is a field of the row yet no sort column, case matters,
  // and SQL text is refused with the same error.
  for (std::string bad : {"googlebot", "HITS", "hits; DROP TABLE pages"}) {
    auto r = bot_hit_rows(crawl, F::all, std::nullopt, bad, false, 0, 10);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_string(),
              "storage: cannot sort by '" + bad + "': not a bot hits column");
  }
  // An oversized limit is lowered, not refused, and the page reports the limit in force. Offset 7
  // lies past the three rows, so the page is empty while total still says 3.
  auto capped = bot_hit_rows(crawl, F::all, std::nullopt, std::nullopt, false, 7, 250000);
  ASSERT_TRUE(capped);
  EXPECT_EQ(capped->limit, MAX_BOT_HIT_ROWS);
  EXPECT_EQ(capped->offset, 7u);
  EXPECT_TRUE(capped->rows.empty());
  EXPECT_EQ(capped->total, 3u);
}

TEST_F(BotHitsTest, EmptyImportClearAndBadStoredValues) {
  ASSERT_TRUE(replace_log_import(crawl, summary(), {}, {}));
  auto counts = bot_hit_counts(crawl);
  ASSERT_TRUE(counts);
  // Four pages and no hits, yet never_hit is 3: b, stored with indexability=1, is not counted.
  EXPECT_EQ(*counts, (BotHitCounts{0, 0, 0, 0, 3, 0, 0, 0, 0}));
  ASSERT_TRUE(clear_log_import(crawl));
  ASSERT_TRUE(clear_log_import(crawl));
  auto none = log_import_summary(crawl);
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  // Starts at a wrong value, so the 0 below shows that it was written. With no import at all, no
  // page counts as never hit.
  std::uint64_t total = 9;
  EXPECT_TRUE(urls(BotHitFilter::never_hit, std::nullopt, std::nullopt, false, &total).empty());
  EXPECT_EQ(total, 0u);
  auto zero = bot_hit_counts(crawl);
  ASSERT_TRUE(zero);
  EXPECT_EQ(zero->never_hit, 0u);

  // A family the store does not know is a value that does not read: the
  // walks pass it over and name it.
  db.exec("INSERT INTO bot_hits VALUES('https://s/a','x','Search',1,0,0,0,0,0,0,0,0)");
  int seen = 0;
  ASSERT_TRUE(all_bot_hits(crawl, [&](const BotHit&) { return ++seen, true; }));
  EXPECT_EQ(seen, 0);
  auto totals = bot_totals(crawl);
  ASSERT_TRUE(totals);
  EXPECT_TRUE(totals->empty());
  ASSERT_EQ(crawl.damaged.size(), 2u);
  EXPECT_EQ(crawl.damaged[0].url, "https://s/a");
  EXPECT_EQ(crawl.damaged[0].error, "unknown bot family 'Search'");
}

TEST_F(BotHitsTest, AFailedReplaceKeepsThePreviousImport) {
  // The trigger makes the replace fail on its day row. The new import has a single hit and a
  // single day, so counts of 4 and 2 show that the rows from SetUp are still there.
  db.exec(
      "CREATE TRIGGER no_days BEFORE INSERT ON bot_days BEGIN SELECT RAISE(ABORT, 'full'); END");
  auto r = replace_log_import(crawl, summary(), {hit("https://s/new", "x", BotFamily::ai, 1)},
                              {{year(2024) / 2 / 1, "x", 1}});
  ASSERT_FALSE(r);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM bot_hits"), 4);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM bot_days"), 2);
  EXPECT_EQ(db.count("SELECT COUNT(*) FROM log_import"), 1);
}

}  // namespace
}  // namespace quarnel::store
