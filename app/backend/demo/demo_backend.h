// DemoBackend: the Backend that answers every operation from canned records
// and the generated demonstration shop, so the desktop program runs, and can
// be photographed, without a network, a browser or a data directory. It
// writes nothing of its own to disk and nothing survives a restart; only
// exports the user asks for write their file and a URL list the user picks
// is read. Same questions, same answers: the shop is deterministic.
//
// The loaded demo crawl is a page count; every screen reads the generated
// pages below it. A simulated crawl (start_crawl, resume_crawl) advances
// that count on a thread of its own every 100 ms and announces its progress
// through the crawl-event channel; simulate_crawl(n) jumps straight to a
// crawl of n pages (a million and more) and counts its filters on a thread.
#pragma once

#include <memory>

#include "app/backend/backend.h"
#include "app/backend/demo/demo_clock.h"
#include "app/backend/demo/demo_state.h"

namespace quarnel::app::demo {

// The object's only field is the pointer to its core, where the mutable data and the mutexes live.
// Calls may overlap: readers can ask for pages, counts and progress from several threads while a
// run advances.
class DemoBackend : public Backend {
 public:
  // The platform's clocks by default; screenshots pass fixed_demo_clock(),
  // tests a clock they drive.
  explicit DemoBackend(std::shared_ptr<DemoClock> clock = system_demo_clock());
  ~DemoBackend() override;
  // A copy would share the same core, and destroying either one would end the simulated activities
  // of both.
  DemoBackend(const DemoBackend&) = delete;
  DemoBackend& operator=(const DemoBackend&) = delete;

  std::string backend_kind() const override;

  Failable<std::string> start_crawl(core::CrawlConfig config) override;
  // Takes effect at the run's next tick. On a stopped crawl there is no run to pause, and nothing
  // changes.
  void pause_crawl() override;
  // Wakes a paused run, or starts a new run when the crawl is stopped; either way it goes on from
  // the pages and elapsed time already reached.
  void unpause_crawl() override;
  // The run ends at its next tick and skips the analysis. With pages left, the crawl is then
  // paused and crawl_stopped is true.
  void stop_crawl() override;
  CrawlState crawl_state() const override;
  // Tells apart two cases that crawl_state reports alike as paused: a run that waits to be
  // continued gives false, a crawl with no run left gives true.
  bool crawl_stopped() const override;
  service::ToldState crawl_told() const override;
  // A fixed id, whichever crawl is loaded.
  std::optional<std::string> current_crawl_id() const override;
  CrawlProgress crawl_progress() const override;
  // Several receivers can exist side by side; each gets the whole stream from the moment it was
  // taken.
  CrawlEventReceiver take_crawl_events() override;
  // Leaves the state idle with no pages, so data_revision is 0.
  void clear_crawl() override;
  // With 0 pages all filter counts are zero. A large crawl such as 70000 pages reports finished
  // once its counting thread is done, so wait for that state before relying on the counts.
  void simulate_crawl(std::uint64_t urls) override;
  // Gives no value for any crawl.
  std::optional<std::pair<std::string, core::CrawlConfig>> loaded_crawl_config() const override;
  Failable<std::vector<std::string>> load_url_list(const std::string& path) override;
  std::span<const FilterDefinition> filter_definitions() const override;
  // The loaded page count doubles as the revision, so it rises as a run adds pages.
  std::uint64_t data_revision() const override;

  // Keyed by filter id with an entry for every definition, also for those that match nothing, so a
  // lookup by a known id succeeds.
  FilterCounts list_filters() override;
  // An unknown filter id is no error: it counts what "internal.all" counts.
  std::uint64_t count_urls(const GridQuery& query) override;
  // The limit is an upper bound, and an offset past the end gives no rows while total still holds
  // the full number of matches. Rows with equal sort keys are ordered by page number, which is
  // reversed as well in a descending sort. The search text ignores case.
  GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) override;
  IssueList list_issues() override;
  Failable<void> accept_finding(const std::string& finding_id, const std::optional<std::string>& url,
                                const std::string& note) override;
  Failable<void> unaccept_finding(const std::string& finding_id, const std::optional<std::string>& url) override;
  std::optional<CrawlHealth> crawl_overview() override;
  bool crawl_uses_rendering() override;

  std::optional<core::PageRecord> get_url_details(const std::string& url) override;
  std::vector<core::Link> get_inlinks(const std::string& url) override;
  std::vector<core::Link> get_outlinks(const std::string& url) override;
  std::optional<std::string> page_html(const std::string& url, bool rendered) override;
  std::vector<DuplicateRef> url_duplicates(const std::string& url) override;
  std::vector<NgramRow> ngrams(const std::string& url, std::uint64_t n) override;
  std::optional<analysis::ContentGrade> content_grade(const std::string& url,
                                                      const std::optional<std::string>& keyword) override;

  std::vector<DirectoryNode> directory_tree() override;
  std::vector<HistogramBar> response_time_histogram() override;
  GraphData link_graph(std::uint64_t node_limit) override;
  GraphData directory_graph(std::uint64_t node_limit) override;
  analysis::SerpPreview serp_preview(const std::string& title, const std::string& description, const std::string& url,
                                     bool mobile) override;
  std::optional<UrlDetailPanel> url_detail_panel(const std::string& url) override;

  // Holds the canned crawls and the runs started since, with the current run's row first. A row
  // for a paused crawl also tells whether it is stopped.
  std::vector<StoredCrawlRow> list_crawls() override;
  // Takes a crawl's id or the path from its row. A canned paused crawl opens as stopped, so
  // unpause_crawl is what sets it going.
  Failable<void> open_crawl(const std::string& path) override;
  Failable<void> resume_crawl(const std::string& path) override;
  Failable<void> delete_crawl(const std::string& path) override;
  // Reports success and leaves the state as it is.
  Failable<void> reset_data() override;
  Failable<void> rename_crawl(const std::string& path, const std::string& new_name) override;
  Failable<CrawlComparison> compare_crawls(const std::string& first, const std::string& second) override;
  // Stores nothing, so take_pending_open has no pair to give.
  Failable<void> set_pending_open(const std::string& first, const std::string& second) override;
  std::optional<std::pair<std::string, std::string>> take_pending_open() override;

  DesktopSettings settings() override;
  using Backend::save_settings;
  // Overriding this overload alone would hide the base class's other save_settings, hence the
  // using declaration before it.
  Failable<void> save_settings(const DesktopSettings& settings, const DesktopSettings& as_read) override;
  Failable<std::string> ai_fix_prompt(const std::string& url) override;
  Failable<ExportOutcome> export_ai_fix_bundle(const std::string& path) override;

  // The list stays empty, and delete_profile succeeds for any name.
  std::vector<std::string> list_profiles() override;
  Failable<void> save_profile(const std::string& name, const core::CrawlConfig& config) override;
  Failable<core::CrawlConfig> load_profile(const std::string& name) override;
  Failable<void> delete_profile(const std::string& name) override;
  BrowserStatus chromium_status() override;
  void install_chromium() override;
  std::string data_dir() const override;
  std::optional<std::string> chromium_path() override;
  // Newest first: the address of the last started crawl leads.
  std::vector<std::string> recent_urls() const override;

  Failable<std::string> start_mirror(MirrorOptions options) override;
  void cancel_mirror(const std::string& job_id) override;
  // Jobs cut short by shutdown are among those marked resumable.
  Failable<std::string> resume_mirror(const std::string& job_id) override;
  std::vector<MirrorJobRow> list_mirrors() override;
  void remove_mirror(const std::string& job_id) override;
  void clear_finished_mirrors() override;

  Failable<McpServerStatus> start_mcp_server() override;
  void stop_mcp_server() override;
  McpServerStatus mcp_server_status() override;
  Failable<std::string> regenerate_mcp_token() override;
  std::vector<McpSnippet> mcp_client_snippets() override;

  std::vector<service::ScheduleRow> list_schedules() override;
  void set_schedule_enabled(const std::string& schedule_id, bool enabled) override;
  std::optional<std::string> add_schedule(const NewSchedule& schedule) override;
  std::optional<std::string> edit_schedule(const std::string& schedule_id, const ScheduleEdit& edit) override;
  void remove_schedule(const std::string& schedule_id) override;
  std::optional<std::string> run_schedule_now(const std::string& schedule_id) override;
  Failable<BackgroundServiceStatus> background_service_status() override;
  Failable<BackgroundServiceStatus> install_background_service() override;
  Failable<BackgroundServiceStatus> uninstall_background_service() override;

  std::vector<PluginRow> list_plugins() override;
  void set_plugin_enabled(const std::string& plugin_id, bool enabled) override;
  std::string reload_plugins() override;
  Failable<PluginTab> plugin_tabs(const std::string& plugin_id) override;
  std::string plugins_dir() override;

  Failable<std::uint64_t> export_tab(const std::string& filter_id, const std::string& path) override;
  store::BrokenLinkPage broken_links(const store::BrokenLinkQuery& query, std::uint64_t offset,
                                     std::uint64_t limit) override;
  store::BrokenLinkCounts broken_links_count() override;
  Failable<std::uint64_t> export_broken_links(const store::BrokenLinkQuery& query, const std::string& path) override;
  store::LinkOpportunityPage link_opportunities(const store::LinkOpportunityQuery& query, std::uint64_t offset,
                                                std::uint64_t limit) override;
  std::uint64_t link_opportunities_count() override;

  Failable<ImportPreview> preview_import_file(const std::string& path) override;
  Failable<service::ImportReport> import_data(const std::string& path, const std::string& name,
                                              std::optional<std::size_t> url_column,
                                              std::optional<std::size_t> priority_column) override;
  std::vector<ImportedSourceRow> list_imported_sources() override;
  store::ImportCounts imported_counts() override;
  void delete_imported_source(const std::string& name) override;
  Failable<ImportedRowsPage> imported_rows(const service::ImportedRowsQuery& query) override;
  std::optional<core::ImportRef> priority_column() override;
  void set_priority_column(const std::optional<core::ImportRef>& column) override;
  Failable<service::LogImportResult> import_logs(const std::vector<std::string>& paths,
                                                 const std::optional<std::string>& host, service::LogFormat format,
                                                 service::LogProgress progress, service::LogCancel cancel) override;
  Failable<store::BotHitPage> bot_hit_rows(const service::BotHitsQuery& query) override;
  store::BotHitCounts bot_hit_counts() override;
  std::vector<store::BotTotal> list_bots() override;
  std::optional<service::LogImportResult> log_import_summary() override;
  void clear_log_import() override;

  Failable<CardBuildSummary> build_cards() override;
  Failable<store::CardPage> list_cards(const store::CardQuery& query) override;
  std::optional<core::CardsExportOptions> cards_export_options() override;
  Failable<CardCopyCounts> copy_from_crawl(const std::string& other_crawl_id) override;
  Failable<core::Card> get_card(const std::string& url, CardView view) override;
  Failable<void> decide_card_property(const std::string& url, const std::string& property_key,
                                      PropertyDecision decision) override;
  Failable<std::uint64_t> export_cards(const core::CardsExportOptions& options, const std::string& folder) override;
  // Does nothing here.
  void cancel_card_build() override;
  std::string default_cards_export_dir() override;
  // The constructor seeds the scenario store, with times taken from the clock it was given.
  Failable<std::vector<store::Scenario>> list_scenarios() override;
  Failable<store::Scenario> save_scenario(const store::Scenario& scenario) override;
  Failable<void> delete_scenario(const std::string& scenario_id) override;
  Failable<std::vector<store::TestRun>> list_test_runs() override;

  Failable<ExportOutcome> bulk_export(const core::BulkExport& which, const std::string& path) override;
  Failable<ExportOutcome> report(const core::Report& report, core::Format format, const std::string& folder) override;
  Failable<ExportOutcome> generate_sitemap(const core::SitemapOptions& options, const std::string& folder) override;

  // Empties the list as it reads, so a notice is handed out once; take_finished_jobs works the
  // same way.
  std::vector<Notice> take_notices() override;
  std::vector<FinishedJob> take_finished_jobs() override;
  // Stops a simulated run, then marks the running downloads as interrupted and resumable.
  void shutdown() override;

  // The grid's ordered page numbers of a query over the loaded crawl,
  // shared and immutable; the tab export walks the same list.
  RowList demo_row_list(const GridQuery& query);

 private:
  // Locks state_mutex for the read; resolve and data_revision call it without holding that lock.
  std::uint64_t loaded_page_count() const;
  // The page number of a URL when it lies in the loaded crawl.
  std::optional<std::uint64_t> resolve(const std::string& url, std::uint64_t* page_count = nullptr) const;
  // The rows are const and shared, so a reader's list stays valid for as long as it keeps the
  // pointer.
  std::shared_ptr<const std::vector<store::BrokenLinkRow>> demo_broken_links();
  // Returned by value: the caller owns these rows and can reorder or cut them without touching the
  // shared list.
  std::vector<store::BrokenLinkRow> select_broken_rows(const store::BrokenLinkQuery& query);

  // Shared so that a simulated activity can outlive the backend object; the destructor sets flags
  // in it and does not wait.
  std::shared_ptr<DemoCore> core_;
};

}  // namespace quarnel::app::demo
