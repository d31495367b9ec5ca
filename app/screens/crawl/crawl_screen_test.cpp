#include "app/screens/crawl/crawl_screen.h"

#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <fstream>
#include <functional>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/screens/crawl/detail/fix_with_ai.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/imports/data_import.h"
#include "app/ui/number_format.h"
#include "app/screens/crawl/crawl_toolbar.h"
#include "app/screens/crawl/right/accept_dialog.h"
#include "app/screens/crawl/right/findings_panel.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/side/opportunities_delegate.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "testing/temp_dir.h"

namespace quarnel::app::screens {
namespace {

// The demo backend with a few calls counted and the start answered as the test says.
class CountingBackend : public demo::DemoBackend {
 public:
  CountingBackend() : demo::DemoBackend(std::make_shared<demo::InstantDemoClock>()) {}
  Failable<std::string> start_crawl(core::CrawlConfig config) override {
    started.push_back(config);
    if (refuse) return core::fail(std::string("Invalid: no start URL"));
    return std::string("c-test");
  }
  GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) override {
    pages_asked.push_back(offset);
    return demo::DemoBackend::query_urls(query, offset, limit);
  }
  std::optional<UrlDetailPanel> url_detail_panel(const std::string& url) override {
    details_asked.push_back(url);
    std::optional<UrlDetailPanel> panel = demo::DemoBackend::url_detail_panel(url);
    // What a running crawl adds to a page between two reads.
    if (panel) {
      panel->inlinks_total += links_found;
      if (panel->record.data && !panel->record.data->titles.empty() && title) panel->record.data->titles.front() = *title;
    }
    return panel;
  }
  bool crawl_stopped() const override { return stopped; }
  service::ToldState crawl_told() const override { return told ? *told : demo::DemoBackend::crawl_told(); }
  std::uint64_t data_revision() const override { return revision ? *revision : demo::DemoBackend::data_revision(); }
  FilterCounts list_filters() override { return counts ? *counts : demo::DemoBackend::list_filters(); }
  std::optional<std::uint64_t> revision;
  std::optional<FilterCounts> counts;
  std::optional<std::pair<std::string, core::CrawlConfig>> loaded_crawl_config() const override { return loaded; }
  bool stopped = false;
  std::optional<service::ToldState> told;
  std::optional<std::pair<std::string, core::CrawlConfig>> loaded;
  std::vector<std::string> details_asked;
  std::uint64_t links_found = 0;
  std::optional<std::string> title;
  bool refuse = false;
  std::vector<core::CrawlConfig> started;
  std::vector<std::uint64_t> pages_asked;
};

class CrawlScreenState : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
    backend_ = std::make_shared<CountingBackend>();
    tasks_ = std::make_shared<ManualTaskRunner>();
    screen_ = std::make_unique<CrawlScreen>(backend_, tasks_, 1480.0f);
    tasks_->finish_all();
  }

  std::shared_ptr<CountingBackend> backend_;
  std::shared_ptr<ManualTaskRunner> tasks_;
  std::unique_ptr<CrawlScreen> screen_;
};

TEST_F(CrawlScreenState, AFreshScreenShowsTheInternalTabAndItsColumns) {
  EXPECT_EQ(screen_->current_tab, 0);
  EXPECT_EQ(screen_->current_filter, "internal.all");
  EXPECT_EQ(screen_->right_panel_section, RightSection::overview);
  EXPECT_TRUE(screen_->show_right_panel && screen_->show_detail_panel && screen_->show_filter_bar);
  EXPECT_EQ(screen_->expanded_tabs, std::set<std::string>{"Internal"});
  EXPECT_EQ(screen_->pages_table()->columns().size(), 21u);
  EXPECT_EQ(screen_->pages_table()->sort_direction(), kUnsorted);
  EXPECT_GT(screen_->pages_table()->total_rows(), 0u);
  EXPECT_FALSE(screen_->filter_counts.empty());
  // The right panel starts hidden below 1240 px, shown from it.
  EXPECT_FALSE(CrawlScreen(backend_, tasks_, 1239.0f).show_right_panel);
  EXPECT_TRUE(CrawlScreen(backend_, tasks_, 1240.0f).show_right_panel);
}

// An accepted finding's address is read in its IRI form, in the list and
// in the dialog that accepts it.
TEST(AcceptedFindings, AddressesReadAsAPersonReadsThem) {
  store::AcceptedFinding accepted;
  accepted.rule = "page_titles.missing";
  accepted.url = "https://shop.test/%E3%83%86.html";
  accepted.shelved_urls = 1;
  EXPECT_EQ(accepted_meta_text(accepted).substr(0, 26), "https://shop.test/\xE3\x83\x86.html");
  EXPECT_NE(accept_dialog_body(accepted.rule, accepted.url).find("https://shop.test/\xE3\x83\x86.html"),
            std::string::npos);
  EXPECT_EQ(accept_dialog_body(accepted.rule, accepted.url).find("%E3"), std::string::npos);
}

TEST(StartAddresses, SiteAndListModes) {
  struct Case {
    const char* text;
    bool list;
    std::vector<std::string> sent;
  };
  const Case cases[] = {
      {"  example.com/shop \n", false, {"https://example.com/shop"}},
      {"http://example.com", false, {"http://example.com"}},
      {"HTTP://Example.com/", false, {"HTTP://Example.com/"}},
      {"ftp://example.com", false, {"ftp://example.com"}},
      {"example.com/?next=https://other.org", false, {"example.com/?next=https://other.org"}},
      {"example.com:8080/a?b=1", false, {"https://example.com:8080/a?b=1"}},
      {"   ", false, {""}},
      {"https://a.com/1 https://a.com/2\nb.org", true, {"https://a.com/1", "https://a.com/2", "b.org"}},
      {" \t\n", true, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(start_addresses(c.text, c.list), c.sent) << c.text;
}

TEST_F(CrawlScreenState, OneStartWhileTheFirstIsOnItsWay) {
  screen_->url_input = "example.com";
  screen_->start_from_input();
  screen_->start_from_input();
  EXPECT_TRUE(screen_->starting);
  tasks_->finish_all();
  ASSERT_EQ(backend_->started.size(), 1u);
  EXPECT_EQ(backend_->started[0].mode, core::CrawlMode::site);
  EXPECT_FALSE(screen_->starting);
  EXPECT_EQ(screen_->crawl_id, "c-test");
  // A refused start shows its error and changes nothing else.
  backend_->refuse = true;
  std::string shown;
  screen_->on_start_failed = [&](const std::string& error) { shown = error; };
  screen_->list_mode = true;
  screen_->start_from_input();
  tasks_->finish_all();
  EXPECT_EQ(shown, "Invalid: no start URL");
  EXPECT_EQ(backend_->started.back().mode, core::CrawlMode::list);
  EXPECT_EQ(screen_->crawl_id, "c-test");
}

TEST_F(CrawlScreenState, SelectionOfTabsAndFiltersClearsTheSelectedRow) {
  auto select_first_row = [&] {
    screen_->row_selected(0);
    tasks_->finish_all();
    ASSERT_TRUE(screen_->detail);
    ASSERT_EQ(screen_->selected_row, 0u);
  };
  select_first_row();
  screen_->select_filter(4, "url.too_long");
  EXPECT_EQ(screen_->current_tab, 0);
  EXPECT_EQ(screen_->current_filter, "url.too_long");
  EXPECT_FALSE(screen_->detail);
  EXPECT_FALSE(screen_->selected_row);
  tasks_->finish_all();

  select_first_row();
  screen_->select_tab_all(25);
  EXPECT_EQ(screen_->current_tab, 24);
  EXPECT_TRUE(screen_->expanded_tabs.contains("Text finder"));
  EXPECT_FALSE(screen_->detail);
  EXPECT_EQ(screen_->pages_table()->columns().size(), 6u);  // the text finder's set

  const TabKind before_tab = screen_->current_tab;
  const std::string before_filter = screen_->current_filter;
  screen_->select_filter(0, "links.internal_link_opportunities");
  EXPECT_TRUE(screen_->show_opportunities);
  EXPECT_EQ(screen_->current_tab, before_tab);
  EXPECT_EQ(screen_->current_filter, before_filter);

  screen_->select_filter(3, "logs.bot_error");
  EXPECT_TRUE(screen_->show_bot_hits);
  EXPECT_FALSE(screen_->show_opportunities);
  EXPECT_EQ(screen_->current_tab, kLogsTab);
  EXPECT_EQ(screen_->bot_hits_table()->filter, 5);
  screen_->select_tab(kLogsTab);  // 255 keeps the filter chosen earlier
  EXPECT_EQ(screen_->bot_hits_table()->filter, 5);
  tasks_->finish_all();
}

TEST_F(CrawlScreenState, SortingIsDroppedByATabWithoutTheColumn) {
  PagesDelegate* grid = screen_->pages_table();
  const auto title = std::find(grid->columns().begin(), grid->columns().end(), 6) - grid->columns().begin();
  grid->toggle_sort(static_cast<int>(title));
  EXPECT_EQ(grid->sort_direction(), kSortAscending);
  grid->toggle_sort(static_cast<int>(title));
  EXPECT_EQ(grid->sort_direction(), kSortDescending);
  grid->toggle_sort(static_cast<int>(title));
  EXPECT_EQ(grid->sort_direction(), kUnsorted);
  grid->toggle_sort(static_cast<int>(title));
  screen_->select_tab(8);  // h1 has no Title column
  EXPECT_EQ(grid->sort_direction(), kUnsorted);
  tasks_->finish_all();
}

// The grid's rows come in the order its header shows, each way.
TEST_F(CrawlScreenState, TheGridRowsFollowTheHeadersSortDirection) {
  PagesDelegate* grid = screen_->pages_table();
  const auto title = std::find(grid->columns().begin(), grid->columns().end(), 6) - grid->columns().begin();
  std::vector<std::string> firsts;
  for (const bool ascending : {true, false}) {
    grid->toggle_sort(static_cast<int>(title));
    tasks_->finish_all();
    ASSERT_EQ(grid->sort_direction(), ascending ? kSortAscending : kSortDescending);
    GridQuery sorted;
    sorted.filter = screen_->current_filter;
    sorted.sort = std::make_pair(std::uint8_t{6}, ascending);
    const GridPage expected = backend_->query_urls(sorted, 0, 20);
    ASSERT_EQ(expected.rows.size(), 20u);
    for (std::size_t i = 0; i < expected.rows.size(); ++i) {
      ASSERT_TRUE(grid->row(i)) << i;
      EXPECT_EQ(grid->row(i)->url, expected.rows[i].url) << (ascending ? "ascending, row " : "descending, row ") << i;
    }
    firsts.push_back(expected.rows[0].url);
  }
  EXPECT_NE(firsts[0], firsts[1]) << "the two directions differ at the top";
}

TEST_F(CrawlScreenState, CycleTabWalksTheGroupsAndWraps) {
  screen_->cycle_tab(-1);
  EXPECT_EQ(screen_->current_tab, 24);  // from internal back to the text finder
  screen_->cycle_tab(1);
  EXPECT_EQ(screen_->current_tab, 0);
  screen_->select_tab(1);
  screen_->cycle_tab(1);
  EXPECT_TRUE(screen_->show_imported);
  screen_->select_tab(kOpportunitiesTab);
  screen_->cycle_tab(1);
  EXPECT_FALSE(screen_->show_opportunities);
  EXPECT_EQ(screen_->current_tab, 3);
  tasks_->finish_all();
}

TEST_F(CrawlScreenState, HasResultsReadsTheInternalAndExternalCounts) {
  screen_->filter_counts = {};
  EXPECT_FALSE(screen_->has_results());
  screen_->filter_counts = {{"internal.all", 0}, {"external.all", 0}};
  EXPECT_FALSE(screen_->has_results());
  screen_->filter_counts = {{"internal.all", 0}, {"external.all", 3}};
  EXPECT_TRUE(screen_->has_results());
}

TEST_F(CrawlScreenState, RefreshesDuringARefreshCostOneMore) {
  screen_->refresh_once();
  EXPECT_TRUE(screen_->refreshing);
  screen_->refresh_once();
  screen_->refresh_once();
  screen_->refresh_once();
  EXPECT_TRUE(screen_->refresh_pending);
  EXPECT_EQ(tasks_->waiting(), 1u);
  tasks_->finish(0);
  EXPECT_FALSE(screen_->refresh_pending);
  EXPECT_TRUE(screen_->refreshing);  // the one follow-up
  EXPECT_EQ(tasks_->waiting(), 1u);
  tasks_->finish(0);
  EXPECT_FALSE(screen_->refreshing);
  EXPECT_EQ(tasks_->waiting(), 0u);
}

// While the Summary's slow reads of a running crawl are under way, every
// poll still brings the counts of the moment; a read that began before the
// counts on show never takes them back.
TEST_F(CrawlScreenState, TheCountsOfARunningCrawlFollowEachPollPastASlowSummary) {
  screen_->crawl_state = CrawlState::running;
  const std::uint64_t before = backend_->data_revision();
  screen_->refresh_once();  // the Summary's reads, held
  ASSERT_EQ(tasks_->waiting(), 1u);
  for (std::uint64_t crawled : {120u, 480u}) {
    backend_->revision = before + crawled;
    backend_->counts = FilterCounts{{"internal.all", crawled}, {"internal.html", crawled / 2}};
    screen_->poll_tick();
    while (tasks_->waiting() > 1) tasks_->finish(1);
    EXPECT_EQ(screen_->shown_count("internal.all"), crawled);
  }
  // The held read answers with what it read before: the later counts stay.
  backend_->revision = before + 300;
  backend_->counts = FilterCounts{{"internal.all", 300}};
  tasks_->finish(0);
  EXPECT_EQ(screen_->shown_count("internal.all"), 480u);
  tasks_->finish_all();
}

TEST_F(CrawlScreenState, ASwitchOfSectionDuringARefreshDropsWhatWasFetchedForTheOld) {
  screen_->overview.reset();
  screen_->refresh_once();  // for the summary
  screen_->pick_right_section(RightSection::timings);
  tasks_->finish(0);        // the summary's answer arrives after the switch
  EXPECT_FALSE(screen_->overview);
  EXPECT_TRUE(screen_->response_times.empty());
  tasks_->finish_all();     // the follow-up that the switch queued
  EXPECT_FALSE(screen_->response_times.empty());
}

TEST_F(CrawlScreenState, ALateDetailAnswerForAnotherRowIsDropped) {
  const auto a = screen_->pages_table()->row(0);
  const auto b = screen_->pages_table()->row(1);
  ASSERT_TRUE(a && b);
  screen_->row_selected(0);
  screen_->row_selected(1);
  ASSERT_EQ(tasks_->waiting(), 2u);
  tasks_->finish(1);  // B first
  tasks_->finish(0);  // then A, late
  ASSERT_TRUE(screen_->detail && screen_->detail->record);
  EXPECT_EQ(screen_->detail->address, b->url);
  EXPECT_EQ(screen_->detail->record->record.url, b->url);
}

// The content grade of the page shown is the only one that moves the tab:
// an answer for a page the user has left, or for an earlier request of the
// same page, leaves the running grade running and stores nothing.
TEST_F(CrawlScreenState, AGradeAnswerForAPageLeftChangesNothing) {
  const auto a = screen_->pages_table()->row(0);
  const auto b = screen_->pages_table()->row(1);
  ASSERT_TRUE(a && b);
  screen_->pick_detail_tab(kGradeDetailTab);
  tasks_->finish_all();
  screen_->row_selected(0);
  tasks_->finish(0);  // A's detail, which asks A's grade
  ASSERT_EQ(tasks_->waiting(), 1u);
  EXPECT_TRUE(screen_->grade_loading);
  screen_->row_selected(1);
  tasks_->finish(1);  // B's detail, which asks B's grade
  ASSERT_EQ(tasks_->waiting(), 2u);
  ASSERT_TRUE(screen_->grade_loading);
  tasks_->finish(0);  // A's grade, late
  EXPECT_TRUE(screen_->grade_loading);
  EXPECT_FALSE(screen_->grade);
  tasks_->finish(0);  // B's grade
  EXPECT_FALSE(screen_->grade_loading);
  ASSERT_TRUE(screen_->grade);
  EXPECT_EQ(screen_->grade->first, b->url);

  // Graded again with a keyword (Enter in the field) while the first runs:
  // the first answer is not the one shown.
  screen_->keyword_input = "tent";
  screen_->load_content_grade();
  screen_->keyword_input = "";
  screen_->load_content_grade();
  ASSERT_EQ(tasks_->waiting(), 2u);
  tasks_->finish(0);
  EXPECT_TRUE(screen_->grade_loading);
  tasks_->finish(0);
  EXPECT_FALSE(screen_->grade_loading);
  ASSERT_TRUE(screen_->grade);

  // Leaving the page while its grade runs: the page shown has no grade
  // running, and the late answer changes nothing.
  screen_->pick_detail_tab(0);
  screen_->load_content_grade();
  screen_->row_selected(0);
  EXPECT_FALSE(screen_->grade_loading);
  tasks_->finish(0);  // B's grade, late
  EXPECT_FALSE(screen_->grade_loading);
  EXPECT_FALSE(screen_->grade);
  tasks_->finish_all();
  EXPECT_FALSE(screen_->grade);
}

TEST_F(CrawlScreenState, StaleGridAnswersAreDroppedByGeneration) {
  PagesDelegate* grid = screen_->pages_table();
  const std::uint64_t total = grid->total_rows();
  grid->reload(false);             // count of generation n
  const std::uint64_t first = grid->generation();
  grid->set_search("no page has this text");  // generation n + 1
  EXPECT_EQ(grid->generation(), first + 1);
  tasks_->finish(0);               // the old count arrives: dropped
  EXPECT_EQ(grid->total_rows(), 0u);
  tasks_->finish_all();
  EXPECT_EQ(grid->total_rows(), 0u);
  grid->set_search("");
  tasks_->finish_all();
  EXPECT_EQ(grid->total_rows(), total);
  EXPECT_TRUE(grid->row(0));
}

// A fast scroll asks one page per step; the steps whose request was
// replaced before it ran are not asked, so the rows now on screen come next.
TEST_F(CrawlScreenState, APageRequestReplacedBeforeItRanIsNotAsked) {
  PagesDelegate* grid = screen_->pages_table();
  ASSERT_GE(grid->total_rows(), 1000u);
  backend_->pages_asked.clear();
  grid->load_range(300, 330);
  grid->load_range(600, 630);
  grid->load_range(900, 930);
  ASSERT_EQ(tasks_->waiting(), 3u);
  tasks_->finish(2);  // the last one may run first
  tasks_->finish_all();
  EXPECT_EQ(backend_->pages_asked, std::vector<std::uint64_t>{860});
  EXPECT_TRUE(grid->row(900));
  EXPECT_FALSE(grid->row(600));
  EXPECT_FALSE(grid->cache().pending());
  // A request that ran is merged, even when a newer one followed it.
  grid->load_range(300, 330);
  ASSERT_EQ(tasks_->waiting(), 1u);
  tasks_->finish(0);
  grid->load_range(600, 630);
  tasks_->finish_all();
  EXPECT_EQ(backend_->pages_asked, (std::vector<std::uint64_t>{860, 260, 560}));
  EXPECT_TRUE(grid->row(300) && grid->row(600));
}

// From the analysis on, a figure read before it began is no figure: the
// Summary's counts wait for a read begun since, and the findings by kind
// and the health score wait for the analysis to have counted them and for
// the reads made after its end.
TEST_F(CrawlScreenState, WhileTheAnalysisCountsNoFigureReadsAsFinal) {
  ASSERT_TRUE(screen_->shown_count("internal.all"));
  ASSERT_TRUE(screen_->shown_finding_kinds());
  ASSERT_TRUE(screen_->shown_health());
  // A poll's read, on its way as the run stores its last pages and the analysis begins.
  screen_->refresh_once();
  ASSERT_EQ(tasks_->waiting(), 1u);
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::analysing});
  tasks_->finish(0);
  EXPECT_FALSE(screen_->shown_count("internal.all"));
  EXPECT_FALSE(screen_->shown_error_count());
  EXPECT_FALSE(screen_->shown_finding_kinds());
  tasks_->finish_all();
  EXPECT_TRUE(screen_->shown_count("internal.all"));
  EXPECT_TRUE(screen_->shown_error_count());
  EXPECT_FALSE(screen_->shown_finding_kinds()) << "the analysis is counting the site's findings";
  EXPECT_FALSE(screen_->shown_health());

  // The end: the counts first, the findings once the issue list read after it arrives.
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::finished});
  EXPECT_FALSE(screen_->shown_count("internal.all"));
  EXPECT_FALSE(screen_->shown_finding_kinds());
  tasks_->finish(0);  // the counts alone
  EXPECT_TRUE(screen_->shown_count("internal.all"));
  EXPECT_FALSE(screen_->shown_finding_kinds());
  EXPECT_FALSE(screen_->shown_health());
  tasks_->finish_all();
  ASSERT_TRUE(screen_->shown_finding_kinds());
  EXPECT_EQ(*screen_->shown_finding_kinds(), finding_kind_counts(backend_->list_issues().issues));
  EXPECT_EQ(screen_->shown_health(), backend_->crawl_overview());
}

// The crawl's errors on the status bar and the Summary are read with the
// counts: once a crawl has ended, a figure the backend told before the
// final counts arrived is not the one shown beside them.
TEST_F(CrawlScreenState, TheErrorsShownAreReadWithTheCounts) {
  service::ToldState told = service::told_without_file(CrawlState::running, false);
  told.errors = 3;
  backend_->told = told;
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::running});
  tasks_->finish_all();
  ASSERT_EQ(screen_->shown_error_count(), 3u);
  for (const CrawlState end : {CrawlState::finished, CrawlState::idle}) {
    SCOPED_TRACE(end == CrawlState::finished ? "finished" : "idle");
    told = service::told_without_file(end, false);
    told.errors = 3;
    backend_->told = told;
    screen_->on_crawl_event(crawler::event::StateChanged{end});
    EXPECT_FALSE(screen_->shown_error_count()) << "pending until the final counts";
    // The run's last error pages are counted between the end and the read.
    told.errors = 7;
    backend_->told = told;
    tasks_->finish_all();
    EXPECT_EQ(screen_->shown_error_count(), 7u);
  }
}

// The health score and the findings by kind are the analysis's: none while
// the crawl runs from its first page on, is paused or was stopped, however
// many pages' findings the backend has read; shown once it has run.
TEST_F(CrawlScreenState, TheHealthAndTheTotalsWaitForTheAnalysis) {
  const struct {
    const char* name;
    CrawlState state;
    bool stopped;
    bool shown;
  } cases[] = {
      {"running", CrawlState::running, false, false},
      {"paused", CrawlState::paused, false, false},
      {"stopped", CrawlState::paused, true, false},
      {"finished", CrawlState::finished, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    backend_->told = service::told_without_file(c.state, c.stopped);
    backend_->stopped = c.stopped;
    screen_->on_crawl_event(crawler::event::StateChanged{c.state});
    tasks_->finish_all();
    ASSERT_TRUE(backend_->crawl_overview());
    EXPECT_EQ(screen_->shown_health().has_value(), c.shown);
    EXPECT_EQ(screen_->shown_finding_kinds().has_value(), c.shown);
  }
}

// Every move of the counts, not the analysis's start alone: a refresh begun
// before it that answers after it is no figure, and the reads begun since are.
TEST_F(CrawlScreenState, ARefreshBegunBeforeTheCountsMovedIsNoFigure) {
  quarnel::testing::TempDir dir;
  const auto csv = dir.write("clicks.csv", "page,clicks\nhttps://shop.example/,3\n");
  using crawler::event::StateChanged;
  struct Case {
    const char* name;
    std::function<void()> move;  // leaves the refresh begun before as the oldest task
    // The analysis has run over what the crawl holds: its findings by kind are known.
    bool analysed = true;
  };
  const Case cases[] = {
      {"the crawl's end", [&] { screen_->on_crawl_event(StateChanged{CrawlState::finished}); }},
      {"idle", [&] { screen_->on_crawl_event(StateChanged{CrawlState::idle}); }},
      {"a stop",
       [&] {
         backend_->stopped = true;
         backend_->told = service::told_without_file(CrawlState::paused, true);
         screen_->on_crawl_event(StateChanged{CrawlState::paused});
       },
       false},
      {"a start",
       [&] {
         screen_->url_input = "example.com";
         screen_->start_from_input();
         tasks_->finish(1);
       }},
      {"New crawl", [&] { screen_->reset_for_new_crawl(); }},
      {"another crawl adopted",
       [&] {
         backend_->loaded = std::make_pair(std::string("c-other"), core::CrawlConfig{});
         screen_->on_shown();
       }},
      {"a data import's end",
       [&] {
         load_import_file(*screen_, csv.string());
         tasks_->finish(1);
         run_data_import(*screen_);
         tasks_->finish(1);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_->stopped = false;
    backend_->told.reset();
    screen_->on_crawl_event(StateChanged{CrawlState::finished});
    tasks_->finish_all();
    ASSERT_TRUE(screen_->shown_count("internal.all"));
    screen_->refresh_once();
    ASSERT_EQ(tasks_->waiting(), 1u);
    c.move();
    tasks_->finish(0);
    EXPECT_FALSE(screen_->shown_count("internal.all"));
    EXPECT_FALSE(screen_->shown_error_count());
    EXPECT_FALSE(screen_->shown_finding_kinds());
    tasks_->finish_all();
    EXPECT_TRUE(screen_->shown_count("internal.all"));
    EXPECT_EQ(screen_->shown_finding_kinds().has_value(), c.analysed);
  }
}

// The crawl's end can be told before its analysis marker is read: the state
// says finished while the told state still has the analysis pending, and the
// marker follows with no state of its own. However that end and the
// Summary's reads interleave, the Summary shows the final figures once the
// analysis is told done, on the next poll or on coming back to the screen.
TEST_F(CrawlScreenState, TheSummaryFollowsAnAnalysisEndToldAfterTheState) {
  service::ToldFacts lagging;
  lagging.state = CrawlState::finished;
  lagging.analysis_done = false;
  struct Case {
    const char* name;
    bool reads_answer_first;  // the Summary's reads answer before the marker lands
    bool by_poll;             // else by coming back to the screen
  };
  const Case cases[] = {
      {"reads answered, then the marker, then a poll", true, true},
      {"the marker while the reads are on their way, then a poll", false, true},
      {"reads answered, then the marker, then back on the screen", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    backend_->told = service::told_without_file(CrawlState::analysing, false);
    screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::analysing});
    tasks_->finish_all();
    backend_->told = service::told_state(lagging);
    screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::finished});
    if (c.reads_answer_first) {
      tasks_->finish_all();
      EXPECT_TRUE(screen_->shown_count("internal.all"));
      EXPECT_FALSE(screen_->shown_finding_kinds());
      EXPECT_FALSE(screen_->shown_health());
    }
    backend_->told = service::told_without_file(CrawlState::finished, false);
    if (c.by_poll) screen_->poll_tick();
    else screen_->on_shown();
    tasks_->finish_all();
    ASSERT_TRUE(screen_->shown_finding_kinds());
    EXPECT_EQ(*screen_->shown_finding_kinds(), finding_kind_counts(backend_->list_issues().issues));
    EXPECT_EQ(screen_->shown_health(), backend_->crawl_overview());
  }
}

TEST_F(CrawlScreenState, CrawlEventsUpdateStateAndTheAnalysisText) {
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::analysing});
  screen_->on_crawl_event(crawler::event::AnalysisProgress{"links", 42.6f});
  ASSERT_TRUE(screen_->analysis_progress);
  EXPECT_EQ(screen_->analysis_progress->first, "links");
  const std::size_t before = tasks_->waiting();
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::failed});
  EXPECT_FALSE(screen_->analysis_progress);
  EXPECT_EQ(tasks_->waiting(), before);  // a failed crawl reloads nothing
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::finished});
  EXPECT_GT(tasks_->waiting(), before);
  tasks_->finish_all();
}

// The analysis names each phase it reports in the window's words, never by
// its id; a phase without a name of ours reads as the analysis alone.
TEST(CrawlToolbarTexts, AnalysisPhasesAreNamedInTheWindowsLanguage) {
  register_translations();
  const struct {
    const char* locale;
    std::optional<std::pair<std::string, float>> progress;
    const char* shown;
  } cases[] = {
      {"en", std::pair<std::string, float>{"pages-write", 94.2f}, "Analysing: saving page figures 94%"},
      {"ja", std::pair<std::string, float>{"pages-write", 94.2f}, "分析中: ページの数値を保存 94%"},
      {"ja", std::pair<std::string, float>{"links", 25.0f}, "分析中: リンクグラフ 25%"},
      {"ja", std::pair<std::string, float>{"a-phase-of-a-plugin", 50.0f}, "分析しています…"},
      {"ja", std::nullopt, "分析しています…"},
  };
  for (const auto& c : cases) {
    set_current_locale(c.locale);
    EXPECT_EQ(analysis_text(c.progress), c.shown) << c.locale;
  }
  set_current_locale("xx-keys");
  for (const char* phase : {"pages", "links", "duplicates", "structure", "opportunities", "pages-write", "issues",
                            "plugins", "done"}) {
    EXPECT_EQ(analysis_text(std::pair<std::string, float>{phase, 10.0f}), "crawl.analysing_phase") << phase;
  }
  set_current_locale("en");
}

// What the toolbar offers in each state: a stopped crawl has its own
// offer (Resume and New crawl, nothing to stop), unlike a paused one.
TEST(CrawlToolbarActions, EachStateOffersWhatCanBeDoneWithIt) {
  using S = CrawlState;
  struct Case {
    S state;
    bool stopped;
    bool starting;
    const char* start;
    bool start_enabled;
    bool stop;
    bool new_crawl;
  };
  const Case cases[] = {
      {S::idle, false, false, "crawl.action.start", true, false, false},
      {S::idle, false, true, "crawl.action.starting", false, false, false},
      {S::running, false, false, "crawl.action.pause", true, true, false},
      {S::paused, false, false, "crawl.action.resume", true, true, false},
      {S::paused, true, false, "crawl.action.resume", true, false, true},
      {S::analysing, false, false, "crawl.action.busy", false, false, false},
      {S::finished, false, false, "crawl.action.start", true, false, true},
      {S::failed, false, false, "crawl.action.start", true, false, false},
  };
  for (const Case& c : cases) {
    const CrawlActions actions = crawl_actions(c.state, c.stopped, c.starting, true);
    EXPECT_EQ(actions, (CrawlActions{{"", c.start, "", c.start_enabled}, c.stop, c.new_crawl}))
        << int(c.state) << (c.stopped ? " stopped" : "");
  }
  // No crawl open: nothing new to start over from.
  EXPECT_FALSE(crawl_actions(S::finished, false, false, false).new_crawl);
  EXPECT_FALSE(crawl_actions(S::paused, true, false, false).new_crawl);
}

// A stop arrives as a paused state whose backend says stopped: the screen
// reads the crawl once more, as at its end, and then follows it like an
// ended crawl rather than a live one.
TEST_F(CrawlScreenState, AStoppedCrawlIsReadOnceAndNoLongerFollowed) {
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::running});
  EXPECT_TRUE(screen_->crawl_live());
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::paused});
  EXPECT_TRUE(screen_->crawl_live());  // paused: the job goes on when resumed
  EXPECT_FALSE(screen_->crawl_stopped);
  EXPECT_EQ(tasks_->waiting(), 0u);
  backend_->stopped = true;
  const std::uint64_t grid = screen_->pages_table()->generation();
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::paused});
  EXPECT_TRUE(screen_->crawl_stopped);
  EXPECT_FALSE(screen_->crawl_live());
  EXPECT_GT(screen_->pages_table()->generation(), grid);
  tasks_->finish_all();
  screen_->poll_tick();
  tasks_->finish_all();
  screen_->poll_tick();
  EXPECT_EQ(tasks_->waiting(), 0u);  // the revision alone, as after an end
  // Resumed: live again.
  backend_->stopped = false;
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::running});
  EXPECT_FALSE(screen_->crawl_stopped);
  EXPECT_TRUE(screen_->crawl_live());
}

TEST_F(CrawlScreenState, APollAfterTheCrawlOnlyAsksTheRevision) {
  screen_->poll_tick();
  tasks_->finish_all();
  ASSERT_TRUE(screen_->detail);  // the first row opened
  screen_->poll_tick();
  EXPECT_EQ(tasks_->waiting(), 0u);
}

// Which tables start again from their rows after a start, the end of a
// crawl and a change of language.
TEST_F(CrawlScreenState, ReloadsAfterAStartTheEndOfACrawlAndALanguageChange) {
  struct Case {
    const char* name;
    std::function<void()> act;
    bool side_views_too;  // the imported data and the bot hits
  };
  const Case cases[] = {
      {"start",
       [&] {
         screen_->url_input = "example.com";
         screen_->start_from_input();
       },
       false},
      {"finished", [&] { screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::finished}); }, false},
      {"idle", [&] { screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::idle}); }, false},
      {"language", [&] { screen_->language_changed(); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tasks_->finish_all();
    const std::uint64_t grid = screen_->pages_table()->generation();
    const std::uint64_t broken = screen_->broken_table()->generation();
    const std::uint64_t opportunities = screen_->opportunities_table()->generation();
    const std::uint64_t imported = screen_->imported_table()->generation();
    const std::uint64_t bot_hits = screen_->bot_hits_table()->generation();
    c.act();
    tasks_->finish_all();
    EXPECT_GT(screen_->pages_table()->generation(), grid);
    EXPECT_GT(screen_->broken_table()->generation(), broken);
    EXPECT_GT(screen_->opportunities_table()->generation(), opportunities);
    if (c.side_views_too) {
      EXPECT_GT(screen_->imported_table()->generation(), imported);
      EXPECT_GT(screen_->bot_hits_table()->generation(), bot_hits);
    }
  }
}

// With the bar hidden, the dot reads the filters the shown table holds.
TEST_F(CrawlScreenState, TheHiddenFilterDotReadsEachTablesOwnFilter) {
  struct Case {
    const char* name;
    std::function<void()> set;
    bool active;
  };
  const Case cases[] = {
      {"grid, all", [&] { screen_->select_filter(0, "internal.all"); }, false},
      {"grid, a filter", [&] { screen_->select_filter(0, "internal.html"); }, true},
      {"broken, all", [&] { screen_->show_broken_links(0); }, false},
      {"broken, client errors", [&] { screen_->show_broken_links(3); }, true},
      {"imported, all", [&] { screen_->select_tab(kImportedTab); screen_->imported_table()->filter = 0; }, false},
      {"imported, not in crawl", [&] { screen_->select_tab(kImportedTab); screen_->imported_table()->filter = 2; }, true},
      {"imported, a source alone", [&] {
         screen_->select_tab(kImportedTab);
         screen_->imported_table()->filter = 0;
         screen_->imported_table()->source = "gsc";
       }, false},
      {"bot hits, all", [&] { screen_->show_bot_hits_view(0); }, false},
      {"bot hits, a kind", [&] { screen_->show_bot_hits_view(5); }, true},
      {"bot hits, a bot", [&] {
         screen_->show_bot_hits_view(0);
         screen_->bot_hits_table()->bot = "googlebot";
       }, true},
  };
  for (const Case& c : cases) {
    screen_->bot_hits_table()->bot.reset();
    screen_->show_filter_bar = true;
    c.set();
    screen_->show_filter_bar = true;
    screen_->toggle_filter_bar();
    EXPECT_EQ(screen_->hidden_filter_active(), c.active) << c.name;
  }
  tasks_->finish_all();
}

// "Filter: name  (count)" on the side views' buttons, counts in their menus.
TEST_F(CrawlScreenState, SideFilterButtonsAndMenusCarryTheirCounts) {
  tasks_->finish_all();
  screen_->broken_counts = {1234, 5, 1229, 1000, 234, 0};
  screen_->imported_counts = {1, 10, 7, 3};
  screen_->bot_totals = {9, 1, 8, 2, 0, 4, 0, 0, 0};
  screen_->show_broken_links(1);
  EXPECT_EQ(side_filter_button_label(*screen_), "Filter: Internal  (5)");
  const std::vector<CodedChoice> broken = broken_filter_choices(screen_->broken_counts);
  ASSERT_EQ(broken.size(), 6u);
  EXPECT_EQ(broken[0].label, "All  (1,234)");
  EXPECT_EQ(broken[5].label, "No response  (0)");
  screen_->select_tab(kImportedTab);
  screen_->imported_table()->filter = 2;
  EXPECT_EQ(side_filter_button_label(*screen_), "Filter: Not in crawl  (3)");
  const std::vector<CodedChoice> imported = imported_filter_choices(screen_->imported_counts);
  ASSERT_EQ(imported.size(), 3u);
  EXPECT_EQ(imported[0].label, "All  (10)");
  EXPECT_EQ(imported[1].label, "Matched  (7)");
  screen_->show_bot_hits_view(0);
  EXPECT_EQ(side_filter_button_label(*screen_), "Filter: All  (9)");
  EXPECT_EQ(bot_hits_filter_choices(screen_->bot_totals)[2].label, "Hit by search bots  (8)");
  screen_->show_opportunities_view();
  EXPECT_EQ(side_filter_button_label(*screen_), "");
  tasks_->finish_all();
}

// A search leaves only the matching rows: the filter button, the count the
// status bar gives and the search's own count are the table's figure, not
// the unsearched total.
TEST_F(CrawlScreenState, ASearchNarrowsTheOneFigureOfTheTableOnShow) {
  screen_->show_broken_links(0);
  tasks_->finish_all();
  const std::uint64_t all = screen_->broken_table()->row_count();
  ASSERT_GT(all, 10u);
  EXPECT_EQ(screen_->rows_on_show(), all);
  EXPECT_FALSE(screen_->search_matches());
  screen_->search_changed("tents");
  tasks_->finish_all();
  const std::uint64_t shown = screen_->broken_table()->row_count();
  ASSERT_GT(shown, 0u);
  ASSERT_LT(shown, all);
  EXPECT_EQ(screen_->rows_on_show(), shown);
  EXPECT_EQ(screen_->search_matches(), shown);
  EXPECT_EQ(side_filter_button_label(*screen_), "Filter: All  (" + ui::format_count(shown) + ")");
  // The URL grid alike.
  screen_->select_tab_all(0);
  tasks_->finish_all();
  const std::uint64_t grid = screen_->pages_table()->total_rows();
  ASSERT_GT(grid, 0u);
  ASSERT_LT(grid, screen_->filter_counts.at("internal.all"));
  EXPECT_EQ(screen_->rows_on_show(), grid);
  EXPECT_EQ(screen_->search_matches(), grid);
  EXPECT_EQ(current_filter_label("internal.all", screen_->rows_on_show()),
            "Filter: All  (" + ui::format_count(grid) + ")");
  screen_->search_changed("");
  tasks_->finish_all();
  EXPECT_FALSE(screen_->search_matches());
  EXPECT_EQ(screen_->rows_on_show(), screen_->filter_counts.at("internal.all"));
}

// Between a search and its rows, the table on show has no figure yet: the
// status bar's count and the search box's are both pending (the unsearched
// total would pass for the matches), and both are the rows' count once
// they arrive.
TEST_F(CrawlScreenState, WhileASearchsRowsLoadTheStatusBarAndTheBoxArePending) {
  const struct {
    const char* view;
    std::function<void()> show;
    std::function<std::uint64_t()> rows;
  } views[] = {
      {"the URL grid", [&] { screen_->select_tab_all(0); }, [&] { return screen_->pages_table()->total_rows(); }},
      {"the broken links", [&] { screen_->show_broken_links(0); },
       [&] { return static_cast<std::uint64_t>(screen_->broken_table()->row_count()); }},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(v.view);
    v.show();
    tasks_->finish_all();
    ASSERT_TRUE(screen_->rows_on_show());
    screen_->search_changed("tents");
    EXPECT_EQ(screen_->rows_on_show(), std::nullopt) << "the status bar";
    EXPECT_EQ(screen_->search_matches(), std::nullopt) << "the search box";
    tasks_->finish_all();
    const std::uint64_t shown = v.rows();
    ASSERT_GT(shown, 0u);
    EXPECT_EQ(screen_->rows_on_show(), shown);
    EXPECT_EQ(screen_->search_matches(), shown);
    screen_->search_changed("");
    tasks_->finish_all();
  }
}

// A tab shows the filter last chosen in it when it is chosen again, after
// other tabs and side views; its "all" until then.
TEST_F(CrawlScreenState, ATabKeepsItsFilterWhileOtherTabsAreVisited) {
  screen_->select_filter(5, "page_titles.missing");
  screen_->select_tab(0);
  EXPECT_EQ(screen_->current_filter, "internal.all");
  screen_->select_tab(kBrokenTab);
  screen_->cycle_tab(1);
  screen_->select_tab(6);
  EXPECT_EQ(screen_->current_filter, "meta_description.all");
  screen_->select_tab(5);
  EXPECT_EQ(screen_->current_tab, 5);
  EXPECT_EQ(screen_->current_filter, "page_titles.missing");
  EXPECT_EQ(screen_->pages_table()->filter_id(), "page_titles.missing");
  // "All" chosen on purpose is kept as well.
  screen_->select_tab_all(5);
  screen_->select_tab(0);
  screen_->select_tab(5);
  EXPECT_EQ(screen_->current_filter, "page_titles.all");
  tasks_->finish_all();
}

// New crawl, and a crawl started from the address field, begin without the
// old search, also one the hidden filter bar no longer shows.
TEST_F(CrawlScreenState, ANewCrawlDropsTheSearch) {
  const struct {
    const char* way;
    std::function<void()> begin;
  } ways[] = {
      {"New crawl", [&] { screen_->reset_for_new_crawl(); }},
      {"a start from the address field",
       [&] {
         screen_->url_input = "example.com";
         screen_->start_from_input(false);
       }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    screen_->search_changed("tents");
    screen_->show_filter_bar = false;
    tasks_->finish_all();
    ASSERT_TRUE(screen_->hidden_filter_active());
    way.begin();
    tasks_->finish_all();
    EXPECT_EQ(screen_->search_input, "");
    EXPECT_EQ(screen_->search_text, "");
    EXPECT_EQ(screen_->pages_table()->search(), "");
    EXPECT_FALSE(screen_->hidden_filter_active());
    EXPECT_FALSE(screen_->search_matches());
  }
}

// The export of the broken-links view asks for its rows in the view's order.
TEST_F(CrawlScreenState, TheBrokenLinksExportKeepsTheViewsSortFilterAndSearch) {
  EXPECT_FALSE(read_broken_table(*screen_));
  screen_->search_changed("shop");
  screen_->show_broken_links(4);
  BrokenDelegate* broken = screen_->broken_table();
  broken->header_clicked(0);
  broken->header_clicked(0);
  const std::optional<store::BrokenLinkQuery> query = read_broken_table(*screen_);
  ASSERT_TRUE(query);
  ASSERT_TRUE(query->sort.has_value());
  EXPECT_EQ(query->sort, broken->query().sort);
  EXPECT_EQ(query->filter, store::BrokenLinkFilter::server_error);
  EXPECT_EQ(query->search, "shop");
  tasks_->finish_all();
}

// The fit measures few texts; it must still give each column room for its
// widest fetched cell.
TEST_F(CrawlScreenState, AFittedColumnIsNeverNarrowerThanItsWidestCell) {
  PagesDelegate* grid = screen_->pages_table();
  grid->load_range(0, 150);
  tasks_->finish_all();
  ASSERT_GT(grid->cache().rows().size(), 50u);
  QFont font;
  font.setPixelSize(14);  // the cells' 0.875 rem
  const QFontMetricsF metrics(font);
  for (int i = 0; i < grid->columnCount(); ++i) {
    const std::uint8_t column = grid->columns()[static_cast<std::size_t>(i)];
    if (column == 2 || column == 30) continue;  // drawn in other fonts
    const double fitted = grid->content_width(i, QFont());
    for (const auto& entry : grid->cache().rows()) {
      const QString text = grid->data(grid->index(static_cast<int>(entry.first), i), Qt::DisplayRole).toString();
      EXPECT_GE(fitted + 0.5, std::min(900.0, metrics.horizontalAdvance(text) + 19.0)) << int(column) << " " << text.toStdString();
    }
  }
}

// An accepted or restored finding shows again in the detail on show.
TEST_F(CrawlScreenState, AnAcceptOrARestoreReloadsTheDetailOnShow) {
  screen_->pages_table()->load_range(0, 10);
  tasks_->finish_all();
  ASSERT_NE(screen_->pages_table()->row(0), nullptr);
  const std::string url = screen_->pages_table()->row(0)->url;
  screen_->load_url_detail(url);
  tasks_->finish_all();
  ASSERT_TRUE(screen_->detail && screen_->detail->record);
  const std::string rule = "page_titles.missing";
  for (const bool accept : {true, false}) {
    backend_->details_asked.clear();
    if (accept) confirm_accept(*screen_, rule, url, "known");
    else restore_accepted(*screen_, rule, url);
    tasks_->finish_all();
    EXPECT_EQ(backend_->details_asked, std::vector<std::string>{url}) << accept;
    ASSERT_TRUE(screen_->detail && screen_->detail->record) << accept;
  }
}

TEST(EnglishTextTransform, SentenceCaseInEnglishOnly) {
  register_translations();
  set_current_locale("en");
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Missing Meta Description", "Missing meta description"},
      {"Non-Indexable Canonical", "Non-indexable canonical"},
      {"Over 60 Characters", "Over 60 characters"},
      {"HTTP Status Codes", "HTTP status codes"},
      {"Uses JavaScript Rendering", "Uses JavaScript rendering"},
      {"Needs Chrome And Google", "Needs Chrome and Google"},
      {"Low Flesch Score", "Low Flesch score"},
      {"Hreflang H1 Title", "Hreflang H1 title"},
      {"Éclair Élan", "Éclair élan"},
  };
  for (const Case& c : cases) EXPECT_EQ(english_text_transform(c.in), c.out) << c.in;
  set_current_locale("de");
  EXPECT_EQ(english_text_transform("Missing Meta Description"), "Missing Meta Description");
  set_current_locale("en");
}

}  // namespace
}  // namespace quarnel::app::screens

namespace quarnel::app::screens {
namespace {

TEST_F(CrawlScreenState, FixWithAiWritesTheBriefAndToastsOnlyForTheUrlStillShown) {
  std::vector<std::pair<bool, std::string>> toasts;
  screen_->show_toast = [&](bool ok, const std::string& text) { toasts.emplace_back(ok, text); };
  screen_->row_selected(0);
  tasks_->finish_all();
  ASSERT_TRUE(screen_->detail && screen_->detail->record);
  const std::string url = screen_->detail->address;
  quarnel::testing::TempDir dir;
  const std::string path = (dir.path() / "brief.md").string();
  { std::ofstream(path) << "old content"; }
  save_fix_brief(*screen_, url, path);
  tasks_->finish_all();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_TRUE(toasts[0].first);
  EXPECT_NE(toasts[0].second.find(path), std::string::npos);
  std::ifstream in(path);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text.find("old content"), std::string::npos);
  EXPECT_FALSE(text.empty());
  // A folder that cannot be written: the error toast.
  save_fix_brief(*screen_, url, (dir.path() / "missing" / "brief.md").string());
  tasks_->finish_all();
  ASSERT_EQ(toasts.size(), 2u);
  EXPECT_FALSE(toasts[1].first);
  // Moved on to another row before the brief was written: written, no toast.
  const std::string other = (dir.path() / "other.md").string();
  save_fix_brief(*screen_, url, other);
  screen_->row_selected(1);
  tasks_->finish_all();
  EXPECT_EQ(toasts.size(), 2u);
  EXPECT_TRUE(std::filesystem::exists(other));
}

TEST_F(CrawlScreenState, TheDemoCannotWriteTheAiPackage) {
  std::vector<std::pair<bool, std::string>> toasts;
  screen_->show_toast = [&](bool ok, const std::string& text) { toasts.emplace_back(ok, text); };
  save_fix_package(*screen_, "/tmp/unused.zip");
  tasks_->finish_all();
  ASSERT_EQ(toasts.size(), 1u);
  EXPECT_FALSE(toasts[0].first);
  EXPECT_EQ(toasts[0].second, "Export failed: This backend cannot write the AI fix package.");
}

}  // namespace
}  // namespace quarnel::app::screens

namespace quarnel::app::screens {
namespace {

// Whatever moves the grid's rows, the detail shows the URL of the selected
// row, or nothing once that URL is not among the rows the grid holds.
TEST_F(CrawlScreenState, TheDetailFollowsTheGridsSelection) {
  PagesDelegate* grid = screen_->pages_table();
  const auto shown_url = [&](std::uint64_t row) {
    const auto record = grid->row(row);
    return record ? record->url : std::string();
  };
  const std::string other = shown_url(7);
  ASSERT_FALSE(other.empty());
  const int title = static_cast<int>(std::find(grid->columns().begin(), grid->columns().end(), 6) - grid->columns().begin());
  struct Case {
    const char* name;
    std::function<void()> act;
  };
  const Case cases[] = {
      {"a search that keeps the URL", [&] { screen_->search_changed(shown_url(3)); }},
      {"a search for another URL", [&] { screen_->search_changed(other); }},
      {"a search that finds nothing", [&] { screen_->search_changed("no page has this text"); }},
      {"a sort", [&] { grid->toggle_sort(title); }},
      {"the sort turned", [&] { grid->toggle_sort(title); grid->toggle_sort(title); }},
      {"another filter", [&] { screen_->select_filter(0, "internal.html"); }},
  };
  for (const Case& c : cases) {
    screen_->search_changed("");
    if (grid->sort_direction() != kUnsorted) grid->toggle_sort(title);
    while (grid->sort_direction() != kUnsorted) grid->toggle_sort(title);
    tasks_->finish_all();
    screen_->row_selected(3);
    tasks_->finish_all();
    const std::string selected = shown_url(3);
    ASSERT_TRUE(screen_->detail && screen_->detail->address == selected) << c.name;
    c.act();
    tasks_->finish_all();
    if (screen_->detail) {
      ASSERT_TRUE(screen_->selected_row) << c.name;
      EXPECT_EQ(shown_url(*screen_->selected_row), screen_->detail->address) << c.name;
      EXPECT_EQ(screen_->detail->address, selected) << c.name;
    }
    if (std::string_view(c.name) == "a search that keeps the URL") {
      EXPECT_TRUE(screen_->detail) << c.name;
      EXPECT_EQ(screen_->selected_row, 0u) << c.name;
    }
    if (std::string_view(c.name).starts_with("a search for") || std::string_view(c.name).ends_with("nothing")) {
      EXPECT_FALSE(screen_->detail) << c.name;
    }
    // Then the poll opens the first row, as for a fresh grid.
    screen_->poll_tick();
    tasks_->finish_all();
    if (grid->total_rows() > 0) {
      ASSERT_TRUE(screen_->detail && screen_->selected_row) << c.name;
      EXPECT_EQ(shown_url(*screen_->selected_row), screen_->detail->address) << c.name;
    }
  }
}

// The last row (Ctrl+End) is not fetched when it is selected: the detail
// shows as loading at once (not "No URL selected") and shows that row's URL
// once it arrives.
TEST_F(CrawlScreenState, ADetailWaitsForARowOnItsWay) {
  PagesDelegate* grid = screen_->pages_table();
  screen_->row_selected(2);
  tasks_->finish_all();
  ASSERT_TRUE(screen_->detail);
  const std::uint64_t last = grid->total_rows() - 1;
  ASSERT_FALSE(grid->row(last));
  screen_->row_selected(last);
  ASSERT_TRUE(screen_->detail);
  EXPECT_FALSE(screen_->detail->record);
  EXPECT_TRUE(screen_->detail->address.empty()) << "no other URL beside the row";
  screen_->poll_tick();
  tasks_->finish_all();
  EXPECT_EQ(screen_->selected_row, last) << "the poll leaves a selection on its way alone";
  grid->load_range(last - 20, last + 1);
  tasks_->finish_all();
  ASSERT_TRUE(grid->row(last));
  ASSERT_TRUE(screen_->detail);
  EXPECT_EQ(screen_->detail->address, grid->row(last)->url);
  EXPECT_EQ(screen_->selected_row, last);
}

// While a crawl runs, each poll reads the shown URL's detail again: its
// links grow as the grid's counts do, the panel never passes through
// "loading", and a preview text the user edited stays as typed.
TEST_F(CrawlScreenState, TheDetailFollowsTheCrawlAsTheGridDoes) {
  screen_->row_selected(0);
  tasks_->finish_all();
  ASSERT_TRUE(screen_->detail && screen_->detail->record);
  const std::string address = screen_->detail->address;
  const std::uint64_t inlinks = screen_->detail->record->inlinks_total;
  const std::string description = screen_->serp_description_input;
  screen_->serp_title_input = "My own title";
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::running});
  for (std::uint64_t poll = 1; poll <= 3; ++poll) {
    backend_->links_found = 1000 * poll;
    screen_->poll_tick();
    ASSERT_TRUE(screen_->detail && screen_->detail->record) << "shown while it is read again";
    tasks_->finish_all();
    ASSERT_TRUE(screen_->detail && screen_->detail->record);
    EXPECT_EQ(screen_->detail->address, address);
    EXPECT_EQ(screen_->detail->record->inlinks_total, inlinks + 1000 * poll);
  }
  EXPECT_EQ(screen_->serp_title_input, "My own title");
  EXPECT_EQ(screen_->serp_description_input, description);
  // An unedited preview title follows the page's.
  screen_->serp_title_input = screen_->detail->record->record.data->titles.front();
  backend_->title = "A title the crawl found later";
  screen_->poll_tick();
  tasks_->finish_all();
  EXPECT_EQ(screen_->serp_title_input, "A title the crawl found later");
  // The crawl's end reads it once more.
  backend_->links_found = 5000;
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::finished});
  tasks_->finish_all();
  EXPECT_EQ(screen_->detail->record->inlinks_total, inlinks + 5000);
}

// Ctrl+End in a sorted grid during a crawl: each poll reads the sorted grid
// again (its rows kept on show until their replacements arrive); the detail
// stays (it used to empty to "No URL selected") and follows the crawl.
TEST_F(CrawlScreenState, ASortedGridReadAgainKeepsTheDetailOfARowFarDown) {
  PagesDelegate* grid = screen_->pages_table();
  const int title = static_cast<int>(std::find(grid->columns().begin(), grid->columns().end(), 6) - grid->columns().begin());
  grid->toggle_sort(title);
  tasks_->finish_all();
  const std::uint64_t last = grid->total_rows() - 1;
  grid->load_range(last - 20, last + 1);
  tasks_->finish_all();
  screen_->row_selected(last);
  tasks_->finish_all();
  ASSERT_TRUE(screen_->detail && screen_->detail->record);
  const std::string address = screen_->detail->address;
  const std::uint64_t inlinks = screen_->detail->record->inlinks_total;
  screen_->on_crawl_event(crawler::event::StateChanged{CrawlState::running});
  backend_->links_found = 7;
  screen_->poll_tick();
  tasks_->finish_all();
  ASSERT_TRUE(screen_->detail);
  EXPECT_EQ(screen_->detail->address, address);
  ASSERT_TRUE(screen_->detail->record);
  EXPECT_EQ(screen_->detail->record->inlinks_total, inlinks + 7);
  // Another query (a search) still lets a URL it lacks go.
  screen_->search_changed("no page has this text");
  tasks_->finish_all();
  EXPECT_FALSE(screen_->detail);
}

// A reload that keeps its rows (every poll of a running crawl) keeps the
// view's selection: rows only join or leave at the end.
TEST_F(CrawlScreenState, AKeptReloadDoesNotResetTheGrid) {
  PagesDelegate* grid = screen_->pages_table();
  int resets = 0;
  QObject::connect(grid, &QAbstractItemModel::modelReset, [&] { ++resets; });
  ASSERT_TRUE(grid->row(0));
  grid->reload(true);
  tasks_->finish_all();
  EXPECT_EQ(resets, 0);
  EXPECT_TRUE(grid->row(0));
  grid->reload(false);
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(grid->row(0));
  tasks_->finish_all();
}

}  // namespace
}  // namespace quarnel::app::screens
