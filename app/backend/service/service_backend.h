// ServiceBackend: the Backend over the real data directory. It owns a runtime
// of its own (four workers named "quarnel-svc" and a blocking pool) and the
// Service opened on the per-user data directory, runs every operation to its
// end on that runtime for the calling background task, and keeps the mirrors
// the screens read without waiting: the loaded crawl's state and progress,
// the schedules, the download jobs, the notices and the finished jobs. From
// construction on, the runtime carries the scheduler loop (this process as
// the interactive owner), the 250 ms status task, the service-event task and,
// when the settings enable it, the MCP HTTP server.
//
// Operations block their caller: call them from background tasks, never from
// the UI thread's event handling and never from a thread of the backend's
// own runtime. Dropping the last reference returns at once: running tasks are
// abandoned, and the runtime is taken down in the background.
#pragma once

#include <chrono>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/backend.h"
#include "core/result.h"

namespace quarnel::app {

// The cookies of a login the user makes by hand in a browser window opened at
// the configuration's first start address, in the browser's order, or why no
// window could open. It blocks its caller (a background task, never a thread
// of the backend's runtime) until the window closes.
using LoginCookies = std::function<core::Result<std::vector<std::pair<std::string, std::string>>, std::string>(
    const core::CrawlConfig& config)>;

struct ServiceBackendOptions {
  // None: the data directory the service resolves (QUARNEL_DATA_DIR, then the
  // pointer file, then the per-user configuration folder).
  std::optional<std::filesystem::path> data_dir;
  // The service's blocking pool; the programs use 30.
  std::size_t blocking_threads = 30;
  // The pause between two checks of the scheduler loop.
  std::uint64_t scheduler_interval_secs = 30;
  // Whether the autostart entry of the background scheduler is asked for.
  bool query_autostart = true;
  // The login of a crawl started with a login form; none: the browser window.
  LoginCookies login_cookies;
};

class ServiceBackend final : public Backend {
 public:
  // The shared backend, or why it could not start: the system's text when the
  // runtime cannot be built, else the service error as "Kind: message".
  static core::Result<std::shared_ptr<ServiceBackend>, std::string> create(ServiceBackendOptions options = {});
  ~ServiceBackend() override;
  // A backend's runtime stops in the background once the backend goes; the
  // program waits for those still stopping (at most `limit`) before it
  // ends. False when some were still stopping.
  static bool wait_for_retired_runtimes(std::chrono::milliseconds limit);
  ServiceBackend(const ServiceBackend&) = delete;
  ServiceBackend& operator=(const ServiceBackend&) = delete;

  std::string backend_kind() const override;

  Failable<std::string> start_crawl(core::CrawlConfig config) override;
  void pause_crawl() override;
  void unpause_crawl() override;
  void stop_crawl() override;
  CrawlState crawl_state() const override;
  bool crawl_stopped() const override;
  service::ToldState crawl_told() const override;
  std::optional<std::string> current_crawl_id() const override;
  CrawlProgress crawl_progress() const override;
  CrawlEventReceiver take_crawl_events() override;
  void clear_crawl() override;
  // The bytes the loaded crawl's file keeps in its writer's page cache: the
  // pages a run wrote last, let go once the run has ended. 0 without a
  // loaded crawl open in this process.
  std::uint64_t loaded_crawl_writer_cache_bytes();
  std::optional<std::pair<std::string, core::CrawlConfig>> loaded_crawl_config() const override;
  Failable<std::vector<std::string>> load_url_list(const std::string& path) override;
  std::span<const FilterDefinition> filter_definitions() const override;
  std::uint64_t data_revision() const override;

  FilterCounts list_filters() override;
  std::uint64_t count_urls(const GridQuery& query) override;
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

  std::vector<StoredCrawlRow> list_crawls() override;
  Failable<void> open_crawl(const std::string& path) override;
  Failable<void> resume_crawl(const std::string& path) override;
  Failable<void> delete_crawl(const std::string& path) override;
  Failable<void> reset_data() override;
  Failable<void> rename_crawl(const std::string& path, const std::string& new_name) override;
  Failable<CrawlComparison> compare_crawls(const std::string& first, const std::string& second) override;
  Failable<void> set_pending_open(const std::string& first, const std::string& second) override;
  std::optional<std::pair<std::string, std::string>> take_pending_open() override;

  DesktopSettings settings() override;
  using Backend::save_settings;
  Failable<void> save_settings(const DesktopSettings& settings, const DesktopSettings& as_read) override;
  Failable<std::string> ai_fix_prompt(const std::string& url) override;
  Failable<ExportOutcome> export_ai_fix_bundle(const std::string& path) override;

  std::vector<std::string> list_profiles() override;
  Failable<void> save_profile(const std::string& name, const core::CrawlConfig& config) override;
  Failable<core::CrawlConfig> load_profile(const std::string& name) override;
  Failable<void> delete_profile(const std::string& name) override;
  BrowserStatus chromium_status() override;
  void install_chromium() override;
  std::string data_dir() const override;
  std::optional<std::string> chromium_path() override;
  std::vector<std::string> recent_urls() const override;

  Failable<std::string> start_mirror(MirrorOptions options) override;
  void cancel_mirror(const std::string& job_id) override;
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
  void cancel_card_build() override;
  std::string default_cards_export_dir() override;
  Failable<std::vector<store::Scenario>> list_scenarios() override;
  Failable<store::Scenario> save_scenario(const store::Scenario& scenario) override;
  Failable<void> delete_scenario(const std::string& scenario_id) override;
  Failable<std::vector<store::TestRun>> list_test_runs() override;

  Failable<ExportOutcome> bulk_export(const core::BulkExport& which, const std::string& path) override;
  Failable<ExportOutcome> report(const core::Report& report, core::Format format, const std::string& folder) override;
  Failable<ExportOutcome> generate_sitemap(const core::SitemapOptions& options, const std::string& folder) override;

  std::vector<Notice> take_notices() override;
  std::vector<FinishedJob> take_finished_jobs() override;
  void shutdown() override;

  struct Impl;

 private:
  explicit ServiceBackend(std::shared_ptr<Impl> impl);
  std::shared_ptr<Impl> impl_;
};

}  // namespace quarnel::app
