/*
 * Checks the demo backend through its public calls, mostly against figures worked out from the
 * generated pages themselves. Tests that need just the outcome of a run use an instant clock;
 * those that look at a crawl between two ticks step the clock by hand. Where the steps of a run
 * matter, the receiver is taken before the start and drained up to the closing log message. The
 * last test needs no backend and works on a bare DemoState.
 */
#include "app/backend/demo/demo_backend.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <variant>

#include "app/backend/demo/demo_filter_catalog.h"
#include "app/backend/demo/demo_site.h"

namespace quarnel::app::demo {
namespace {

namespace event = crawler::event;

// Drains the receiver until an event passes `done`; a real-time guard keeps
// a broken run from hanging the suite (the runs themselves take no real time).
std::vector<CrawlEvent> events_until(CrawlEventReceiver& receiver, const std::function<bool(const CrawlEvent&)>& done) {
  // Returns at the first match, and events drained in the same batch after it are lost. So pass a
  // condition for the last event the caller needs.
  std::vector<CrawlEvent> seen;
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < give_up) {
    for (CrawlEvent& e : receiver.drain()) {
      // The event is moved into the list first, so the condition below must look at seen.back()
      // and not at e.
      seen.push_back(std::move(e));
      if (done(seen.back())) return seen;
    }
    // Gives the simulating thread time to run instead of spinning on an empty channel.
    std::this_thread::yield();
  }
  // Records the failure without ending the test; the caller goes on with the events received so
  // far.
  ADD_FAILURE() << "the simulated run did not end";
  return seen;
}

// This message follows the change to finished, so waiting for it collects a completed run to its
// very end.
bool is_finished_log(const CrawlEvent& e) {
  const auto* log = std::get_if<event::Log>(&e);
  return log && log->message == "Crawl finished";
}

// Ends a run that was stopped; such a run never logs "Crawl finished".
bool is_stopped_log(const CrawlEvent& e) {
  const auto* log = std::get_if<event::Log>(&e);
  return log && log->message == "Crawl stopped";
}

// get_if gives null for the other kinds of event, which makes them a plain false.
bool is_state(const CrawlEvent& e, CrawlState state) {
  const auto* s = std::get_if<event::StateChanged>(&e);
  return s && s->state == state;
}

// Without max_urls a run has no set end and goes on until it is stopped. More threads make it
// faster: one thread gives at most 62.4 pages per simulated second, while a test with eight
// expects over 1000 pages in three seconds.
core::CrawlConfig config_for(std::string url, std::optional<std::uint64_t> max_urls, std::uint64_t threads = 1) {
  core::CrawlConfig config;
  config.start_urls = {std::move(url)};
  config.max_urls = max_urls;
  config.threads = threads;
  return config;
}

TEST(DemoBackend, AFreshBackendShowsTheCannedShopCrawl) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  EXPECT_EQ(backend.backend_kind(), "mock");
  EXPECT_EQ(backend.crawl_state(), CrawlState::finished);
  EXPECT_EQ(backend.data_revision(), 4800u);
  // Compared as a whole, so a change to any of the constructor's progress figures shows here.
  EXPECT_EQ(backend.crawl_progress(), (CrawlProgress{4800, 0, 0, 0.0, 412.0, 96000000, 11520000, 0}));
  EXPECT_EQ(backend.current_crawl_id(), "c-2026-11-17-1");
  const auto crawls = backend.list_crawls();
  // The five canned crawls; a started run adds a sixth.
  ASSERT_EQ(crawls.size(), 5u);
  EXPECT_TRUE(backend.take_notices().empty());
  EXPECT_TRUE(backend.take_finished_jobs().empty());
  // No pages and no issues: the divisor is raised to 1, the share is 0 and the health is full.
  EXPECT_EQ(make_demo_crawl("x", "", "", 0, 0, 0, 0, CrawlState::finished, core::CrawlMode::site, false).health, 100);
  // 9 issues on 5 pages make a share of 180, which is over 100 and gives 0 rather than a wrapped
  // number.
  EXPECT_EQ(make_demo_crawl("x", "", "", 0, 5, 9, 0, CrawlState::finished, core::CrawlMode::site, false).health, 0);
}

TEST(DemoBackend, FilterCountsEqualTheGeneratedPagesThatPassEachFilter) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  const FilterCounts counts = backend.list_filters();
  const auto defs = demo_filter_definitions();
  ASSERT_EQ(counts.size(), defs.size());
  // Brute force over the 4800 generated pages, with each fixed matcher's
  // meaning written out and the sampled rows through their rule.
  std::map<std::string, std::uint64_t> expected;
  for (std::uint64_t n = 0; n < 4800; ++n) {
    const DemoPage p = demo_page(n);
    // Adds true as 1 and false as 0. The index operator creates missing entries at zero, so a
    // filter that matches nothing still has an expected count.
    for (std::size_t row = 0; row < defs.size(); ++row) expected[std::string(defs[row].id)] += demo_filter_matches(p, row);
    // These x. tallies read the page's fields directly, without the catalogue's matcher, so a
    // mistake in that matcher cannot hide by being on both sides of the comparison.
    expected["x.internal"] += p.internal;
    expected["x.html"] += p.internal && p.is_html();
    expected["x.4xx"] += p.internal && p.status >= 400 && p.status < 500;
  }
  for (const auto& def : defs) EXPECT_EQ(counts.at(std::string(def.id)), expected[std::string(def.id)]) << def.id;
  EXPECT_EQ(counts.at("internal.all"), expected["x.internal"]);
  EXPECT_EQ(counts.at("internal.html"), expected["x.html"]);
  EXPECT_EQ(counts.at("response_codes.client_error_4xx"), expected["x.4xx"]);
  EXPECT_EQ(counts.at("logs.all"), 0u);
  // Makes sure that at least one sampled filter matches something; equal zeros would prove little.
  EXPECT_GT(counts.at("page_titles.missing"), 0u);
  // The grid lists exactly the counted pages, and each of them passes the filter.
  for (const std::string id : {"internal.html", "page_titles.missing", "response_codes.client_error_4xx", "security.http_urls"}) {
    const GridQuery query{id, "", std::nullopt};
    EXPECT_EQ(backend.count_urls(query), counts.at(id)) << id;
    // The limit is far above 4800, so one page of the grid holds every match.
    const GridPage page = backend.query_urls(query, 0, 1000000);
    ASSERT_EQ(page.rows.size(), counts.at(id)) << id;
    for (const core::PageRecord& r : page.rows) {
      const auto n = demo_page_index(r.url);
      ASSERT_TRUE(n) << r.url;
      ASSERT_TRUE(demo_filter_matches_id(demo_page(*n), id)) << id << " " << r.url;
    }
  }
  // An unknown filter lists what "internal.all" lists; an offset past the end gives no rows.
  EXPECT_EQ(backend.count_urls({"no.such.filter", "", std::nullopt}), counts.at("internal.all"));
  const GridPage beyond = backend.query_urls({"internal.all", "", std::nullopt}, 999999, 10);
  EXPECT_TRUE(beyond.rows.empty());
  EXPECT_EQ(beyond.total, counts.at("internal.all"));
  // The offset comes back as it was asked for, not clipped to the total.
  EXPECT_EQ(beyond.offset, 999999u);
}

TEST(DemoBackend, GrowingAndShrinkingCrawlsRecountAsTheyGo) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  backend.simulate_crawl(0);
  // The entries exist even for an empty crawl; each of them must be zero.
  for (const auto& [id, count] : backend.list_filters()) EXPECT_EQ(count, 0u) << id;
  backend.simulate_crawl(70000);  // beyond one call's counting: the thread counts
  auto events = backend.take_crawl_events();
  // The reference, counted on the test's own thread over the same 70000 pages.
  const auto direct = count_filter_matches(0, 70000);
  events_until(events, [](const CrawlEvent& e) { return is_state(e, CrawlState::finished); });
  // The event may come from the counting thread of the earlier crawl; wait for the state.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (backend.crawl_state() != CrawlState::finished && std::chrono::steady_clock::now() < give_up) {
    std::this_thread::yield();
  }
  const FilterCounts counts = backend.list_filters();
  const auto defs = demo_filter_definitions();
  // The reference is indexed by definition row and the backend's counts by id, so the definitions
  // link the two.
  for (std::size_t row = 0; row < defs.size(); ++row) EXPECT_EQ(counts.at(std::string(defs[row].id)), direct[row]);
}

TEST(DemoBackend, StartAddressErrorsAndRunIds) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  // A default configuration has no start URL.
  core::CrawlConfig none;
  EXPECT_EQ(backend.start_crawl(none).error(), "Enter a URL to crawl");
  // One case each for a wrong scheme, capitals, a missing slash and no scheme at all.
  for (const std::string bad : {"ftp://x.test/", "HTTP://x.test/", "https:/", "x.test"}) {
    EXPECT_EQ(backend.start_crawl(config_for(bad, 10)).error(), "'" + bad + "' is not an http(s) URL");
  }
  // Passes because only the beginning of the address is checked.
  EXPECT_EQ(backend.start_crawl(config_for("http://", 10)).value(), "c-live-1");
  EXPECT_EQ(backend.start_crawl(config_for("https://a.test/", 10)).value(), "c-live-2");
  // Opening a crawl uses up number 3, so the next start gets c-live-4.
  ASSERT_TRUE(backend.open_crawl("c-2026-11-06-1"));
  EXPECT_EQ(backend.start_crawl(config_for("https://b.test/", 10)).value(), "c-live-4");
  const auto recent = backend.recent_urls();
  // An assertion, because the lines below index into the list.
  ASSERT_GE(recent.size(), 3u);
  EXPECT_EQ(recent[0], "https://b.test/");
  EXPECT_EQ(recent[1], "https://a.test/");
  backend.clear_crawl();
  EXPECT_EQ(backend.crawl_state(), CrawlState::idle);
  EXPECT_EQ(backend.data_revision(), 0u);
}

TEST(DemoBackend, ASimulatedCrawlAnnouncesItsStepsInOrder) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  auto events = backend.take_crawl_events();
  // Both receivers are taken before the start, so both see the stream from its first event.
  auto late = backend.take_crawl_events();
  ASSERT_TRUE(backend.start_crawl(config_for("https://www.northwind-outdoor.example/", 200)));
  const auto seen = events_until(events, is_finished_log);
  // 200 pages at 7 or fewer per tick need at least 29 ticks with two events each, so a complete
  // run is well above this bound.
  ASSERT_GE(seen.size(), 30u);
  EXPECT_TRUE(is_state(seen[0], CrawlState::running));
  EXPECT_EQ(std::get<event::Log>(seen[1]).message, "Crawl started: https://www.northwind-outdoor.example/");

  // Events 0 and 1 are checked above; from here i walks the rest of the stream once, without
  // skipping.
  std::size_t i = 2;
  std::uint64_t last_crawled = 0;
  // Each tick sends a progress event and then a page event, hence the step of two. The loop ends
  // at the first event that is no progress, which must be the change to analysing.
  for (; i < seen.size() && std::holds_alternative<event::Progress>(seen[i]); i += 2) {
    const auto& progress = std::get<event::Progress>(seen[i]).progress;
    // A 100 ms tick adds at most 6.24 pages; cutting to whole pages can make that a rise of 7, but
    // no more.
    EXPECT_GE(progress.crawled, last_crawled);
    // The steady counter advances 41.6 to 62.4 pages per simulated second.
    EXPECT_LE(progress.crawled, last_crawled + 7);
    last_crawled = progress.crawled;
    EXPECT_EQ(progress.active_threads, 1u);
    const auto* page = std::get_if<event::PageCrawled>(&seen[i + 1]);
    ASSERT_TRUE(page);
    // Page numbers start at zero, so a count of 200 names page 199. A count of 0 names page 0, as
    // subtracting one would wrap round.
    EXPECT_EQ(page->url, demo_page_url(demo_page(progress.crawled == 0 ? 0 : progress.crawled - 1)));
  }
  EXPECT_EQ(last_crawled, 200u);
  ASSERT_TRUE(is_state(seen[i++], CrawlState::analysing));
  // Each phase reports equal parts up to 100: sixths for the first two, so the first step is
  // 16.67, and quarters for the others.
  const std::vector<std::pair<std::string, float>> steps = {
      {"Internal Rank", 100.f / 6}, {"Internal Rank", 200.f / 6}, {"Internal Rank", 50}, {"Internal Rank", 400.f / 6},
      {"Internal Rank", 500.f / 6}, {"Internal Rank", 100},       {"Duplicates", 100.f / 6}, {"Duplicates", 200.f / 6},
      {"Duplicates", 50},           {"Duplicates", 400.f / 6},    {"Duplicates", 500.f / 6}, {"Duplicates", 100},
      {"Hreflang return links", 25}, {"Hreflang return links", 50}, {"Hreflang return links", 75},
      {"Hreflang return links", 100}, {"Orphan pages", 25},        {"Orphan pages", 50},   {"Orphan pages", 75},
      {"Orphan pages", 100}};
  for (const auto& [phase, percent] : steps) {
    // at() throws when the stream is too short, which fails the test instead of reading past the
    // end.
    const auto* step = std::get_if<event::AnalysisProgress>(&seen.at(i++));
    ASSERT_TRUE(step);
    EXPECT_EQ(step->phase, phase);
    // 100/6 has no exact float value, so the comparison allows for rounding.
    EXPECT_FLOAT_EQ(step->percent, percent);
  }
  // Exactly three events may remain: the last progress, the change to finished and the closing log
  // message.
  ASSERT_EQ(seen.size(), i + 3);
  EXPECT_EQ(std::get<event::Progress>(seen[i]).progress.crawled, 200u);
  EXPECT_TRUE(is_state(seen[i + 1], CrawlState::finished));

  // The second receiver got the same stream; the run's row holds the result.
  EXPECT_EQ(events_until(late, is_finished_log).size(), seen.size());
  EXPECT_EQ(backend.crawl_state(), CrawlState::finished);
  EXPECT_EQ(backend.data_revision(), 200u);
  const auto crawls = backend.list_crawls();
  // The five canned crawls and this run.
  ASSERT_EQ(crawls.size(), 6u);
}

TEST(DemoBackend, AStoppedCrawlSkipsTheAnalysisAndGoesOnWhenResumed) {
  // Time moves only when the test says so, which makes the state between two ticks observable.
  auto clock = std::make_shared<SteppedDemoClock>();
  DemoBackend backend(clock);
  auto events = backend.take_crawl_events();
  // No page limit, so the run cannot finish by itself and the stop below finds pages left.
  ASSERT_TRUE(backend.start_crawl(config_for("https://a.test/", std::nullopt, 4)));
  for (int tick = 0; tick < 5; ++tick) clock->step(std::chrono::milliseconds(100));
  const std::uint64_t reached = backend.data_revision();
  EXPECT_GT(reached, 0u);
  backend.pause_crawl();
  // The pause is carried out at a tick, so one has to pass before the state is checked.
  clock->step(std::chrono::milliseconds(100));
  EXPECT_EQ(backend.crawl_state(), CrawlState::paused);
  EXPECT_FALSE(backend.crawl_stopped());
  // The crawl is paused, yet its run still exists, and the stored row must say so too.
  EXPECT_FALSE(backend.list_crawls().front().stopped);
  // Kept to show that paused time does not count: five ticks pass while paused, and the one tick
  // after unpausing adds just 0.1 s.
  const double elapsed = backend.crawl_progress().elapsed_secs;
  for (int tick = 0; tick < 5; ++tick) clock->step(std::chrono::milliseconds(100));
  EXPECT_EQ(backend.crawl_progress().urls_per_sec, 0.0);
  EXPECT_EQ(backend.data_revision(), reached);
  backend.unpause_crawl();
  clock->step(std::chrono::milliseconds(100));
  EXPECT_NEAR(backend.crawl_progress().elapsed_secs, elapsed + 0.1, 1e-6);
  EXPECT_GT(backend.data_revision(), reached);
  backend.stop_crawl();
  clock->advance(std::chrono::milliseconds(100));
  const auto seen = events_until(events, is_stopped_log);
  // Covers the stream from the start of the run, so an analysis begun at any moment before the
  // stop would be found.
  for (const CrawlEvent& e : seen) {
    EXPECT_FALSE(std::holds_alternative<event::AnalysisProgress>(e));
    EXPECT_FALSE(is_state(e, CrawlState::analysing));
  }
  // Stopped with pages left: paused with no run, no live figures.
  ASSERT_EQ(backend.crawl_state(), CrawlState::paused);
  ASSERT_TRUE(backend.crawl_stopped());  // else no run would wake on the clock below
  EXPECT_EQ(backend.crawl_progress().urls_per_sec, 0.0);
  EXPECT_EQ(backend.crawl_progress().active_threads, 0u);
  const auto row = backend.list_crawls().front();
  // The stored row must hold the pages reached at the stop, not an earlier figure.
  EXPECT_EQ(row.pages, backend.data_revision());
  EXPECT_EQ(row.state, CrawlState::paused);
  EXPECT_TRUE(row.stopped);
  // Pause and stop have nothing to act on; Resume goes on from the pages and time it had.
  const std::uint64_t stopped_at = backend.data_revision();
  const double stopped_after = backend.crawl_progress().elapsed_secs;
  backend.pause_crawl();
  backend.stop_crawl();
  EXPECT_TRUE(backend.crawl_stopped());
  backend.unpause_crawl();
  EXPECT_FALSE(backend.crawl_stopped());
  EXPECT_EQ(backend.crawl_state(), CrawlState::running);
  for (int tick = 0; tick < 3; ++tick) clock->step(std::chrono::milliseconds(100));
  EXPECT_GT(backend.data_revision(), stopped_at);
  EXPECT_GT(backend.crawl_progress().elapsed_secs, stopped_after);
  // The resumed run keeps the four threads it was configured with.
  EXPECT_EQ(backend.crawl_progress().active_threads, 4u);
  backend.stop_crawl();
  clock->advance(std::chrono::milliseconds(100));
  // The first stop's message was already taken from the channel, so this waits for the second one.
  events_until(events, is_stopped_log);
  EXPECT_TRUE(backend.crawl_stopped());
}

// The canned paused crawl has no run: History lists it as stopped, it opens
// stopped, and Resume on the crawl screen goes on from its pages.
TEST(DemoBackend, AnOpenedPausedCrawlIsStoppedAndGoesOnWhenResumed) {
  auto clock = std::make_shared<SteppedDemoClock>();
  DemoBackend backend(clock);
  const std::vector<StoredCrawlRow> rows = backend.list_crawls();
  const auto paused = std::find_if(rows.begin(), rows.end(), [](const StoredCrawlRow& r) {
    return r.state == CrawlState::paused;
  });
  // Guards the dereferences that follow.
  ASSERT_NE(paused, rows.end());
  EXPECT_TRUE(paused->stopped);
  // Holds in both directions: paused rows are stopped, and rows in other states are not.
  for (const StoredCrawlRow& r : rows) EXPECT_EQ(r.stopped, r.state == CrawlState::paused) << r.name;
  ASSERT_TRUE(backend.open_crawl(paused->path_text));
  EXPECT_EQ(backend.crawl_state(), CrawlState::paused);
  ASSERT_TRUE(backend.crawl_stopped());  // else no run would wake on the clock below
  // Noted before resuming, so growth is measured from the pages the crawl was opened with.
  const std::uint64_t opened_at = backend.data_revision();
  backend.unpause_crawl();
  EXPECT_FALSE(backend.crawl_stopped());
  for (int tick = 0; tick < 3; ++tick) clock->step(std::chrono::milliseconds(100));
  EXPECT_EQ(backend.crawl_state(), CrawlState::running);
  EXPECT_GT(backend.data_revision(), opened_at);
  EXPECT_EQ(backend.crawl_progress().active_threads, 4u) << "the run's own configuration, not an older crawl's";
}

TEST(DemoBackend, SortsAreStableAndEndInThePageNumber) {
  DemoBackend backend(std::make_shared<InstantDemoClock>());
  // Pairs a grid column's ordinal with the figure the generated page holds for it, so the order is
  // checked without reading cells.
  struct Column {
    std::uint8_t ordinal;
    std::function<double(const DemoPage&)> key;
  };
  // Status and depth have many equal values and so exercise the tie rule; the last key is the page
  // number itself, which never ties.
  const Column columns[] = {{2, [](const DemoPage& p) { return double(p.status); }},
                            {22, [](const DemoPage& p) { return double(p.depth); }},
                            {40, [](const DemoPage& p) { return double(p.index); }}};
  for (const Column& column : columns) {
    for (bool ascending : {true, false}) {
      const GridQuery query{"internal.all", "", std::make_pair(column.ordinal, ascending)};
      // 5000 is above the 4800 loaded pages, so this is the complete order.
      const GridPage first = backend.query_urls(query, 0, 5000);
      ASSERT_GT(first.rows.size(), 100u);
      for (std::size_t i = 1; i < first.rows.size(); ++i) {
        const DemoPage a = demo_page(*demo_page_index(first.rows[i - 1].url));
        const DemoPage b = demo_page(*demo_page_index(first.rows[i].url));
        // Pairs compare the key first and the page number second. Of two pages with status 200,
        // numbers 7 and 9, page 7 comes first ascending and page 9 first descending. The strict
        // comparison also rules out a page listed twice.
        const auto ka = std::make_pair(column.key(a), a.index);
        const auto kb = std::make_pair(column.key(b), b.index);
        ASSERT_TRUE(ascending ? ka < kb : kb < ka) << int(column.ordinal) << " at " << i;
      }
      // Another backend, another cache: the same order.
      DemoBackend other(std::make_shared<InstantDemoClock>());
      // Asks for a window from the middle: its row 0 must be row 100 of the full list.
      const GridPage again = other.query_urls(query, 100, 50);
      for (std::size_t i = 0; i < again.rows.size(); ++i) EXPECT_EQ(again.rows[i].url, first.rows[100 + i].url);
    }
  }
  // A search in capitals finds the lower-case addresses.
  const GridPage tents = backend.query_urls({"internal.all", "TENTS", std::nullopt}, 0, 100);
  // Without a hit the loop below would check nothing.
  ASSERT_FALSE(tents.rows.empty());
  for (const auto& r : tents.rows) EXPECT_NE(r.url.find("tents"), std::string::npos);
}

TEST(DemoBackend, ReadersAnswerWhileACrawlRuns) {
  // The test moves the run's clock, so every reader overlaps many ticks.
  auto clock = std::make_shared<SteppedDemoClock>();
  DemoBackend backend(clock);
  auto events = backend.take_crawl_events();
  ASSERT_TRUE(backend.start_crawl(config_for("https://www.northwind-outdoor.example/", 3000, 8)));
  // Atomic, because the test thread sets it while the readers poll it.
  std::atomic<bool> done{false};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    // r is copied, as the loop variable changes while the thread runs; the rest is captured by
    // reference and outlives the threads, which are joined below.
    readers.emplace_back([&, r] {
      std::uint64_t last_revision = 0;
      while (!done) {
        const std::uint64_t revision = backend.data_revision();
        // Within a run, pages are only added, so a reader must never see the revision fall.
        EXPECT_GE(revision, last_revision);
        last_revision = revision;
        (void)backend.crawl_progress();
        (void)backend.crawl_state();
        const GridPage page =
            backend.query_urls({r == 0 ? "internal.html" : "page_titles.missing", "", std::nullopt}, 0, 20);
        EXPECT_LE(page.rows.size(), 20u);
        // The readers divide the heavier queries among themselves, so grid, issue, filter and
        // directory requests overlap as the crawl grows.
        if (r == 1) (void)backend.list_issues();
        if (r == 2) {
          (void)backend.list_filters();
          (void)backend.get_url_details(std::string(kShopHome));
          (void)backend.directory_tree();
          (void)backend.broken_links_count();
        }
      }
    });
  }
  // Three simulated seconds, in ticks of 100 ms.
  for (int tick = 0; tick < 30; ++tick) clock->step(std::chrono::milliseconds(100));
  backend.stop_crawl();
  clock->advance(std::chrono::milliseconds(100));
  events_until(events, is_stopped_log);
  // Must come before the joins, since the readers loop until they see it.
  done = true;
  for (auto& t : readers) t.join();
  const std::uint64_t pages = backend.data_revision();
  // Shows that the readers overlapped a crawl of real size rather than one that had hardly begun.
  EXPECT_GT(pages, 1000u);
  // The grid lists the matching pages and the filter list keeps counters; after the stop both must
  // agree on the same partial crawl.
  EXPECT_EQ(backend.count_urls({"internal.all", "", std::nullopt}), backend.list_filters().at("internal.all"));
}

}  // namespace
}  // namespace quarnel::app::demo

namespace quarnel::app::demo {
namespace {

// The demo knows every page's outlinks and external outlinks as it shows it,
// as the service counts them when a page is stored: while a crawl runs or
// after a stop only the analysed figures are missing.
TEST(DemoLinkFigures, ExternalOutlinksAreKnownBeforeTheAnalysis) {
  DemoState state;
  for (const CrawlState crawl_state : {CrawlState::running, CrawlState::paused, CrawlState::finished}) {
    state.crawl_state = crawl_state;
    // Sets the flag together with paused, the combination a stopped crawl has.
    state.stopped = crawl_state == CrawlState::paused;
    const LinkFigures figures = demo_link_figures(state);
    // Adds the state's number to a failure message, as the loop runs the same checks three times.
    SCOPED_TRACE(static_cast<int>(crawl_state));
    EXPECT_TRUE(store::has_figure(figures, store::LinkFigure::outlinks));
    EXPECT_TRUE(store::has_figure(figures, store::LinkFigure::external_outlinks));
    // Inlinks are known only once the whole crawl is analysed, so they count as present in the
    // finished state alone.
    EXPECT_EQ(store::has_figure(figures, store::LinkFigure::inlinks), crawl_state == CrawlState::finished);
  }
}

}  // namespace
}  // namespace quarnel::app::demo
