// Backend: the desktop program's one interface to its data. Every screen,
// the main window and the screenshot mode read and change data only through
// it; none holds a Service or a crawl file of its own. Two implementations
// answer: the service backend over the real data directory and the demo
// backend over generated data; start-up builds one and the main window makes
// it the application's BackendHandle.
//
// Thread-safe by contract: every operation may be called from any thread,
// also while other operations of the same object run. Operations may block
// until their work is done, so screens call them from background tasks,
// never from the UI thread's event handling. Arguments are values or
// read-only references and every result is a new value owned by the caller.
//
// An operation that answers `Failable<T>` gives its value or one text that
// the screen shows unchanged: a rendered service error ("Kind: message"), a
// translated check message, or kNoCrawlOpen. The operations stand in the
// interface's fixed order.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "analysis/finding_catalogue.h"
#include "analysis/serp_preview.h"
#include "analysis/site/keyword_grade.h"
#include "app/backend/card_records.h"
#include "app/backend/crawl_comparison.h"
#include "app/backend/crawl_event_channel.h"
#include "app/backend/desktop_settings.h"
#include "app/backend/export_outcome.h"
#include "app/backend/grid_records.h"
#include "app/backend/import_records.h"
#include "app/backend/mcp_records.h"
#include "app/backend/mirror_records.h"
#include "app/backend/plugin_records.h"
#include "app/backend/schedule_records.h"
#include "app/backend/service_status_records.h"
#include "app/backend/stored_crawl_row.h"
#include "app/backend/structure_records.h"
#include "app/backend/url_detail_records.h"
#include "core/cards/card.h"
#include "core/config/crawl_config.h"
#include "core/export_options/cards_export_options.h"
#include "core/export_options/export_ids.h"
#include "core/export_options/export_spec.h"
#include "core/export_options/sitemap_options.h"
#include "core/records/crawl_facts.h"
#include "core/records/link.h"
#include "core/records/page_record.h"
#include "core/result.h"
#include "crawler/crawl_state.h"
#include "service/crawls/told_state.h"
#include "service/status/desktop_records.h"
#include "service/imports/import_records.h"
#include "service/schedules/schedule_rows.h"
#include "store/card_scenarios.h"
#include "store/cards.h"
#include "store/imported_data.h"
#include "store/link_opportunities.h"
#include "store/links_read.h"

namespace quarnel::app {

template <class T>
using Failable = core::Result<T, std::string>;

// What an operation on the loaded crawl answers when none is loaded.
inline constexpr std::string_view kNoCrawlOpen = "No crawl is open. Start a crawl or open one from History.";

using crawler::CrawlProgress;
using crawler::CrawlState;
using FilterDefinition = analysis::FilterDef;
using service::FinishedJob;
using service::Notice;

class Backend {
 public:
  virtual ~Backend() = default;

  // "service" or "mock": which implementation answers.
  virtual std::string backend_kind() const = 0;

  // --- Crawl control ----------------------------------------------------------

  // Starts a new crawl and makes it the loaded crawl; its id.
  virtual Failable<std::string> start_crawl(core::CrawlConfig config) = 0;
  virtual void pause_crawl() = 0;
  virtual void unpause_crawl() = 0;
  virtual void stop_crawl() = 0;
  virtual CrawlState crawl_state() const = 0;
  // The paused state of a crawl that no job runs: stopped with URLs left,
  // or left off when the program quit. Resume goes on with it; nothing runs.
  virtual bool crawl_stopped() const = 0;
  // What is told of the loaded crawl (service/crawls/told_state.h): its
  // outcome, whether its analysis ran and so its analysis figures are known,
  // its pages and errors. Every screen reads the crawl's state through it.
  virtual service::ToldState crawl_told() const {
    return service::told_without_file(crawl_state(), crawl_stopped());
  }
  virtual std::optional<std::string> current_crawl_id() const = 0;
  virtual CrawlProgress crawl_progress() const = 0;
  // Hands the crawl-event stream to its one reader; a second call gets only
  // what arrives after the first.
  virtual CrawlEventReceiver take_crawl_events() = 0;
  // Forgets the loaded crawl.
  virtual void clear_crawl() = 0;
  // Demonstration only: restarts the generated crawl with that many URLs.
  virtual void simulate_crawl(std::uint64_t urls) { (void)urls; }
  virtual std::optional<std::pair<std::string, core::CrawlConfig>> loaded_crawl_config() const = 0;
  // A URL list file for list mode.
  virtual Failable<std::vector<std::string>> load_url_list(const std::string& path) = 0;
  // The static filter catalogue, 277 entries, "internal.html" first.
  virtual std::span<const FilterDefinition> filter_definitions() const = 0;
  // Changes when the loaded crawl's data grows (its crawled-pages count).
  virtual std::uint64_t data_revision() const = 0;

  // --- Grid and findings --------------------------------------------------------

  virtual FilterCounts list_filters() = 0;
  virtual std::uint64_t count_urls(const GridQuery& query) = 0;
  virtual GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) = 0;
  virtual IssueList list_issues() = 0;
  // For the whole crawl (no URL) or one URL.
  virtual Failable<void> accept_finding(const std::string& finding_id, const std::optional<std::string>& url,
                                        const std::string& note) = 0;
  virtual Failable<void> unaccept_finding(const std::string& finding_id, const std::optional<std::string>& url) = 0;
  virtual std::optional<CrawlHealth> crawl_overview() = 0;
  // Whether the loaded crawl's stored configuration renders pages in the browser.
  virtual bool crawl_uses_rendering() = 0;

  // --- One URL ----------------------------------------------------------------------

  virtual std::optional<core::PageRecord> get_url_details(const std::string& url) = 0;
  virtual std::vector<core::Link> get_inlinks(const std::string& url) = 0;
  virtual std::vector<core::Link> get_outlinks(const std::string& url) = 0;
  // The stored raw HTML, or the rendered HTML.
  virtual std::optional<std::string> page_html(const std::string& url, bool rendered) = 0;
  virtual std::vector<DuplicateRef> url_duplicates(const std::string& url) = 0;
  // Phrases of n words on the page.
  virtual std::vector<NgramRow> ngrams(const std::string& url, std::uint64_t n) = 0;
  virtual std::optional<analysis::ContentGrade> content_grade(const std::string& url,
                                                              const std::optional<std::string>& keyword) = 0;

  // --- Site structure ---------------------------------------------------------------

  virtual std::vector<DirectoryNode> directory_tree() = 0;
  virtual std::vector<HistogramBar> response_time_histogram() = 0;
  virtual GraphData link_graph(std::uint64_t node_limit) = 0;
  virtual GraphData directory_graph(std::uint64_t node_limit) = 0;
  // Needs no loaded crawl.
  virtual analysis::SerpPreview serp_preview(const std::string& title, const std::string& description,
                                             const std::string& url, bool mobile) = 0;
  virtual std::optional<UrlDetailPanel> url_detail_panel(const std::string& url) = 0;

  // --- Stored crawls ----------------------------------------------------------------

  virtual std::vector<StoredCrawlRow> list_crawls() = 0;
  virtual Failable<void> open_crawl(const std::string& path) = 0;
  // Continues an interrupted stored crawl.
  virtual Failable<void> resume_crawl(const std::string& path) = 0;
  // With its side files.
  virtual Failable<void> delete_crawl(const std::string& path) = 0;
  // Wipes the data directory's crawl data.
  virtual Failable<void> reset_data() = 0;
  virtual Failable<void> rename_crawl(const std::string& path, const std::string& new_name) = 0;
  virtual Failable<CrawlComparison> compare_crawls(const std::string& first, const std::string& second) = 0;
  // The pair of crawls the compare screen is to open.
  virtual Failable<void> set_pending_open(const std::string& first, const std::string& second) = 0;
  virtual std::optional<std::pair<std::string, std::string>> take_pending_open() = 0;

  // --- Settings and the AI-fix prompt --------------------------------------------------

  virtual DesktopSettings settings() = 0;
  // Stores the members `settings` holds other than `as_read`, the record its
  // change began from (take_desktop_changes): every other member stays as
  // stored now, so that another window's or program's change made since
  // `as_read` was read is kept.
  virtual Failable<void> save_settings(const DesktopSettings& settings, const DesktopSettings& as_read) = 0;
  // For a record read just now and changed at once: against the record as
  // it reads now.
  Failable<void> save_settings(const DesktopSettings& settings) { return save_settings(settings, this->settings()); }
  // Markdown instructions for the findings of one URL.
  virtual Failable<std::string> ai_fix_prompt(const std::string& url) = 0;
  // The AI-fix package of the loaded crawl.
  virtual Failable<ExportOutcome> export_ai_fix_bundle(const std::string& path) = 0;

  // --- Profiles, browser, data folder ---------------------------------------------------

  virtual std::vector<std::string> list_profiles() = 0;
  virtual Failable<void> save_profile(const std::string& name, const core::CrawlConfig& config) = 0;
  virtual Failable<core::CrawlConfig> load_profile(const std::string& name) = 0;
  virtual Failable<void> delete_profile(const std::string& name) = 0;
  virtual BrowserStatus chromium_status() = 0;
  // Starts the managed browser's download and returns at once.
  virtual void install_chromium() = 0;
  virtual std::string data_dir() const = 0;
  // A browser installed on the system.
  virtual std::optional<std::string> chromium_path() = 0;
  // Start URLs used recently, newest first.
  virtual std::vector<std::string> recent_urls() const = 0;

  // --- Website downloads ------------------------------------------------------------------

  virtual Failable<std::string> start_mirror(MirrorOptions options) = 0;
  virtual void cancel_mirror(const std::string& job_id) = 0;
  // A job cut short (its row is resumable) runs again into its folder and
  // goes on from what it saved, as a new job in its place; its id.
  virtual Failable<std::string> resume_mirror(const std::string& job_id) = 0;
  virtual std::vector<MirrorJobRow> list_mirrors() = 0;
  virtual void remove_mirror(const std::string& job_id) = 0;
  // Every job that has ended.
  virtual void clear_finished_mirrors() = 0;

  // --- MCP server ------------------------------------------------------------------------

  // (Re)starts the MCP HTTP server.
  virtual Failable<McpServerStatus> start_mcp_server() = 0;
  virtual void stop_mcp_server() = 0;
  virtual McpServerStatus mcp_server_status() = 0;
  // The new bearer token.
  virtual Failable<std::string> regenerate_mcp_token() = 0;
  virtual std::vector<McpSnippet> mcp_client_snippets() = 0;

  // --- Schedules and the background service ------------------------------------------------

  virtual std::vector<service::ScheduleRow> list_schedules() = 0;
  virtual void set_schedule_enabled(const std::string& schedule_id, bool enabled) = 0;
  // An error text, or none when added.
  virtual std::optional<std::string> add_schedule(const NewSchedule& schedule) = 0;
  // An error text, or none when the stored schedule was changed; its runs,
  // baseline and creation time stay.
  virtual std::optional<std::string> edit_schedule(const std::string& schedule_id, const ScheduleEdit& edit) = 0;
  virtual void remove_schedule(const std::string& schedule_id) = 0;
  // An error text, or none when started.
  virtual std::optional<std::string> run_schedule_now(const std::string& schedule_id) = 0;
  virtual Failable<BackgroundServiceStatus> background_service_status() = 0;
  virtual Failable<BackgroundServiceStatus> install_background_service() = 0;
  virtual Failable<BackgroundServiceStatus> uninstall_background_service() = 0;

  // --- Plug-ins -------------------------------------------------------------------------------

  virtual std::vector<PluginRow> list_plugins() = 0;
  virtual void set_plugin_enabled(const std::string& plugin_id, bool enabled) = 0;
  // One summary text of the reload.
  virtual std::string reload_plugins() = 0;
  // The plug-in's tab for the loaded crawl.
  virtual Failable<PluginTab> plugin_tabs(const std::string& plugin_id) = 0;
  virtual std::string plugins_dir() = 0;

  // --- Exports, broken links, link opportunities ---------------------------------------------

  // One tab or filter to a file; the rows written.
  virtual Failable<std::uint64_t> export_tab(const std::string& filter_id, const std::string& path) = 0;
  virtual store::BrokenLinkPage broken_links(const store::BrokenLinkQuery& query, std::uint64_t offset,
                                             std::uint64_t limit) = 0;
  virtual store::BrokenLinkCounts broken_links_count() = 0;
  // The matching broken links to a file; the rows written.
  virtual Failable<std::uint64_t> export_broken_links(const store::BrokenLinkQuery& query,
                                                      const std::string& path) = 0;
  virtual store::LinkOpportunityPage link_opportunities(const store::LinkOpportunityQuery& query,
                                                        std::uint64_t offset, std::uint64_t limit) = 0;
  virtual std::uint64_t link_opportunities_count() = 0;

  // --- Data and log imports -------------------------------------------------------------------

  // The head of a data file for the import dialog; needs no loaded crawl.
  virtual Failable<ImportPreview> preview_import_file(const std::string& path) = 0;
  virtual Failable<service::ImportReport> import_data(const std::string& path, const std::string& name,
                                                      std::optional<std::size_t> url_column,
                                                      std::optional<std::size_t> priority_column) = 0;
  virtual std::vector<ImportedSourceRow> list_imported_sources() = 0;
  virtual store::ImportCounts imported_counts() = 0;
  virtual void delete_imported_source(const std::string& name) = 0;
  virtual Failable<ImportedRowsPage> imported_rows(const service::ImportedRowsQuery& query) = 0;
  virtual std::optional<core::ImportRef> priority_column() = 0;
  // None clears it.
  virtual void set_priority_column(const std::optional<core::ImportRef>& column) = 0;
  // Paths are files or folders; no host: the host of the crawl's start URL.
  // The callbacks are called from other threads.
  virtual Failable<service::LogImportResult> import_logs(const std::vector<std::string>& paths,
                                                         const std::optional<std::string>& host,
                                                         service::LogFormat format, service::LogProgress progress,
                                                         service::LogCancel cancel) = 0;
  virtual Failable<store::BotHitPage> bot_hit_rows(const service::BotHitsQuery& query) = 0;
  virtual store::BotHitCounts bot_hit_counts() = 0;
  // Bots seen in the imported logs, most hits first.
  virtual std::vector<store::BotTotal> list_bots() = 0;
  // The stored summary; the details only a fresh import has are empty.
  virtual std::optional<service::LogImportResult> log_import_summary() = 0;
  virtual void clear_log_import() = 0;

  // --- Product cards and recommendation tests -------------------------------------------------

  virtual Failable<CardBuildSummary> build_cards() = 0;
  virtual Failable<store::CardPage> list_cards(const store::CardQuery& query) = 0;
  virtual std::optional<core::CardsExportOptions> cards_export_options() = 0;
  // Card decisions and scenarios from another crawl of the same site.
  virtual Failable<CardCopyCounts> copy_from_crawl(const std::string& other_crawl_id) = 0;
  virtual Failable<core::Card> get_card(const std::string& url, CardView view) = 0;
  virtual Failable<void> decide_card_property(const std::string& url, const std::string& property_key,
                                              PropertyDecision decision) = 0;
  // The AI files; the number written.
  virtual Failable<std::uint64_t> export_cards(const core::CardsExportOptions& options,
                                               const std::string& folder) = 0;
  // Asks a running card build or export to stop; never waits.
  virtual void cancel_card_build() = 0;
  virtual std::string default_cards_export_dir() = 0;
  virtual Failable<std::vector<store::Scenario>> list_scenarios() = 0;
  virtual Failable<store::Scenario> save_scenario(const store::Scenario& scenario) = 0;
  virtual Failable<void> delete_scenario(const std::string& scenario_id) = 0;
  virtual Failable<std::vector<store::TestRun>> list_test_runs() = 0;

  // --- Bulk exports, reports, sitemaps ---------------------------------------------------------

  virtual Failable<ExportOutcome> bulk_export(const core::BulkExport& which, const std::string& path) = 0;
  virtual Failable<ExportOutcome> report(const core::Report& report, core::Format format,
                                         const std::string& folder) = 0;
  virtual Failable<ExportOutcome> generate_sitemap(const core::SitemapOptions& options,
                                                   const std::string& folder) = 0;

  // --- Queues and the end ----------------------------------------------------------------------

  // Drain the queued user notices and finished background jobs.
  virtual std::vector<Notice> take_notices() = 0;
  virtual std::vector<FinishedJob> take_finished_jobs() = 0;
  // Stops what must not outlive the program and saves the desktop settings.
  virtual void shutdown() = 0;
};

// The application's one shared reference to the chosen backend.
using BackendHandle = std::shared_ptr<Backend>;

// Set once, by the main window start, before any screen exists; a second
// setting is an internal error that stops the program.
void set_backend_handle(BackendHandle backend);
// Screens look it up each time they need the backend; before it is set
// this is an internal error that stops the program.
const BackendHandle& backend_handle();

}  // namespace quarnel::app
