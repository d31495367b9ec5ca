/*
 * Runs whole crawls against in-memory doubles and checks what they leave behind: pages and rows in
 * the store, counts kept by the fetcher and the hooks, and events sent. A test fills the fake
 * site, has the doubles wired into a crawler, starts it and polls until the state is finished or
 * failed, then reads the doubles it shares with the crawler. Events come from a receiver made
 * before start(), since a later one would miss the first of them. Delays and callbacks in the
 * doubles place a stop, a pause or a lost file at a chosen point of the run.
 */
#include "crawler/engine.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include <boost/asio/co_spawn.hpp>

#include "crawler/runtime.h"
#include "crawler/test_doubles.h"
#include "crawler/url_seam.h"
#include "testing/eventually.h"

namespace quarnel::crawler {
namespace {

using testing::FakeFetch;
using testing::FakeHooks;
using testing::FakeParser;
using testing::FakeSite;
using testing::MemoryStore;
using ::testing::ElementsAre;
using namespace std::chrono_literals;

using quarnel::testing::eventually;

// The doubles and configuration for one crawl, built afresh so that no count or row carries over
// from another case. Members are initialised in the order they are declared and fetch is built
// from site, so site has to stay above it.
struct Harness {
  std::shared_ptr<Runtime> runtime = Runtime::start(2, 2);
  std::shared_ptr<MemoryStore> store = std::make_shared<MemoryStore>();
  std::shared_ptr<FakeSite> site = std::make_shared<FakeSite>();
  std::shared_ptr<FakeFetch> fetch = std::make_shared<FakeFetch>(site);
  std::shared_ptr<FakeHooks> hooks = std::make_shared<FakeHooks>();
  core::CrawlConfig config;

  Harness() {
    config.start_urls = {"http://site.test/"};
    config.threads = 3;
  }

  // A call makes a new parser, URL seam and renderer but hands out the same fetch and hooks, which
  // is why a test can read their counters after the crawl.
  EngineSeams seams() {
    return EngineSeams{fetch, std::make_shared<FakeParser>(), hooks,
                       std::make_shared<CoreUrlSeam>(), std::make_shared<NoRenderer>()};
  }

  // The configuration is handed over by value, so a test has to change config before it calls
  // this. The site, store and hooks are shared, and changes to them still reach the crawler
  // afterwards.
  Crawler crawler() {
    Crawler c = Crawler::create(store, config, seams());
    c.with_runtime(runtime);
    return c;
  }

  // Waits (generously) until the crawl settles in a final state.
  static CrawlState settle(const Crawler& crawler) {
    const bool settled = eventually([&] {
      const CrawlState s = crawler.state();
      return s == CrawlState::finished || s == CrawlState::failed;
    });
    if (!settled) {
      // Records the failure without ending the test. The state returned below is then whatever the
      // crawl is in, so the caller's own comparison fails too and shows it.
      ADD_FAILURE() << "the crawl did not settle within 30 s (state "
                    << static_cast<int>(crawler.state()) << ")";
    }
    return crawler.state();
  }
};

// The error lines of the events, each with the failure cause it carries.
std::vector<std::pair<std::string, FailureCause>> error_causes(CrawlEventReceiver& events) {
  std::vector<std::pair<std::string, FailureCause>> out;
  // Takes what is there without waiting, so it belongs after the crawl has settled. A lagged
  // status brings no value and is passed over; any other status without a value ends the loop.
  for (;;) {
    auto received = events.try_receive();
    if (received.status != decltype(received.status)::value) {
      if (received.status == decltype(received.status)::lagged) continue;
      break;
    }
    if (auto* log = std::get_if<event::Log>(&*received.value); log && log->level == "error") {
      out.emplace_back(log->message, log->failure.cause);
    }
  }
  return out;
}

// The texts of the log events of one level, in the order received. Events of other levels are
// taken off the receiver as well, so a second call on it for another level would not find them.
std::vector<std::string> log_messages(CrawlEventReceiver& events, const char* level) {
  std::vector<std::string> out;
  for (;;) {
    auto received = events.try_receive();
    if (received.status != decltype(received.status)::value) {
      if (received.status == decltype(received.status)::lagged) continue;
      break;
    }
    if (auto* log = std::get_if<event::Log>(&*received.value); log && log->level == level) {
      out.push_back(log->message);
    }
  }
  return out;
}

// /b is linked from two pages and / from /b, yet neither may be stored twice. The external page's
// own link must not be followed: /never would be a sixth page.
TEST(Crawler, CrawlsASiteToFinishedThroughTheAnalysis) {
  Harness h;
  h.site->pages["http://site.test/"] = {200, {"/a", "/b", "http://other.test/x"}};
  h.site->pages["http://site.test/a"] = {200, {"/b", "/missing"}};
  h.site->pages["http://site.test/b"] = {200, {"/"}};
  h.site->pages["http://other.test/x"] = {200, {"/never"}};
  Crawler crawler = h.crawler();
  auto events = crawler.subscribe();
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);

  EXPECT_EQ(h.store->pages.size(), 5u);  // three pages, the 404 and the external check
  EXPECT_EQ(h.store->pages.at("http://site.test/missing").fetch.status, 404);
  // One link away from the start URL.
  EXPECT_EQ(h.store->pages.at("http://site.test/a").depth, 1u);
  EXPECT_FALSE(h.store->pages.at("http://other.test/x").is_internal);
  EXPECT_EQ(h.hooks->completions, 1);
  EXPECT_EQ(h.store->optimizes, 1);
  EXPECT_EQ(crawler.progress().crawled, 5u);
  // The 404 is the one answer here that is not a 200, and it counts both as crawled and as an
  // error.
  EXPECT_EQ(crawler.progress().errors, 1u);
  EXPECT_THAT(h.store->states, ElementsAre(CrawlState::running, CrawlState::analysing,
                                           CrawlState::finished));
  ASSERT_EQ(h.store->findings.size(), 1u);
  EXPECT_EQ(h.store->findings[0].url, "http://site.test/missing");
  EXPECT_TRUE(h.store->site_facts);
  EXPECT_EQ(h.store->site_facts->origin, "http://site.test");

  std::vector<CrawlState> announced;
  int crawled_events = 0;
  // Unlike the two helpers, this loop ends at a lagged status as well, so a receiver that fell
  // behind would show up as missing states or too few page events.
  for (;;) {
    auto received = events.try_receive();
    if (received.status != decltype(received.status)::value) break;
    if (auto* s = std::get_if<event::StateChanged>(&*received.value)) announced.push_back(s->state);
    crawled_events += std::holds_alternative<event::PageCrawled>(*received.value);
  }
  EXPECT_THAT(announced, ElementsAre(CrawlState::running, CrawlState::analysing,
                                     CrawlState::finished));
  EXPECT_EQ(crawled_events, 5);
}

// Memory running out on one page fails that page, not the crawl.
TEST(Crawler, OutOfMemoryOnAPageFailsThatPageOnly) {
  Harness h;
  h.site->pages["http://site.test/"] = {200, {"/a", "/b"}};
  h.site->pages["http://site.test/a"] = {200, {}};
  h.site->pages["http://site.test/b"] = {200, {}};
  // The failure is raised while /a is processed, after its fetch has ended. That is why its record
  // keeps status 200 next to the error text.
  h.hooks->out_of_memory_at = "http://site.test/a";
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  // The failed page is stored like the others, so it is not left in progress.
  ASSERT_EQ(h.store->pages.size(), 3u);
  const auto& failed = h.store->pages.at("http://site.test/a").fetch;
  ASSERT_TRUE(failed.error);
  EXPECT_EQ(failed.error->second, "out of memory while processing the page");
  EXPECT_EQ(failed.status, 200);
  EXPECT_FALSE(h.store->pages.at("http://site.test/b").fetch.error);
}

// Three refusals: seams that hold an error text instead of a bundle, no runtime to run on, and a
// crawl already under way. The first two leave the crawler idle, and the third leaves the running
// crawl to end normally.
TEST(Crawler, StartRefusalsChangeNothing) {
  Harness h;
  {
    Crawler crawler = Crawler::create(h.store, h.config, std::string("no fetcher"));
    crawler.with_runtime(h.runtime);
    auto started = crawler.start();
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().to_string(), "crawler not initialised: no fetcher");
    EXPECT_EQ(crawler.state(), CrawlState::idle);
  }
  {
    Crawler crawler = Crawler::create(h.store, h.config, h.seams());  // outside any runtime
    auto started = crawler.start();
    ASSERT_FALSE(started);
    EXPECT_THAT(started.error().to_string(), ::testing::HasSubstr("no asynchronous runtime"));
    // With no crawl running, pause() and stop() must leave the state alone; a paused or finished
    // state here would belong to a crawl that never ran.
    crawler.pause();
    crawler.stop();
    EXPECT_EQ(crawler.state(), CrawlState::idle);
  }
  {
    h.site->pages["http://site.test/"] = {200, {}};
    // Keeps the first crawl busy long enough for the second start() to find it running.
    h.site->pages["http://site.test/"].delay = std::chrono::milliseconds(200);
    Crawler crawler = h.crawler();
    ASSERT_TRUE(crawler.start());
    auto again = crawler.start();
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().to_string(), "crawl already running");
    EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
    // A finished crawl can be started again; the frontier is already done.
    ASSERT_TRUE(crawler.start());
    EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  }
}

TEST(Crawler, InvalidStartUrlsAreSkippedAndNoneLeftFailsTheCrawl) {
  Harness h;
  // A scheme that is not http(s), a text that does not parse, then one URL written twice with only
  // the fragment differing: two warnings and one fetch.
  h.config.start_urls = {"ftp://site.test/", "http://[bad", "http://site.test/", "http://site.test/#x"};
  h.site->pages["http://site.test/"] = {200, {}};
  Crawler crawler = h.crawler();
  auto events = crawler.subscribe();
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  EXPECT_EQ(h.fetch->fetches, 1);  // the two spellings of the same URL are seeded once
  auto warnings = log_messages(events, "warn");
  // Ends the test on a wrong count, since the lines below index into the vector.
  ASSERT_EQ(warnings.size(), 2u);
  EXPECT_EQ(warnings[0], "ignoring non-http(s) start URL ftp://site.test/");
  EXPECT_THAT(warnings[1], ::testing::StartsWith("ignoring invalid start URL http://[bad: "));

  Harness fresh;
  fresh.config.start_urls = {"mailto:x@site.test"};
  Crawler failing = fresh.crawler();
  auto failing_events = failing.subscribe();
  // start() succeeds even though no URL in the list is usable; the failure shows only as the final
  // state and an error line.
  ASSERT_TRUE(failing.start());
  EXPECT_EQ(Harness::settle(failing), CrawlState::failed);
  EXPECT_THAT(log_messages(failing_events, "error"), ElementsAre("no valid start URLs"));
}

// A stored configuration the service would refuse now (a crawl resumed
// from an older file) runs as it always did, and the log says how.
TEST(Crawler, AStoredThreadCountOrRateOutsideTheLimitsIsSaid) {
  // The first two rows lie within the limits and must log nothing. A thread count is moved to the
  // nearer limit, 0 to 1 and 600 to 512, while a rate of zero or below is dropped altogether.
  const struct {
    std::uint64_t threads;
    std::optional<double> max_rps;
    std::vector<std::string> warnings;
  } cases[] = {
      {4, std::nullopt, {}},
      {4, 2.0, {}},
      {0, std::nullopt, {"threads 0 in the crawl's configuration is outside 1 to 512: running with 1"}},
      {600, std::nullopt, {"threads 600 in the crawl's configuration is outside 1 to 512: running with 512"}},
      {4, 0.0, {"max_rps 0 in the crawl's configuration is no rate: running with no rate limit"}},
      {4, -2.5, {"max_rps -2.5 in the crawl's configuration is no rate: running with no rate limit"}},
  };
  for (const auto& c : cases) {
    Harness h;
    h.config.threads = c.threads;
    h.config.max_rps = c.max_rps;
    h.site->pages["http://site.test/"] = {200, {}};
    Crawler crawler = h.crawler();
    auto events = crawler.subscribe();
    ASSERT_TRUE(crawler.start());
    EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
    EXPECT_EQ(log_messages(events, "warn"), c.warnings) << c.threads;
  }
}

TEST(Crawler, MaxUrlsAdmitsTheLimitAndLeavesTheRestInFlight) {
  Harness h;
  // The start page counts towards the limit, so of its four links only two can still be stored.
  h.config.max_urls = 3;
  h.config.threads = 1;
  h.site->pages["http://site.test/"] = {200, {"/1", "/2", "/3", "/4"}};
  for (const char* p : {"/1", "/2", "/3", "/4"}) h.site->pages[std::string("http://site.test") + p] = {};
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  EXPECT_EQ(h.store->pages.size(), 3u);
  EXPECT_EQ(h.store->row_state("http://site.test/4"), 0);  // never claimed
}

TEST(Crawler, AnExternalHostHoldsOnlyItsShareOfTheWorkers) {
  Harness h;
  h.config.threads = 8;  // one worker per external origin
  std::vector<std::string> links;
  // The external links come first in the page's list. Twelve of them against 8 workers would hold
  // up the site's own pages if workers carried them.
  for (int i = 0; i < 12; ++i) {
    const std::string url = "http://slow.test/" + std::to_string(i);
    links.push_back(url);
    h.site->pages[url] = {};
    // Without a delay the fetches could end too quickly to overlap, and the concurrency checks
    // below would show nothing.
    h.site->pages[url].delay = 20ms;
  }
  for (int i = 0; i < 12; ++i) {
    const std::string url = "http://site.test/" + std::to_string(i);
    links.push_back(url);
    h.site->pages[url] = {};
    h.site->pages[url].delay = 20ms;
  }
  h.site->pages["http://site.test/"] = {200, links};
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  EXPECT_EQ(h.store->pages.size(), 25u);  // every URL carried, the waiting ones too
  // All twelve share one origin, whose URLs go one after another however many workers there are.
  // The site's own URLs have no such bound.
  EXPECT_EQ(h.fetch->concurrency["http://slow.test"].second, 1);
  EXPECT_GT(h.fetch->concurrency["http://site.test"].second, 1);
}

// One disallowed page under each mode: stored unfetched with status 0, fetched and marked as
// blocked, or fetched without robots.txt being asked at all.
TEST(Crawler, RobotsRulesDecideWhatIsFetched) {
  for (auto mode : {core::RobotsMode::respect, core::RobotsMode::ignore_but_report,
                    core::RobotsMode::ignore}) {
    Harness h;
    h.config.robots = mode;
    h.site->pages["http://site.test/"] = {200, {"/private", "http://other.test/"}};
    h.site->pages["http://site.test/private"] = {200, {}};
    // other.test is disallowed too but has no page. The 404 expected of it in all three modes
    // proves that it was fetched in spite of the rule, because a blocked URL would have status 0.
    h.site->disallowed = {"http://site.test/private", "http://other.test/"};
    Crawler crawler = h.crawler();
    ASSERT_TRUE(crawler.start());
    ASSERT_EQ(Harness::settle(crawler), CrawlState::finished);
    const core::PageRecord& page = h.store->pages.at("http://site.test/private");
    // Exactly one fetch counts: a page fetched twice would give false and fail the two modes that
    // expect it to be fetched.
    const bool fetched = std::count(h.fetch->fetched.begin(), h.fetch->fetched.end(),
                                    "http://site.test/private") == 1;
    switch (mode) {
      case core::RobotsMode::respect:
        EXPECT_FALSE(fetched);
        EXPECT_EQ(page.fetch.status, 0);
        EXPECT_TRUE(page.blocked_by_robots);
        EXPECT_EQ(page.indexability_reason, "Disallowed in robots.txt");
        break;
      case core::RobotsMode::ignore_but_report:
        EXPECT_TRUE(fetched);
        EXPECT_EQ(page.fetch.status, 200);
        EXPECT_TRUE(page.blocked_by_robots);
        break;
      case core::RobotsMode::ignore:
        EXPECT_TRUE(fetched);
        EXPECT_FALSE(page.blocked_by_robots);
        EXPECT_EQ(h.fetch->robots_checks, 0);
        break;
    }
    // External URLs are never tested against robots.txt.
    EXPECT_EQ(h.store->pages.at("http://other.test/").fetch.status, 404);
  }
}

TEST(Crawler, PauseStoresEverythingAndStopRequeuesWhatWasInFlight) {
  Harness h;
  h.config.threads = 2;
  h.site->pages["http://site.test/"] = {200, {"/slow1", "/slow2", "/later"}};
  h.site->pages["http://site.test/slow1"] = {200, {}};
  // Long enough for the pause to arrive while both slow pages are still being fetched.
  h.site->pages["http://site.test/slow1"].delay = std::chrono::milliseconds(300);
  h.site->pages["http://site.test/slow2"] = h.site->pages["http://site.test/slow1"];
  h.site->pages["http://site.test/later"] = {200, {}};
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  // Three fetches are the start page and the two slow ones. They occupy both workers, so /later is
  // still queued when the pause is asked for.
  ASSERT_TRUE(eventually([&] { return h.fetch->fetches >= 3; })) << "three fetches never started";
  crawler.pause();
  // The state changes at once, before the two fetches in progress have ended.
  EXPECT_EQ(crawler.state(), CrawlState::paused);
  // The pause task waits for the two slow pages, stores them and flushes.
  EXPECT_TRUE(eventually([&] { return h.store->flush_count() > 0; }))
      << "the pause never flushed the store";
  EXPECT_EQ(h.store->flush_count(), 1);
  EXPECT_EQ(h.store->stored_pages(), 3u);
  EXPECT_EQ(h.fetch->fetches, 3);  // nothing new claimed while paused
  // The crawl is stopped straight from the pause, without a resume(), so /later keeps its queued
  // row.
  crawler.stop();
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  EXPECT_EQ(h.hooks->completions, 0);  // a stopped crawl is not analysed
  EXPECT_EQ(h.store->row_state("http://site.test/later"), 0);
  EXPECT_GE(h.store->resets, 1);
}

TEST(Crawler, StopAbandonsAFetchInProgress) {
  Harness h;
  h.config.threads = 1;
  h.site->pages["http://site.test/"] = {200, {}};
  // Twice the 30 s that settle() waits, so a stop that waited for the fetch could not pass by
  // being slow.
  h.site->pages["http://site.test/"].delay = std::chrono::seconds(60);
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  ASSERT_TRUE(eventually([&] { return h.fetch->fetches >= 1; })) << "the fetch never started";
  const auto asked = std::chrono::steady_clock::now();
  crawler.stop();
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  // A stop that waited for the fetch would take its 60 s (it takes
  // milliseconds; the bound leaves room for a loaded machine).
  EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(3));
  EXPECT_TRUE(h.store->pages.empty());
  EXPECT_EQ(h.store->row_state("http://site.test/"), 0);  // queued again for a resume
}

// A stop while a long start-URL list is being seeded ends the seeding at
// the next slice: what was seeded is queued, the rest waits for a resume.
TEST(Crawler, AStopWhileSeedingEndsTheSeeding) {
  // 200,000 start URLs make ten slices of 20,000. The stop comes from inside the first enqueue, so
  // that slice is stored and no second one may follow.
  Harness h;
  h.config.threads = 1;
  h.config.mode = core::CrawlMode::list;
  h.config.start_urls.clear();
  constexpr int kSeeds = 200000;
  for (int i = 0; i < kSeeds; ++i) h.config.start_urls.push_back("http://site.test/p" + std::to_string(i));
  // The callback needs a variable to refer to before the crawler exists, and Crawler has no
  // default constructor, hence the optional. It is filled before start(), so the callback finds a
  // crawler in it.
  std::optional<Crawler> crawler;
  h.store->on_enqueue = [&] { crawler->stop(); };
  crawler = h.crawler();
  ASSERT_TRUE(crawler->start());
  EXPECT_EQ(Harness::settle(*crawler), CrawlState::finished);
  // One enqueue call shows that the stop was noticed between slices; the two row bounds then show
  // that part of the list was kept, not all or nothing.
  EXPECT_EQ(h.store->enqueue_calls, 1);
  EXPECT_GT(h.store->frontier_rows(), 0u);
  EXPECT_LT(h.store->frontier_rows(), static_cast<std::size_t>(kSeeds));
  EXPECT_EQ(h.fetch->fetches, 0);
}

// A crawl stopped before any start URL is seeded still queues the first
// slice of them: it is left to resume, not finished with an empty frontier.
TEST(Crawler, AStopBeforeSeedingStillQueuesTheFirstSlice) {
  Harness h;
  h.config.threads = 1;
  h.site->pages["http://site.test/"] = {200, {}};
  std::optional<Crawler> crawler;
  // Atomic because the callback reads it during the crawl, while the test thread clears it between
  // the two runs.
  std::atomic<bool> stopping{true};
  // The queued count is asked for before the start list is seeded, which puts the stop ahead of
  // the first slice.
  h.store->on_queued_count = [&] {
    if (stopping) crawler->stop();
  };
  crawler = h.crawler();
  ASSERT_TRUE(crawler->start());
  EXPECT_EQ(Harness::settle(*crawler), CrawlState::finished);
  EXPECT_EQ(h.fetch->fetches, 0);
  EXPECT_EQ(h.store->row_state("http://site.test/"), 0);  // queued

  // Left set, the flag would let the callback stop the second run as well, and the queued URL
  // would not be crawled.
  stopping = false;
  ASSERT_TRUE(crawler->start());
  EXPECT_EQ(Harness::settle(*crawler), CrawlState::finished);
  EXPECT_EQ(h.store->pages.count("http://site.test/"), 1u);
}

// The start list is seeded in slices of 20,000: a slice without one valid
// URL is passed over, and the URLs after it are crawled.
TEST(Crawler, ASliceOfOnlyInvalidStartUrlsDoesNotEndTheSeeding) {
  Harness h;
  h.config.mode = core::CrawlMode::list;
  h.config.start_urls = {"http://site.test/"};
  // Indexes 1 to 39,999 are invalid. The first slice (0 to 19,999) therefore has one valid URL,
  // the second (20,000 to 39,999) has none, and the last URL, at index 40,000, opens the third.
  for (int i = 1; i < 40000; ++i) h.config.start_urls.push_back("mailto:p" + std::to_string(i) + "@site.test");
  h.config.start_urls.push_back("http://site.test/last");
  h.site->pages["http://site.test/"] = {200, {}};
  h.site->pages["http://site.test/last"] = {200, {}};
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  EXPECT_EQ(h.store->pages.count("http://site.test/"), 1u);
  EXPECT_EQ(h.store->pages.count("http://site.test/last"), 1u);
}

// http to https of the same site is the same site: the start's redirect
// target is crawled as an internal page of the start folder, whichever way
// its default port is written.
TEST(Crawler, AStartRedirectingToHttpsOfTheSameSiteCrawlsIt) {
  Harness h;
  h.config.start_urls = {"http://site.test/shop/"};
  h.site->pages["http://site.test/shop/"] = {301, {}};
  // The target is written with its default port while the site and the store know it without one,
  // so the crawl passes only if both spellings come to the same URL.
  h.site->pages["http://site.test/shop/"].location = "https://site.test:443/shop/";
  h.site->pages["https://site.test/shop/"] = {200, {"/shop/a"}};
  h.site->pages["https://site.test/shop/a"] = {200, {}};
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  ASSERT_TRUE(h.store->pages.count("https://site.test/shop/"));
  const core::PageRecord& target = h.store->pages.at("https://site.test/shop/");
  EXPECT_TRUE(target.is_internal);
  EXPECT_TRUE(target.data);  // parsed, not only checked
  // Found only through a link on the https page, so its presence shows that the target's links
  // were followed.
  EXPECT_TRUE(h.store->pages.count("https://site.test/shop/a"));
}

// A stop refuses URL tasks until the crawl starts again: the same crawler
// started after a stop crawls what the stop left queued.
TEST(Crawler, ACrawlStartedAgainAfterAStopCrawlsWhatWasLeft) {
  Harness h;
  h.config.threads = 1;
  h.site->pages["http://site.test/"] = {200, {"/a"}};
  // Holds the first fetch until the stop arrives, so the first run stores nothing and /a is not
  // yet known.
  h.site->pages["http://site.test/"].delay = std::chrono::seconds(60);
  h.site->pages["http://site.test/a"] = {200, {}};
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  ASSERT_TRUE(eventually([&] { return h.fetch->fetches >= 1; })) << "the fetch never started";
  crawler.stop();
  ASSERT_EQ(Harness::settle(crawler), CrawlState::finished);
  ASSERT_TRUE(h.store->pages.empty());

  // Changed only once the first run has settled, so no crawl is reading the site meanwhile.
  h.site->pages["http://site.test/"].delay = {};
  ASSERT_TRUE(crawler.start());
  // settle() accepts the finished state left by the first run, so this relies on start() having
  // moved the state on before it returns.
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  EXPECT_EQ(h.store->pages.size(), 2u);
  EXPECT_TRUE(h.store->pages.count("http://site.test/a"));
  // Only the second run reaches the analysis, and the count of crawled pages leaves out the fetch
  // that was abandoned.
  EXPECT_EQ(h.hooks->completions, 1);
  EXPECT_EQ(crawler.progress().crawled, 2u);
}

// What a crawl stored, in the order it was stored.
struct Stored {
  std::vector<std::string> pages, ids, claims, links;
  bool operator==(const Stored&) const = default;
};

// One connection, pages whose processing takes uneven times, processed
// `width` at once.
Stored crawl_with_width(std::size_t width, int* most_at_once) {
  Harness h;
  h.runtime = Runtime::start(2, 8);
  // A single connection keeps the fetches in one order, leaving the processing as the only thing
  // that can change the order of what is stored.
  h.config.threads = 1;
  std::vector<std::string> top;
  // Processing takes from 36 ms for /p0 down to 3 ms for /p11. The cross links, such as /p7 to /p0
  // since (7 + 5) % 12 is 0, give a URL several finders, so storing pages in the wrong order could
  // change ids and links.
  for (int i = 0; i < 12; ++i) {
    const std::string path = "/p" + std::to_string(i);
    top.push_back(path);
    h.site->pages["http://site.test" + path] = {200, {path + "/a", path + "/b", "/p" + std::to_string((i + 5) % 12)}};
    h.site->pages["http://site.test" + path + "/a"] = {200, {}};
    h.site->pages["http://site.test" + path + "/b"] = {200, {"/p0/a"}};
    // Early pages slow, late ones fast: processed side by side they end out
    // of order.
    h.hooks->delays["http://site.test" + path] = std::chrono::milliseconds(3 * (12 - i));
  }
  h.site->pages["http://site.test/"] = {200, top};
  EngineTuning tuning;
  tuning.processing_width = width;
  // Built here and not through Harness::crawler(), which passes no tuning.
  Crawler crawler = Crawler::create(h.store, h.config, h.seams(), tuning);
  crawler.with_runtime(h.runtime);
  // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
  // value.
  EXPECT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  *most_at_once = h.hooks->most_running.load();
  Stored stored{h.store->page_order, h.store->urls_by_id(), h.store->claims, {}};
  for (const auto& link : h.store->links) stored.links.push_back(link.from + " > " + link.to);
  return stored;
}

TEST(Crawler, PagesProcessedSideBySideAreStoredAsOneAtATime) {
  int one_at_once = 0, most_at_once = 0;
  // Width 1 cannot reorder anything, so its result is the reference for the wide run.
  const Stored single = crawl_with_width(1, &one_at_once);
  const Stored wide = crawl_with_width(6, &most_at_once);
  EXPECT_EQ(one_at_once, 1);
  // More pages were processed at once than there are connections.
  EXPECT_GT(most_at_once, 1);
  // The start page, 12 pages below it and two more under each of those: 1 + 12 + 24.
  EXPECT_EQ(single.pages.size(), 37u);
  EXPECT_EQ(wide.pages, single.pages);
  EXPECT_EQ(wide.ids, single.ids);
  EXPECT_EQ(wide.claims, single.claims);
  EXPECT_EQ(wide.links, single.links);
}

TEST(Crawler, FetchingWaitsWhileProcessingFallsBehind) {
  Harness h;
  h.config.threads = 2;
  std::vector<std::string> links;
  for (int i = 0; i < 20; ++i) {
    const std::string path = "/slow" + std::to_string(i);
    links.push_back(path);
    h.site->pages["http://site.test" + path] = {200, {}};
    // Processing takes 15 ms a page while fetching has no delay, so the fetches would run far
    // ahead if nothing held them back.
    h.hooks->delays["http://site.test" + path] = std::chrono::milliseconds(15);
  }
  h.site->pages["http://site.test/"] = {200, links};
  // Fetched pages not yet processed: at most the pipeline's room plus, per
  // connection, the page waiting for room and the one being fetched.
  std::atomic<int> most_ahead{0};
  h.hooks->on_page_call = [&](const core::PageRecord&) {
    const int ahead = h.fetch->fetches.load() - h.hooks->pages_seen.load();
    // Raises the maximum without a lock. A failed exchange reloads most with the current value,
    // and the loop ends once the value is stored or another call has stored one at least as high.
    for (int most = most_ahead.load(); ahead > most && !most_ahead.compare_exchange_weak(most, ahead);) {
    }
  };
  EngineTuning tuning;
  tuning.processing_width = 1;
  tuning.pages_in_flight = 2;
  Crawler crawler = Crawler::create(h.store, h.config, h.seams(), tuning);
  crawler.with_runtime(h.runtime);
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::finished);
  EXPECT_EQ(h.store->stored_pages(), 21u);
  // The two pages in flight, plus two for each of the two connections, make 6. Unheld fetches
  // could get close to 20 ahead.
  EXPECT_LE(most_ahead.load(), 2 + 2 * 2);
}

TEST(Crawler, AStoreFailureFailsTheCrawlWithoutAnalysis) {
  Harness h;
  h.site->pages["http://site.test/"] = {200, {}};
  // start() does not meet this failure; it appears once the crawl writes, and has to end the crawl
  // before the analysis.
  h.store->fail_writes = true;
  Crawler crawler = h.crawler();
  auto events = crawler.subscribe();
  ASSERT_TRUE(crawler.start());
  EXPECT_EQ(Harness::settle(crawler), CrawlState::failed);
  EXPECT_EQ(h.hooks->completions, 0);
  // The window words the failure by its cause, not by this sentence.
  EXPECT_THAT(error_causes(events),
              ElementsAre(std::pair{std::string("storing crawl data failed: storage: disk full"),
                                    FailureCause::storage}));
}

// A crawl file moved away or deleted under the crawl: the crawl fails with
// the store's reason and is not analysed; one lost while the analysis runs
// fails once it ends.
TEST(Crawler, ACrawlWhoseFileIsLostFailsWithTheReason) {
  const std::string reason = "crawl file /c.quarnel was deleted during the crawl";
  for (const bool during_analysis : {false, true}) {
    Harness h;
    h.site->pages["http://site.test/"] = {200, {}};
    if (during_analysis) {
      // Runs inside the completion hook, so the file is lost when the crawl itself is over and
      // only the analysis remains.
      h.hooks->at_completion = [&] { h.store->lose_path(reason); };
    } else {
      h.store->lose_path(reason);
    }
    Crawler crawler = h.crawler();
    auto events = crawler.subscribe();
    ASSERT_TRUE(crawler.start());
    EXPECT_EQ(Harness::settle(crawler), CrawlState::failed) << during_analysis;
    // The hook is not reached when the file was lost before the start; in the other case it is
    // what loses the file, so it has run once.
    EXPECT_EQ(h.hooks->completions, during_analysis ? 1 : 0);
    EXPECT_THAT(error_causes(events), ElementsAre(std::pair{reason, FailureCause::file_lost}));
  }
}

TEST(Crawler, AnalysisCanBeRunAgainAndItsFailureFailsTheCrawl) {
  Harness h;
  h.site->pages["http://site.test/"] = {200, {}};
  Crawler crawler = h.crawler();
  ASSERT_TRUE(crawler.start());
  ASSERT_EQ(Harness::settle(crawler), CrawlState::finished);

  // Runs the analysis on the runtime and blocks the test thread until the completion handler has
  // delivered the result.
  auto run = [&](Crawler c) {
    std::promise<core::Result<void, core::CoreError>> done;
    boost::asio::co_spawn(h.runtime->executor(), run_analysis(c),
                          [&](std::exception_ptr, core::Result<void, core::CoreError> r) {
                            done.set_value(std::move(r));
                          });
    return done.get_future().get();
  };
  EXPECT_TRUE(run(crawler));
  EXPECT_EQ(crawler.state(), CrawlState::finished);
  h.hooks->fail_analysis = true;
  auto failed = run(crawler);
  ASSERT_FALSE(failed);
  EXPECT_EQ(crawler.state(), CrawlState::failed);
  // A failed analysis is not final: the crawl's pages are still there, and a later run that
  // succeeds brings the state back from failed to finished.
  h.hooks->fail_analysis = false;
  EXPECT_TRUE(run(crawler));
  EXPECT_EQ(crawler.state(), CrawlState::finished);
}

}  // namespace
}  // namespace quarnel::crawler
