// CrawlScreen: the crawl screen's view state and operations, with no
// widget. The root view creates one for the life of the window; the view
// (CrawlScreenView) builds its widgets from these fields and calls these
// operations, and so do the window's actions and the screenshot staging.
// Every slow backend call runs on the task runner and comes back through
// a guard: an answer that finds the screen gone is dropped.
//
// changed() asks for a re-render; it follows every operation that changes
// what the screen shows, after the fields are updated.
#pragma once

#include <QObject>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/dialogs/replace_crawl.h"
#include "app/screens/crawl/imports/import_state.h"
#include "app/screens/crawl/screen_tasks.h"
#include "app/screens/crawl/tab_catalogue.h"
#include "app/screens/crawl/table/pages_delegate.h"
#include "parse/pretty_print.h"

namespace quarnel::app::screens {

class BrokenDelegate;
class OpportunitiesDelegate;
class BotHitsDelegate;
class ImportedDelegate;

// A page's HTML as the source tab shows it: display lines and, per line,
// whether the rendered page changed it.
struct SourceView {
  std::vector<parse::HighlightedLine> lines;
  std::vector<bool> changed;
};

// The URL detail of the selected row: the address alone while it loads.
struct UrlDetailState {
  std::string address;
  std::optional<UrlDetailPanel> record;  // none: "crawl.detail.loading"
  std::vector<NgramRow> ngrams;
  std::optional<SourceView> fetched_source;
  std::optional<SourceView> rendered_source;
};

// The right panel's sections.
enum class RightSection : std::uint8_t { issues = 0, overview = 1, bots = 2, structure = 3, timings = 4 };

// The detail tab of the content grade.
inline constexpr std::uint8_t kGradeDetailTab = 4;
inline constexpr std::uint8_t kDetailTabCount = 11;

// The start addresses of one start: list mode splits at white space; site
// mode sends one address, with "https://" put in front unless the text holds
// "://" or is empty.
std::vector<std::string> start_addresses(std::string_view input, bool list_mode);
// Why a typed site address cannot be crawled, in the UI language: a scheme
// other than http and https, or a space in the host name. None when it can,
// and for a URL list, whose addresses the crawl checks one by one.
std::optional<std::string> address_refusal(std::string_view input, bool list_mode);

// Why the start URL gave no page, as the crawl screen and its notice say it.
struct StartProblem {
  std::string text;
  bool robots = false;  // robots.txt kept it out: the screen offers the robots.txt settings
  friend bool operator==(const StartProblem&, const StartProblem&) = default;
};
// None when the record holds a fetched page.
std::optional<StartProblem> start_problem_of(const core::PageRecord& start);
// Marks the rendered view's lines that the fetched HTML lacks.
void mark_changes(SourceView* fetched, SourceView* rendered);

class CrawlScreen;
// The broken-links view's query (filter, search and sort) while that view is
// on show: the export of the current view writes the rows in its order.
std::optional<store::BrokenLinkQuery> read_broken_table(const CrawlScreen& screen);

class CrawlScreen : public QObject {
  Q_OBJECT
 public:
  // `viewport_width` decides whether the right panel starts shown (1240 px).
  CrawlScreen(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, float viewport_width,
              QObject* parent = nullptr);

  // --- The crawl --------------------------------------------------------------
  BackendHandle backend;
  core::CrawlConfig config;
  std::optional<std::string> crawl_id;
  CrawlState crawl_state = CrawlState::idle;
  // Paused with no job running: stopped with URLs left (Backend::crawl_stopped).
  bool crawl_stopped = false;
  // What is told of the crawl (Backend::crawl_told): whether its analysis
  // figures are known.
  service::ToldState told;
  CrawlProgress progress{};
  std::optional<std::pair<std::string, float>> analysis_progress;
  std::uint64_t last_data_revision = ~std::uint64_t{0};
  bool list_mode = false;
  bool starting = false;
  bool refreshing = false;
  bool refresh_pending = false;
  // A read of the crawl's counts, Summary or grid is under way or waits for
  // one: what it reads is not in yet.
  bool reads_under_way() const;

  // --- Inputs, as their texts -----------------------------------------------
  std::string url_input;
  // The refusal of the typed address; cleared when the text changes.
  std::optional<std::string> url_input_error;
  std::string search_input;
  std::string serp_title_input;
  std::string serp_description_input;
  std::string keyword_input;

  // --- What the data area shows ---------------------------------------------
  std::string current_filter = "internal.all";
  TabKind current_tab = 0;
  // The filter last chosen in each tab of the URL grid: choosing the tab
  // again shows it, not the tab's "all".
  std::map<TabKind, std::string> tab_filters;
  bool show_broken = false;
  bool show_opportunities = false;
  bool show_imported = false;
  bool show_bot_hits = false;
  std::string search_text;
  FilterCounts filter_counts;
  // The counts were read before the crawl's state, its data or an import
  // last moved them (a crawl's end, a log import's end, a new crawl); the
  // ones read since are on their way. Meanwhile no count reads as a figure.
  bool counts_pending = false;
  // The same for the findings by kind and the health score, read with the
  // Summary's slower reads (the issue list, the overview): they arrive after
  // the filter counts.
  bool issues_pending = false;
  bool overview_pending = false;
  std::set<std::string> expanded_tabs{"Internal"};
  std::optional<std::uint64_t> selected_row;
  std::optional<UrlDetailState> detail;
  std::uint8_t detail_tab = 0;
  std::uint64_t ngram_size = 2;
  std::optional<std::pair<std::string, analysis::ContentGrade>> grade;
  bool grade_loading = false;
  bool serp_mobile = false;
  bool source_rendered = false;

  // Why the loaded crawl has no fetched HTML page, when its start URL says so.
  std::optional<StartProblem> start_problem;

  // --- Right panel ----------------------------------------------------------
  RightSection right_panel_section = RightSection::overview;
  std::optional<CrawlHealth> overview;
  bool text_only = false;
  std::vector<IssueRow> issues;
  std::vector<store::AcceptedFinding> accepted_findings;
  std::optional<std::pair<std::string, std::string>> issues_note;
  std::optional<std::string> selected_finding;
  std::uint8_t issue_kind_filter = 255;
  std::uint8_t issue_priority_filter = 255;
  bool show_accepted_findings = false;
  std::vector<DirectoryNode> directory_tree;
  std::vector<HistogramBar> response_times;
  store::BrokenLinkCounts broken_counts{};
  std::uint64_t opportunities_count = 0;
  std::vector<ImportedSourceRow> imported_sources;
  store::ImportCounts imported_counts{};
  std::vector<store::BotTotal> bots;
  store::BotHitCounts bot_totals{};
  bool bots_loaded = false;
  bool has_log_data = false;

  // --- Panel toggles --------------------------------------------------------
  bool show_right_panel = true;
  bool show_detail_panel = true;
  bool show_filter_bar = true;

  // --- Imports --------------------------------------------------------------
  LogImportDialogState log_import;
  DataImportState data_import;

  PagesDelegate* pages_table() const { return pages_table_; }
  BrokenDelegate* broken_table() const { return broken_table_; }
  OpportunitiesDelegate* opportunities_table() const { return opportunities_table_; }
  BotHitsDelegate* bot_hits_table() const { return bot_hits_table_; }
  ImportedDelegate* imported_table() const { return imported_table_; }
  const std::shared_ptr<TaskRunner>& tasks() const { return tasks_; }

  // --- Starting ---------------------------------------------------------------
  // `ask_first`: a crawl in progress is replaced only once the user agreed
  // (before_replacing_crawl); the screenshot staging starts without asking.
  void start_from_input(bool ask_first = true);
  // The mode menu's choice; a change while a crawl is in progress goes
  // through choose_mode_hook, which asks first.
  void choose_mode(bool list);
  // The URL field's text as typed: a changed text drops the refusal.
  void url_input_edited(const std::string& text);
  // The URL field names the loaded crawl again (its start URLs, one space
  // between them), as when a start that would have replaced it is cancelled.
  void show_loaded_address();
  // The toolbar's Start button: pause, resume or start by the state.
  void start_button();

  // --- Selection --------------------------------------------------------------
  void select_filter(TabKind tab, const std::string& id);
  void select_tab(TabKind tab);
  void select_tab_all(TabKind tab);
  void show_broken_links(std::uint8_t code);
  void show_opportunities_view();
  void show_bot_hits_view(std::uint8_t code);
  void cycle_tab(int step);
  bool has_results() const;
  // 29, 32, 31 or 30 while a side view is shown, else the current tab.
  TabKind effective_tab() const;
  // The search box's Enter or change: a new text goes to the tables.
  void search_changed(const std::string& text);
  // The URL grid's row: selected (by mouse, keyboard or staging) or cleared.
  // A row not fetched yet empties the detail, which shows the row's URL once
  // it arrives.
  void row_selected(std::uint64_t row);
  void selection_cleared();
  // A row of the side table on show: its address opens in the detail. A row
  // of the imported data or the bot hits that is not a crawled URL shows no
  // detail; a row not fetched yet changes only the selection.
  void side_row_selected(std::uint64_t row);
  // The address the shown side table's row opens: the opportunity's and the
  // broken link's source page, the matched imported or bot-hit URL.
  std::optional<std::string> side_row_address(std::uint64_t row) const;
  // The interface language changed: every table reads its texts again.
  void language_changed();
  // The rows of the table on show: the one figure the window gives for it
  // (status bar, filter button, search box). The table's own count, which
  // has its filter and search applied; while the table is on its way to one,
  // the filter's count, or none when a search narrows it (the filter's count
  // is not the search's).
  std::optional<std::uint64_t> rows_on_show() const;
  // How many rows the search leaves in the table on show; none without a
  // search, or in a table the search does not narrow.
  std::optional<std::uint64_t> search_matches() const;
  // Whether any filter or search narrows the view while the bar is hidden.
  bool hidden_filter_active() const;
  // A crawl runs, is paused or analyses: stopped and ended crawls do not.
  bool crawl_live() const;
  // The analysis has run over what the crawl holds (the told state): not
  // while it runs, pauses or analyses, and not after a stop, which skips it.
  bool analysis_ran() const;
  // The figures the analysis makes (the findings by kind, the health score)
  // are not known: a crawl whose analysis has not run over what it holds.
  bool analysis_figures_pending() const;
  // The count of a filter as every place of the window shows it (Summary,
  // tab badges, the tree, the filter menus, the status bar): none while the
  // counts are pending, and for a finding the analysis owns until the
  // analysis has run (not 0: it has not been counted).
  std::optional<std::uint64_t> shown_count(std::string_view id) const;
  // The crawl's errors as every program tells them (Backend::crawl_told),
  // as the Summary and the status bar show them; none while the counts are
  // pending.
  std::optional<std::uint64_t> shown_error_count() const;
  // The findings by kind (errors, notices, improvements) as the Summary and
  // the Findings panel's type filter show them: none until the analysis has
  // counted the site's findings and the issue list read since the counts
  // last moved has arrived.
  std::optional<std::array<std::uint64_t, 3>> shown_finding_kinds() const;
  // The health score the same way: it counts the pages with errors.
  std::optional<CrawlHealth> shown_health() const;

  // --- Panels -----------------------------------------------------------------
  void pick_right_section(RightSection section);
  void pick_detail_tab(std::uint8_t tab);
  void toggle_filter_bar();
  void toggle_detail_panel();
  void toggle_right_panel();

  // --- Loading ----------------------------------------------------------------
  void refresh_once();
  void load_url_detail(const std::string& address);
  // The shown URL's detail read again while a crawl changes it (its links,
  // its findings); the detail stays on show meanwhile, and the search
  // preview's texts the user edited stay as typed.
  void refresh_url_detail();
  void load_content_grade();
  void set_ngram_size(std::uint64_t size);
  void reload_side_tables(bool keep_rows);
  void reload_imported();
  // The findings and accepted findings alone, whatever the right panel shows.
  void reload_findings();
  // What the counts were read from has moved (a crawl's end, an import's
  // end, a new crawl): the counts shown are pending until a read of now
  // answers, and every answer read before is kept from them.
  void counts_moved();

  // --- Following a crawl --------------------------------------------------------
  void on_crawl_event(const CrawlEvent& event);
  void poll_tick();
  void on_shown();
  // New crawl, from the root view: the screen back at its start.
  void reset_for_new_crawl();

  // Asked before a start takes the place of a crawl in progress; unset,
  // the start goes on at once.
  BeforeReplacingCrawl before_replacing_crawl;
  // Takes a mode change instead of the screen (the root view asks first).
  std::function<void(bool list)> choose_mode_hook;
  // Answers of the start, for the toast the root view shows.
  std::function<void(const std::string& error)> on_start_failed;
  // A toast in the window: success or error style.
  std::function<void(bool success, const std::string& text)> show_toast;
  // A window action from inside a panel (the settings buttons, the imports).
  std::function<void(Action)> dispatch_action;
  // Asked when the table on show should select a row in its view (poll, staging).
  std::function<void(std::uint64_t row)> select_row_in_view;

 Q_SIGNALS:
  void changed();

 private:
  void clear_selection();
  // The detail follows the URL grid: after the grid's rows changed (a new
  // query, a kept reload, a page that arrived) the selected URL is found
  // again among the fetched rows and its row selected; a selected row that
  // has no detail yet shows its URL once fetched; a selected URL outside the
  // rows fetched keeps its detail; a new query that lacks it leaves the
  // detail empty.
  // The search typed and applied, and the tables' own, emptied; whether the
  // grid was asked for its rows again.
  bool drop_search();
  void follow_grid_selection();
  bool side_view_shown() const { return show_broken || show_opportunities || show_imported || show_bot_hits; }
  // Looks at the start URL's record once the crawl has ended without an HTML page.
  void check_start_problem();
  // The backend's told state read again; a moved outcome or analysis end
  // moves the counts. Whether it moved.
  bool follow_told();
  std::optional<std::string> start_problem_checked_;
  void apply_refresh(std::uint64_t epoch, std::uint64_t revision, FilterCounts counts, IssueList issues, std::vector<DirectoryNode> tree,
                     std::vector<HistogramBar> times, store::BrokenLinkCounts broken,
                     std::optional<CrawlHealth> health, std::uint64_t opportunities, store::BotHitCounts bot_totals,
                     bool has_logs, bool renders, RightSection read);
  // The filter counts of a read of `epoch`, taken when the crawl's data
  // stood at `revision`: kept from the screen when the counts have moved
  // since, or when the counts on show were read later.
  void apply_counts(std::uint64_t epoch, std::uint64_t revision, FilterCounts counts);
  // The counts alone, without the slow reads of the right panel: a crawl's
  // end shows its final figures at once, and a running crawl's Summary and
  // tabs follow every poll however long the Summary's health and findings
  // take to compute. One read in flight, one more asked for at most.
  void refresh_counts();
  // Raised by counts_moved; a read carries the value it started with.
  std::uint64_t counts_epoch_ = 0;
  std::uint64_t counts_revision_ = 0;
  bool counts_reading_ = false;
  bool counts_read_pending_ = false;

  // The grid's query when the detail was opened from it: read again, the
  // same query still holds the URL even where its rows are not fetched.
  std::optional<GridQuery> detail_query_;
  bool detail_refreshing_ = false;
  // The content grade asked last; an answer to an earlier one (another page
  // since, or a later request of this one) changes nothing.
  std::uint64_t grade_request_ = 0;
  std::shared_ptr<TaskRunner> tasks_;
  PagesDelegate* pages_table_ = nullptr;
  BrokenDelegate* broken_table_ = nullptr;
  OpportunitiesDelegate* opportunities_table_ = nullptr;
  BotHitsDelegate* bot_hits_table_ = nullptr;
  ImportedDelegate* imported_table_ = nullptr;
};

}  // namespace quarnel::app::screens
