// A Backend that hands every operation to another one. A test derives from
// it, overrides the few operations it watches or breaks, and passes the
// rest to the demo backend.
#pragma once

#include <memory>
#include <utility>

#include "app/backend/backend.h"

namespace quarnel::app {

// Each method makes one call on inner_ and returns what it gives, with no caching, locking or
// translation of errors, so the inner backend's own rules on threads and call order still hold for
// callers. An override in a derived class is seen only by calls made through this object: when the
// inner backend calls one of its own methods, it does not come back here. Breaking list_filters,
// for example, leaves an inner export that counts filters for itself unaffected.
class ForwardingBackend : public Backend {
 public:
  // The handle must refer to a backend, because the methods dereference it without a check. Its
  // ownership moves in here, and explicit keeps a handle from turning into a wrapper unasked.
  explicit ForwardingBackend(BackendHandle inner) : inner_(std::move(inner)) {}

  // Answers with the inner backend's kind, so a caller cannot tell from it that a wrapper stands
  // between.
  std::string backend_kind() const override { return inner_->backend_kind(); }
  // The configuration arrives by value and is moved on, which saves a second copy of its contents.
  // An override that wants to look at it has to do so before handing it over.
  Failable<std::string> start_crawl(core::CrawlConfig config) override {
    return inner_->start_crawl(std::move(config));
  }
  // The crawl controls return nothing, so an override that swallows one gives its caller no sign
  // of it; the inner crawl simply carries on as it was.
  void pause_crawl() override { inner_->pause_crawl(); }
  void unpause_crawl() override { inner_->unpause_crawl(); }
  void stop_crawl() override { inner_->stop_crawl(); }
  // The crawl's state is read through several separate calls. An override that fakes this one
  // leaves crawl_stopped, crawl_told and crawl_progress answering from the inner backend, so a
  // test that needs a consistent picture has to override those it reads together.
  CrawlState crawl_state() const override { return inner_->crawl_state(); }
  bool crawl_stopped() const override { return inner_->crawl_stopped(); }
  service::ToldState crawl_told() const override { return inner_->crawl_told(); }
  std::optional<std::string> current_crawl_id() const override {
    return inner_->current_crawl_id();
  }
  CrawlProgress crawl_progress() const override { return inner_->crawl_progress(); }
  // The receiver goes straight to the caller and nothing of it is kept here. An override that
  // calls this to look at the receiver must pass that same one on, or its caller is left without
  // it.
  CrawlEventReceiver take_crawl_events() override { return inner_->take_crawl_events(); }
  void clear_crawl() override { inner_->clear_crawl(); }
  void simulate_crawl(std::uint64_t urls) override { inner_->simulate_crawl(urls); }
  std::optional<std::pair<std::string, core::CrawlConfig>> loaded_crawl_config() const override {
    return inner_->loaded_crawl_config();
  }
  Failable<std::vector<std::string>> load_url_list(const std::string& path) override {
    return inner_->load_url_list(path);
  }
  // A span owns nothing. An override that returns its own definitions must keep them in a member
  // or a static, as a local vector would be gone before the caller reads the span.
  std::span<const FilterDefinition> filter_definitions() const override {
    return inner_->filter_definitions();
  }
  // An override that alters the rows or counts does not move this number, which still follows the
  // inner backend. A test whose reader refreshes by revision has to override this as well.
  std::uint64_t data_revision() const override { return inner_->data_revision(); }
  FilterCounts list_filters() override { return inner_->list_filters(); }
  std::uint64_t count_urls(const GridQuery& query) override { return inner_->count_urls(query); }
  // A failed query is told inside the page, not through a Failable, so an override that imitates
  // failure sets the page's error. The offset comes before the limit and both have the same type,
  // so swapping them still compiles.
  GridPage query_urls(const GridQuery& query, std::uint64_t offset, std::uint64_t limit) override {
    return inner_->query_urls(query, offset, limit);
  }
  IssueList list_issues() override { return inner_->list_issues(); }
  // No url and an empty url are different values, and each reaches the inner backend as it was
  // given. The same holds for unaccept_finding.
  Failable<void> accept_finding(const std::string& finding_id,
                                const std::optional<std::string>& url,
                                const std::string& note) override {
    return inner_->accept_finding(finding_id, url, note);
  }
  Failable<void> unaccept_finding(const std::string& finding_id,
                                  const std::optional<std::string>& url) override {
    return inner_->unaccept_finding(finding_id, url);
  }
  std::optional<CrawlHealth> crawl_overview() override { return inner_->crawl_overview(); }
  bool crawl_uses_rendering() override { return inner_->crawl_uses_rendering(); }
  // An empty optional passes through as it is, so "no record" stays distinct from a record with
  // empty fields.
  std::optional<core::PageRecord> get_url_details(const std::string& url) override {
    return inner_->get_url_details(url);
  }
  std::vector<core::Link> get_inlinks(const std::string& url) override {
    return inner_->get_inlinks(url);
  }
  std::vector<core::Link> get_outlinks(const std::string& url) override {
    return inner_->get_outlinks(url);
  }
  std::optional<std::string> page_html(const std::string& url, bool rendered) override {
    return inner_->page_html(url, rendered);
  }
  std::vector<DuplicateRef> url_duplicates(const std::string& url) override {
    return inner_->url_duplicates(url);
  }
  std::vector<NgramRow> ngrams(const std::string& url, std::uint64_t n) override {
    return inner_->ngrams(url, n);
  }
  // An absent keyword is forwarded as absent and is not turned into an empty string.
  std::optional<analysis::ContentGrade> content_grade(
      const std::string& url, const std::optional<std::string>& keyword) override {
    return inner_->content_grade(url, keyword);
  }
  std::vector<DirectoryNode> directory_tree() override { return inner_->directory_tree(); }
  std::vector<HistogramBar> response_time_histogram() override {
    return inner_->response_time_histogram();
  }
  GraphData link_graph(std::uint64_t node_limit) override { return inner_->link_graph(node_limit); }
  GraphData directory_graph(std::uint64_t node_limit) override {
    return inner_->directory_graph(node_limit);
  }
  // Title, description and url are all strings, so the compiler does not notice a changed order;
  // keep it the same in the signature and in the call.
  analysis::SerpPreview serp_preview(const std::string& title, const std::string& description,
                                     const std::string& url, bool mobile) override {
    return inner_->serp_preview(title, description, url, mobile);
  }
  std::optional<UrlDetailPanel> url_detail_panel(const std::string& url) override {
    return inner_->url_detail_panel(url);
  }
  std::vector<StoredCrawlRow> list_crawls() override { return inner_->list_crawls(); }
  Failable<void> open_crawl(const std::string& path) override { return inner_->open_crawl(path); }
  Failable<void> resume_crawl(const std::string& path) override {
    return inner_->resume_crawl(path);
  }
  Failable<void> delete_crawl(const std::string& path) override {
    return inner_->delete_crawl(path);
  }
  Failable<void> reset_data() override { return inner_->reset_data(); }
  Failable<void> rename_crawl(const std::string& path, const std::string& new_name) override {
    return inner_->rename_crawl(path, new_name);
  }
  // The order of the two crawls is kept, so a comparison that tells old from new does not come out
  // reversed.
  Failable<CrawlComparison> compare_crawls(const std::string& first,
                                           const std::string& second) override {
    return inner_->compare_crawls(first, second);
  }
  Failable<void> set_pending_open(const std::string& first, const std::string& second) override {
    return inner_->set_pending_open(first, second);
  }
  // The pair lives in the inner backend, not here. An override of set_pending_open that keeps the
  // pair to itself needs a matching override of this one, or the two no longer speak of the same
  // pair.
  std::optional<std::pair<std::string, std::string>> take_pending_open() override {
    return inner_->take_pending_open();
  }
  DesktopSettings settings() override { return inner_->settings(); }
  using Backend::save_settings;
  // Declaring this override hides any other save_settings of Backend by name, and the
  // using-declaration above brings those back for callers that hold a ForwardingBackend. The
  // edited record comes first and the one it began from second, the reverse of
  // take_desktop_changes, and as both have one type a swap would compile.
  Failable<void> save_settings(const DesktopSettings& settings, const DesktopSettings& as_read) override {
    return inner_->save_settings(settings, as_read);
  }
  Failable<std::string> ai_fix_prompt(const std::string& url) override {
    return inner_->ai_fix_prompt(url);
  }
  // The outcome's files, rows and notes go back untouched, and so does an error.
  Failable<ExportOutcome> export_ai_fix_bundle(const std::string& path) override {
    return inner_->export_ai_fix_bundle(path);
  }
  std::vector<std::string> list_profiles() override { return inner_->list_profiles(); }
  Failable<void> save_profile(const std::string& name, const core::CrawlConfig& config) override {
    return inner_->save_profile(name, config);
  }
  Failable<core::CrawlConfig> load_profile(const std::string& name) override {
    return inner_->load_profile(name);
  }
  Failable<void> delete_profile(const std::string& name) override {
    return inner_->delete_profile(name);
  }
  BrowserStatus chromium_status() override { return inner_->chromium_status(); }
  void install_chromium() override { inner_->install_chromium(); }
  std::string data_dir() const override { return inner_->data_dir(); }
  std::optional<std::string> chromium_path() override { return inner_->chromium_path(); }
  std::vector<std::string> recent_urls() const override { return inner_->recent_urls(); }
  // The options are moved on, so they are spent once this call is made.
  Failable<std::string> start_mirror(MirrorOptions options) override {
    return inner_->start_mirror(std::move(options));
  }
  void cancel_mirror(const std::string& job_id) override { inner_->cancel_mirror(job_id); }
  Failable<std::string> resume_mirror(const std::string& job_id) override { return inner_->resume_mirror(job_id); }
  std::vector<MirrorJobRow> list_mirrors() override { return inner_->list_mirrors(); }
  void remove_mirror(const std::string& job_id) override { inner_->remove_mirror(job_id); }
  void clear_finished_mirrors() override { inner_->clear_finished_mirrors(); }
  Failable<McpServerStatus> start_mcp_server() override { return inner_->start_mcp_server(); }
  void stop_mcp_server() override { inner_->stop_mcp_server(); }
  McpServerStatus mcp_server_status() override { return inner_->mcp_server_status(); }
  Failable<std::string> regenerate_mcp_token() override { return inner_->regenerate_mcp_token(); }
  std::vector<McpSnippet> mcp_client_snippets() override { return inner_->mcp_client_snippets(); }
  std::vector<service::ScheduleRow> list_schedules() override { return inner_->list_schedules(); }
  void set_schedule_enabled(const std::string& schedule_id, bool enabled) override {
    inner_->set_schedule_enabled(schedule_id, enabled);
  }
  // Adding, editing and running a schedule answer with an optional string, not a Failable. Both
  // none and a text pass unchanged, so an override has to follow the meaning that Backend gives
  // them.
  std::optional<std::string> add_schedule(const NewSchedule& schedule) override {
    return inner_->add_schedule(schedule);
  }
  std::optional<std::string> edit_schedule(const std::string& schedule_id, const ScheduleEdit& edit) override {
    return inner_->edit_schedule(schedule_id, edit);
  }
  void remove_schedule(const std::string& schedule_id) override {
    inner_->remove_schedule(schedule_id);
  }
  std::optional<std::string> run_schedule_now(const std::string& schedule_id) override {
    return inner_->run_schedule_now(schedule_id);
  }
  Failable<BackgroundServiceStatus> background_service_status() override {
    return inner_->background_service_status();
  }
  Failable<BackgroundServiceStatus> install_background_service() override {
    return inner_->install_background_service();
  }
  Failable<BackgroundServiceStatus> uninstall_background_service() override {
    return inner_->uninstall_background_service();
  }
  std::vector<PluginRow> list_plugins() override { return inner_->list_plugins(); }
  void set_plugin_enabled(const std::string& plugin_id, bool enabled) override {
    inner_->set_plugin_enabled(plugin_id, enabled);
  }
  std::string reload_plugins() override { return inner_->reload_plugins(); }
  Failable<PluginTab> plugin_tabs(const std::string& plugin_id) override {
    return inner_->plugin_tabs(plugin_id);
  }
  std::string plugins_dir() override { return inner_->plugins_dir(); }
  // Gives back a bare number, where bulk_export, report and generate_sitemap give a whole
  // ExportOutcome.
  Failable<std::uint64_t> export_tab(const std::string& filter_id,
                                     const std::string& path) override {
    return inner_->export_tab(filter_id, path);
  }
  // The page and the counts are fetched by separate calls, and broken_links_count receives no
  // query. An override that changes the rows here leaves those counts as they were.
  store::BrokenLinkPage broken_links(const store::BrokenLinkQuery& query, std::uint64_t offset,
                                     std::uint64_t limit) override {
    return inner_->broken_links(query, offset, limit);
  }
  store::BrokenLinkCounts broken_links_count() override { return inner_->broken_links_count(); }
  Failable<std::uint64_t> export_broken_links(const store::BrokenLinkQuery& query,
                                              const std::string& path) override {
    return inner_->export_broken_links(query, path);
  }
  store::LinkOpportunityPage link_opportunities(const store::LinkOpportunityQuery& query,
                                                std::uint64_t offset,
                                                std::uint64_t limit) override {
    return inner_->link_opportunities(query, offset, limit);
  }
  std::uint64_t link_opportunities_count() override { return inner_->link_opportunities_count(); }
  Failable<ImportPreview> preview_import_file(const std::string& path) override {
    return inner_->preview_import_file(path);
  }
  // None and column 0 are different: 0 names a column, none names no column. The two column
  // arguments share a type, so their order is all that tells them apart.
  Failable<service::ImportReport> import_data(const std::string& path, const std::string& name,
                                              std::optional<std::size_t> url_column,
                                              std::optional<std::size_t> priority_column) override {
    return inner_->import_data(path, name, std::move(url_column), std::move(priority_column));
  }
  std::vector<ImportedSourceRow> list_imported_sources() override {
    return inner_->list_imported_sources();
  }
  store::ImportCounts imported_counts() override { return inner_->imported_counts(); }
  void delete_imported_source(const std::string& name) override {
    inner_->delete_imported_source(name);
  }
  Failable<ImportedRowsPage> imported_rows(const service::ImportedRowsQuery& query) override {
    return inner_->imported_rows(query);
  }
  std::optional<core::ImportRef> priority_column() override { return inner_->priority_column(); }
  // An empty optional is forwarded like a column, so this one method serves both for setting and
  // for passing none.
  void set_priority_column(const std::optional<core::ImportRef>& column) override {
    inner_->set_priority_column(column);
  }
  // Progress and cancel are moved into the inner call and are not to be used here afterwards. An
  // override that wants to watch them wraps each in a new one first and passes the wrapper on.
  Failable<service::LogImportResult> import_logs(const std::vector<std::string>& paths,
                                                 const std::optional<std::string>& host,
                                                 service::LogFormat format,
                                                 service::LogProgress progress,
                                                 service::LogCancel cancel) override {
    return inner_->import_logs(paths, host, format, std::move(progress), std::move(cancel));
  }
  Failable<store::BotHitPage> bot_hit_rows(const service::BotHitsQuery& query) override {
    return inner_->bot_hit_rows(query);
  }
  store::BotHitCounts bot_hit_counts() override { return inner_->bot_hit_counts(); }
  std::vector<store::BotTotal> list_bots() override { return inner_->list_bots(); }
  std::optional<service::LogImportResult> log_import_summary() override {
    return inner_->log_import_summary();
  }
  void clear_log_import() override { inner_->clear_log_import(); }
  // No lock is held here while the inner backend builds, so the wrapper does not keep a
  // cancel_card_build from another thread waiting for this call to return.
  Failable<CardBuildSummary> build_cards() override { return inner_->build_cards(); }
  Failable<store::CardPage> list_cards(const store::CardQuery& query) override {
    return inner_->list_cards(query);
  }
  std::optional<core::CardsExportOptions> cards_export_options() override {
    return inner_->cards_export_options();
  }
  Failable<CardCopyCounts> copy_from_crawl(const std::string& other_crawl_id) override {
    return inner_->copy_from_crawl(other_crawl_id);
  }
  Failable<core::Card> get_card(const std::string& url, CardView view) override {
    return inner_->get_card(url, view);
  }
  // The url and the property key are both strings, and the page comes first.
  Failable<void> decide_card_property(const std::string& url, const std::string& property_key,
                                      PropertyDecision decision) override {
    return inner_->decide_card_property(url, property_key, decision);
  }
  Failable<std::uint64_t> export_cards(const core::CardsExportOptions& options,
                                       const std::string& folder) override {
    return inner_->export_cards(options, folder);
  }
  void cancel_card_build() override { inner_->cancel_card_build(); }
  std::string default_cards_export_dir() override { return inner_->default_cards_export_dir(); }
  Failable<std::vector<store::Scenario>> list_scenarios() override {
    return inner_->list_scenarios();
  }
  Failable<store::Scenario> save_scenario(const store::Scenario& scenario) override {
    return inner_->save_scenario(scenario);
  }
  Failable<void> delete_scenario(const std::string& scenario_id) override {
    return inner_->delete_scenario(scenario_id);
  }
  Failable<std::vector<store::TestRun>> list_test_runs() override {
    return inner_->list_test_runs();
  }
  // Takes a path, while report and generate_sitemap take a folder; the wrapper checks neither and
  // creates nothing on disk itself.
  Failable<ExportOutcome> bulk_export(const core::BulkExport& which,
                                      const std::string& path) override {
    return inner_->bulk_export(which, path);
  }
  Failable<ExportOutcome> report(const core::Report& report, core::Format format,
                                 const std::string& folder) override {
    return inner_->report(report, format, folder);
  }
  Failable<ExportOutcome> generate_sitemap(const core::SitemapOptions& options,
                                           const std::string& folder) override {
    return inner_->generate_sitemap(options, folder);
  }
  // An override that adds a notice appends to the list this returns. One that answers with its own
  // list and never calls this leaves the inner backend's notices untaken.
  std::vector<Notice> take_notices() override { return inner_->take_notices(); }
  std::vector<FinishedJob> take_finished_jobs() override { return inner_->take_finished_jobs(); }
  // Forwarded only when someone calls it. The class declares no destructor of its own, so
  // destroying the wrapper lets go of the handle without calling shutdown from here.
  void shutdown() override { inner_->shutdown(); }

 protected:
  // Protected so that an override can reach the inner backend directly, to pass a call on after
  // counting it or to ask it something else. It is the wrapper's only state.
  BackendHandle inner_;
};

}  // namespace quarnel::app
