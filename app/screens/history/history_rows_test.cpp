#include "app/screens/history/history_rows.h"

#include <gtest/gtest.h>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::screens {
namespace {

class HistoryRows : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

StoredCrawlRow row(std::uint64_t pages, std::optional<std::uint8_t> health = std::nullopt,
                   bool loaded = false) {
  StoredCrawlRow r;
  r.path_text = r.file_text = "/data/crawls/c-" + std::to_string(pages) + ".quarnel";
  r.name = "c-" + std::to_string(pages);
  r.pages = pages;
  r.health_score = health;
  r.is_loaded = loaded;
  return r;
}

TEST_F(HistoryRows, CellTextsOfHealthDurationUrlsAndId) {
  const std::pair<std::optional<std::uint8_t>, const char*> health[] = {
      {80, "80 · Good"}, {79, "79 · Fair"}, {50, "50 · Fair"},
      {49, "49 · Poor"}, {0, "0 · Poor"},   {std::nullopt, ""}};
  for (const auto& [score, text] : health) EXPECT_EQ(health_text(score), text);

  const std::pair<std::optional<std::int64_t>, const char*> durations[] = {
      {59, "0:59"},      {3599, "59:59"}, {3600, "1:00:00"},
      {3725, "1:02:05"}, {0, "0:00"},     {std::nullopt, ""}};
  for (const auto& [secs, text] : durations) EXPECT_EQ(duration_text(secs), text);

  EXPECT_EQ(url_count_labels({row(1), row(1234), row(0)}),
            (std::vector<std::string>{"1 URL", "1,234 URLs", "0 URLs"}));

  // Crawls of one day differ after the date: the start time shows.
  EXPECT_EQ(short_id_text("20261227-223015"), "20261227-223015");
  EXPECT_EQ(short_id_text("20261227-223015-peak-shop"), "20261227-223015…");
  EXPECT_NE(short_id_text("20261227-223015-peak-shop"), short_id_text("20261227-224510-peak-shop"));
  EXPECT_EQ(short_id_text("ééééééééééééééé"), "ééééééééééééééé");
  EXPECT_EQ(short_id_text("éééééééééééééééé"), "ééééééééééééééé…");
}

TEST_F(HistoryRows, StatesBadgesAndPathLine) {
  using crawler::CrawlState;
  EXPECT_EQ(state_look(CrawlState::idle).key, "history.state.idle");
  EXPECT_EQ(state_look(CrawlState::paused).colour, StateColour::warning);
  // A paused crawl that no job runs reads as stopped, as in the status bar.
  EXPECT_EQ(state_look(CrawlState::paused, true).key, "history.state.stopped");
  EXPECT_EQ(state_look(CrawlState::paused, true).colour, StateColour::muted);
  EXPECT_EQ(state_look(CrawlState::finished, true).key, "history.state.finished");
  EXPECT_EQ(state_look(CrawlState::analysing).colour, StateColour::info);
  EXPECT_EQ(state_look(CrawlState::finished).colour, StateColour::success);
  EXPECT_EQ(state_look(CrawlState::failed).colour, StateColour::danger);

  StoredCrawlRow r = row(5);
  EXPECT_FALSE(mode_badge_key(r));  // the service's rows name no mode
  r.selection = 0;
  EXPECT_EQ(mode_badge_key(r), "history.mode.spider");
  r.selection = 1;
  EXPECT_EQ(mode_badge_key(r), "history.mode.list");
  r.created_text = "2026-11-06 09:12";
  EXPECT_EQ(path_line(r), "11/6/2026 9:12 AM  ·  c-5  ·  /data/crawls");
}

// The name a crawl was given shows whole ahead of its folder, however long
// the folder: the ID column holds only its start time.
TEST_F(HistoryRows, ThePathLineShowsTheCrawlsNameBeforeItsFolder) {
  const struct {
    const char* file;
    const char* name;
  } cases[] = {
      {"/home/user/.local/share/quarnel/crawls/20261231-161443-週次-点検-アルパイン.quarnel", "週次-点検-アルパイン"},
      {"/data/crawls/20261227-223015-peak-shop-2.quarnel", "peak-shop-2"},
      {"/data/crawls/20261227-223015.quarnel", "20261227-223015"},  // only its time
      {"/data/crawls/2026122a-223015-shop.quarnel", "2026122a-223015-shop"},
      {"/data/crawls/my audit.quarnel", "my audit"},
      {"c-5.quarnel", "c-5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(crawl_name_text(c.file), c.name) << c.file;
    StoredCrawlRow r = row(1);
    r.file_text = c.file;
    r.created_text = "2026-11-06 09:12";
    const std::string line = path_line(r);
    EXPECT_TRUE(line.starts_with("11/6/2026 9:12 AM  ·  " + std::string(c.name))) << line;
  }
}

TEST_F(HistoryRows, ACrawlThatReachedNoPageSaysWhy) {
  StoredCrawlRow failed = row(1);
  failed.start_problem = core::StartProblem{core::StartProblemKind::dns, "no-such-shop.invalid", 0, ""};
  EXPECT_EQ(start_problem_line(failed), "The start URL gave no page: Could not resolve host no-such-shop.invalid");
  EXPECT_EQ(start_problem_line(row(12)), std::nullopt);
}

TEST_F(HistoryRows, ColumnsFitTheirTextsBetween90And200Pixels) {
  EXPECT_EQ(fit_column_width({"1 URL"}, "history.col.urls"), 90);
  EXPECT_EQ(fit_column_width({}, "history.col.health"), 90);  // the header label alone
  EXPECT_EQ(fit_column_width({std::string(80, 'W')}, "history.col.urls"), 200);
  const float medium = fit_column_width({"12,345,678,901 URLs"}, "history.col.urls");
  EXPECT_GT(medium, 90);
  EXPECT_LT(medium, 200);

  const std::vector<StoredCrawlRow> rows = {row(4800, 72), row(21330)};
  EXPECT_TRUE(history_layout(rows, 1099).compact);
  EXPECT_FALSE(history_layout(rows, 1100).compact);
  EXPECT_EQ(history_layout(rows, 1100).health_width, 90);
}

TEST_F(HistoryRows, OpenCrawlsLeaveTheListInOrder) {
  const auto rest = exclude_open_crawls({row(1), row(2, std::nullopt, true), row(3)});
  ASSERT_EQ(rest.size(), 2u);
  EXPECT_EQ(rest[0].pages, 1u);
  EXPECT_EQ(rest[1].pages, 3u);
}

// Two crawls in progress, one loaded here and one run by another process:
// only the loaded one's row takes the figures of the crawl on show, and the
// other's state, whatever it is, asks for no new reading of the list.
TEST_F(HistoryRows, OnlyTheLoadedCrawlsRowFollowsTheLoadedCrawl) {
  using crawler::CrawlState;
  const LiveRow now{CrawlState::running, false, 42, 75.5};
  for (const CrawlState other : {CrawlState::running, CrawlState::paused, CrawlState::analysing}) {
    StoredCrawlRow elsewhere = row(5);
    elsewhere.state = other;
    elsewhere.elapsed_secs = 10;
    StoredCrawlRow here = row(3, std::nullopt, true);
    here.state = CrawlState::running;
    here.elapsed_secs = 4;
    std::vector<HistoryEntry> entries = history_entries({elsewhere, here});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_TRUE(follow_live_row(entries, now)) << static_cast<int>(other);
    EXPECT_EQ(entries[0].row.pages, 5u) << static_cast<int>(other);
    EXPECT_EQ(entries[0].row.elapsed_secs, 10) << static_cast<int>(other);
    EXPECT_EQ(entries[1].row.pages, 42u);
    EXPECT_EQ(entries[1].row.elapsed_secs, 75);
  }
}

// The loaded crawl's row follows its figures only while the crawl stays in
// the state the list read: a pause, a stop or the analysis asks for the list
// again, or the row would go on reading the state it was read in.
TEST_F(HistoryRows, TheLoadedCrawlsRowAsksForTheListAgainWhenItsStateMoves) {
  using crawler::CrawlState;
  struct Case {
    CrawlState listed;
    bool listed_stopped;
    CrawlState now;
    bool now_stopped;
    bool follows;
  };
  const Case cases[] = {
      {CrawlState::running, false, CrawlState::running, false, true},
      {CrawlState::paused, false, CrawlState::paused, false, true},
      {CrawlState::analysing, false, CrawlState::analysing, false, true},
      {CrawlState::running, false, CrawlState::paused, true, false},
      {CrawlState::paused, false, CrawlState::paused, true, false},
      {CrawlState::running, false, CrawlState::paused, false, false},
      {CrawlState::running, false, CrawlState::analysing, false, false},
      {CrawlState::analysing, false, CrawlState::finished, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int(c.listed) << (c.listed_stopped ? " stopped" : "") << " listed, "
                                      << int(c.now) << (c.now_stopped ? " stopped" : "") << " now");
    StoredCrawlRow here = row(3, std::nullopt, true);
    here.state = c.listed;
    here.stopped = c.listed_stopped;
    std::vector<HistoryEntry> entries = history_entries({here});
    EXPECT_EQ(follow_live_row(entries, LiveRow{c.now, c.now_stopped, 42, 75.5}), c.follows);
    EXPECT_EQ(entries[0].row.pages, c.follows ? 42u : 3u);
  }
}

TEST_F(HistoryRows, DeleteAllReportsTheCountsAndTheFirstFailure) {
  EXPECT_EQ(delete_all_message({5, 0, std::nullopt}), "5 crawls deleted");
  EXPECT_EQ(delete_all_message({1, 0, std::nullopt}), "1 crawl deleted");
  EXPECT_EQ(delete_all_message({3, 2, "Crawl not found"}),
            "Deleted: 3. Not deleted: 2 (Crawl not found)");
  EXPECT_EQ(delete_all_message({1234, 0, std::nullopt}), "1,234 crawls deleted");
}

// Tries of one address that reached no page, one after the other in the
// list, are one entry; anything else between them, another address or the
// open crawl ends the run.
TEST_F(HistoryRows, FailedTriesOfOneAddressInARowAreOneEntry) {
  auto failed = [](std::uint64_t n, const std::string& url, bool loaded = false) {
    StoredCrawlRow r = row(n, std::nullopt, loaded);
    r.start_url = url;
    r.start_problem = core::StartProblem{};
    return r;
  };
  StoredCrawlRow fine = row(9);
  fine.start_url = "https://a.example/";
  // One address in any spelling is one address.
  const std::vector<StoredCrawlRow> rows = {failed(8, "https://a.example/"), failed(7, "HTTPS://A.example"),
                                            failed(6, "https://a.example/#top"), fine,
                                            failed(4, "https://a.example/"), failed(3, "https://b.example/"),
                                            failed(2, "https://b.example/", true), failed(1, "https://b.example/")};
  const std::vector<HistoryEntry> entries = history_entries(rows);
  std::vector<std::pair<std::string, std::size_t>> shape;
  for (const HistoryEntry& e : entries) shape.emplace_back(e.row.name, e.older_tries.size());
  EXPECT_EQ(shape, (std::vector<std::pair<std::string, std::size_t>>{
                       {"c-8", 2}, {"c-9", 0}, {"c-4", 0}, {"c-3", 0}, {"c-2", 1}}));
  EXPECT_EQ(entry_ids(entries[0]), (std::vector<std::string>{rows[0].path_text, rows[1].path_text, rows[2].path_text}));
  EXPECT_EQ(tries_text(entries[0]), "3 tries");
  EXPECT_EQ(tries_text(entries[1]), std::nullopt);
  EXPECT_EQ(tries_text(entries[4]), "2 tries");
}

}  // namespace
}  // namespace quarnel::app::screens
