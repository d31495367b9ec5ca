#include "app/screens/crawl/crawl_screen.h"

#include <QString>
#include <algorithm>
#include <unordered_set>

#include "app/dialogs/confirmation_dialogs.h"
#include "app/screens/crawl/crawl_figures.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/side/opportunities_delegate.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "app/ui/start_problem_text.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"
#include "core/url_utils/url_utils.h"
#include "export/start_problem.h"

namespace quarnel::app::screens {

std::vector<std::string> start_addresses(std::string_view input, bool list_mode) {
  const QString text = ui::qtext(input).trimmed();
  std::vector<std::string> out;
  if (list_mode) {
    QString word;
    for (QChar c : text) {
      if (c.isSpace()) {
        if (!word.isEmpty()) out.push_back(word.toStdString());
        word.clear();
      } else {
        word += c;
      }
    }
    if (!word.isEmpty()) out.push_back(word.toStdString());
    return out;
  }
  std::string address = text.toStdString();
  // Read as every front end reads a typed start URL; one it refuses is sent
  // as typed, for the address check to name.
  if (!address.empty()) {
    if (auto typed = core::url_utils::start_url_as_typed(address)) address = std::move(*typed);
  }
  out.push_back(std::move(address));
  return out;
}

std::optional<std::string> address_refusal(std::string_view input, bool list_mode) {
  if (list_mode) return std::nullopt;
  const std::string text = ui::qtext(input).trimmed().toStdString();
  if (text.empty()) return std::nullopt;
  // Refused by the rule every front end reads a typed start URL by: a
  // scheme other than http(s), or one without "://" ("http:shop.test/",
  // "mailto:1@shop.test").
  if (!core::url_utils::start_url_as_typed(text)) {
    const std::string scheme = text.substr(0, std::min(text.find("://"), text.find(':')));
    return ui::tr_str("crawl.url_input.bad_scheme", {arg("scheme", scheme)});
  }
  std::string_view rest = text;
  if (const std::size_t at = rest.find("://"); at != std::string_view::npos) rest.remove_prefix(at + 3);
  const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
  const QString host_text = ui::qtext(host);
  if (std::any_of(host_text.begin(), host_text.end(), [](QChar c) { return c.isSpace(); })) {
    return ui::tr_str("crawl.url_input.space_in_host", {arg("host", std::string(host))});
  }
  return std::nullopt;
}

std::optional<StartProblem> start_problem_of(const core::PageRecord& start) {
  const std::optional<core::StartProblem> problem = exporting::start_problem_of(start);
  if (!problem) return std::nullopt;
  return StartProblem{ui::start_problem_text(*problem), problem->kind == core::StartProblemKind::robots};
}

void mark_changes(SourceView* fetched, SourceView* rendered) {
  std::unordered_set<std::string> seen;
  if (fetched != nullptr) {
    for (const parse::HighlightedLine& line : fetched->lines) seen.insert(line.text);
    fetched->changed.assign(fetched->lines.size(), false);
  }
  if (rendered != nullptr) {
    rendered->changed.clear();
    for (const parse::HighlightedLine& line : rendered->lines) rendered->changed.push_back(!seen.contains(line.text));
  }
}

namespace {

std::string joined_start_urls(const core::CrawlConfig& config) {
  std::string joined;
  for (const std::string& url : config.start_urls) {
    if (!joined.empty()) joined += ' ';
    joined += url;
  }
  return joined;
}

SourceView source_view_of(const std::string& html) {
  return SourceView{parse::highlight_html_lines(parse::pretty_print_html(html)), {}};
}

// Everything the detail panel shows of one URL, read off the UI thread.
std::optional<UrlDetailState> read_url_detail(Backend& backend, const std::string& address, std::uint64_t length) {
  std::optional<UrlDetailPanel> record = backend.url_detail_panel(address);
  if (!record) return std::nullopt;
  UrlDetailState loaded{address, std::move(record), {}, std::nullopt, std::nullopt};
  if (loaded.record->html) loaded.fetched_source = source_view_of(*loaded.record->html);
  if (loaded.record->rendered_html) loaded.rendered_source = source_view_of(*loaded.record->rendered_html);
  mark_changes(loaded.fetched_source ? &*loaded.fetched_source : nullptr,
               loaded.rendered_source ? &*loaded.rendered_source : nullptr);
  loaded.ngrams = backend.ngrams(address, length);
  return loaded;
}

std::string first_or_empty(const std::optional<core::PageData>& data, const std::vector<std::string> core::PageData::*list) {
  return data && !(*data.*list).empty() ? (*data.*list).front() : std::string();
}

}  // namespace

CrawlScreen::CrawlScreen(BackendHandle backend_handle, std::shared_ptr<TaskRunner> tasks, float viewport_width,
                         QObject* parent)
    : QObject(parent), backend(std::move(backend_handle)), tasks_(std::move(tasks)) {
  config = backend->settings().default_config;
  pages_table_ = new PagesDelegate(backend, tasks_, this);
  broken_table_ = new BrokenDelegate(backend, tasks_, this);
  opportunities_table_ = new OpportunitiesDelegate(backend, tasks_, this);
  bot_hits_table_ = new BotHitsDelegate(backend, tasks_, this);
  imported_table_ = new ImportedDelegate(backend, tasks_, this);
  crawl_state = backend->crawl_state();
  crawl_stopped = crawl_state == CrawlState::paused && backend->crawl_stopped();
  told = backend->crawl_told();
  progress = backend->crawl_progress();
  show_right_panel = viewport_width >= 1240.0f;
  // A new query empties the grid and its selection: the selected URL is
  // looked for again once the rows arrive.
  connect(pages_table_, &QAbstractItemModel::modelReset, this, [this] {
    if (!side_view_shown()) selected_row.reset();
  });
  // The count answered: every figure of the table on show (status bar,
  // filter button, search box) is read again, also when no row follows.
  connect(pages_table_, &PagesDelegate::reloaded, this, [this] {
    follow_grid_selection();
    Q_EMIT changed();
  });
  connect(pages_table_, &PagesDelegate::rows_arrived, this, [this] { follow_grid_selection(); });
  // The counts first, on their own: the tabs and the right panel show them
  // while the Summary's slower reads go on.
  refresh_counts();
  refresh_once();
  pages_table_->reload(false);
}

std::optional<store::BrokenLinkQuery> read_broken_table(const CrawlScreen& screen) {
  if (!screen.show_broken) return std::nullopt;
  return screen.broken_table()->query();
}

// --- Starting --------------------------------------------------------------------

void CrawlScreen::url_input_edited(const std::string& text) {
  if (text == url_input) return;
  url_input = text;
  if (url_input_error) {
    url_input_error.reset();
    Q_EMIT changed();
  }
}

void CrawlScreen::show_loaded_address() {
  const auto loaded = backend->loaded_crawl_config();
  if (!loaded) return;
  url_input = joined_start_urls(loaded->second);
  url_input_error.reset();
  Q_EMIT changed();
}

void CrawlScreen::start_from_input(bool ask_first) {
  if (starting) return;
  url_input_error = address_refusal(url_input, list_mode);
  if (url_input_error) {
    Q_EMIT changed();
    return;
  }
  if (ask_first && before_replacing_crawl) {
    QPointer<CrawlScreen> self(this);
    before_replacing_crawl(
        ReplaceCrawl::start, [self](bool) { if (self) self->start_from_input(false); },
        [self] {
          // The running crawl stays: the field names its site again, not the
          // address that was not started.
          if (self) self->show_loaded_address();
        });
    return;
  }
  core::CrawlConfig copy = config;
  copy.mode = list_mode ? core::CrawlMode::list : core::CrawlMode::site;
  copy.start_urls = start_addresses(url_input, list_mode);
  starting = true;
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, copy = std::move(copy), self]() mutable -> ApplyStep {
    Failable<std::string> answer = handle->start_crawl(std::move(copy));
    return [self, answer = std::move(answer)] {
      if (!self) return;
      self->starting = false;
      if (!answer) {
        if (self->on_start_failed) self->on_start_failed(answer.error());
        Q_EMIT self->changed();
        return;
      }
      // The new crawl: every view starts again from its first row.
      self->crawl_id = *answer;
      self->start_problem.reset();
      self->start_problem_checked_.reset();
      self->last_data_revision = ~std::uint64_t{0};
      self->clear_selection();
      self->show_filter_bar = true;
      if (!self->drop_search()) self->pages_table_->reload(false);
      self->broken_table_->reload(false);
      self->opportunities_table_->reload(false);
      self->reload_imported();
      self->reload_side_tables(false);
      self->counts_moved();
      Q_EMIT self->changed();
    };
  });
  Q_EMIT changed();
}

void CrawlScreen::choose_mode(bool list) {
  if (choose_mode_hook) {
    choose_mode_hook(list);
    return;
  }
  list_mode = list;
  Q_EMIT changed();
}

void CrawlScreen::start_button() {
  if (crawl_state == CrawlState::running) {
    backend->pause_crawl();
  } else if (crawl_state == CrawlState::paused) {
    backend->unpause_crawl();
  } else if (crawl_state != CrawlState::analysing) {
    start_from_input();
  }
  Q_EMIT changed();
}

// --- Selection ---------------------------------------------------------------------

void CrawlScreen::clear_selection() {
  selected_row.reset();
  detail.reset();
}

void CrawlScreen::select_filter(TabKind tab, const std::string& id) {
  if (id == "links.internal_link_opportunities") {
    show_opportunities_view();
    return;
  }
  if (tab == kLogsTab || id.starts_with("logs.")) {
    show_bot_hits_view(bot_hit_code(id));
    return;
  }
  const TabKind shown = shown_under(tab);
  show_broken = show_opportunities = show_imported = show_bot_hits = false;
  const bool tab_changed = shown != current_tab;
  current_tab = shown;
  expanded_tabs.insert(std::string(tab_english_name(shown)));
  current_filter = id;
  tab_filters[shown] = id;
  clear_selection();
  pages_table_->set_filter(id, tab_changed, shown);
  Q_EMIT changed();
}

void CrawlScreen::select_tab(TabKind tab) {
  switch (tab) {
    case kImportedTab:
      show_imported = true;
      show_broken = show_opportunities = show_bot_hits = false;
      clear_selection();
      show_filter_bar = true;
      reload_imported();
      Q_EMIT changed();
      return;
    case kBrokenTab: show_broken_links(kKeepFilter); return;
    case kOpportunitiesTab: show_opportunities_view(); return;
    default:
      if (tab >= kTabCount) return;
      if (const auto kept = tab_filters.find(tab); kept != tab_filters.end()) select_filter(tab, kept->second);
      else select_tab_all(tab);
      return;
  }
}

void CrawlScreen::select_tab_all(TabKind tab) { select_filter(tab, tab_all_filter(tab)); }

void CrawlScreen::show_broken_links(std::uint8_t code) {
  const bool was_showing = show_broken;
  show_broken = true;
  show_opportunities = show_imported = show_bot_hits = false;
  clear_selection();
  broken_table_->show(search_text, code == kKeepFilter ? std::nullopt : std::optional<std::uint8_t>(code),
                      was_showing);
  Q_EMIT changed();
}

void CrawlScreen::show_opportunities_view() {
  const bool was_showing = show_opportunities;
  show_opportunities = true;
  show_broken = show_imported = show_bot_hits = false;
  clear_selection();
  opportunities_table_->show(search_text, was_showing);
  Q_EMIT changed();
}

void CrawlScreen::show_bot_hits_view(std::uint8_t code) {
  const bool was_showing = show_bot_hits;
  show_bot_hits = true;
  show_broken = show_opportunities = show_imported = false;
  current_tab = kLogsTab;
  expanded_tabs.insert(std::string(tab_english_name(kLogsTab)));
  clear_selection();
  show_filter_bar = true;
  bot_hits_table_->show_filter(code, was_showing);
  reload_side_tables(false);
  Q_EMIT changed();
}

TabKind CrawlScreen::effective_tab() const {
  if (show_bot_hits) return kLogsTab;
  if (show_opportunities) return kOpportunitiesTab;
  if (show_broken) return kBrokenTab;
  if (show_imported) return kImportedTab;
  return current_tab;
}

void CrawlScreen::cycle_tab(int step) {
  const std::vector<TabKind> order = cycle_order();
  const TabKind current = effective_tab();
  const auto found = std::find(order.begin(), order.end(), current);
  const long position = found == order.end() ? 0 : static_cast<long>(found - order.begin());
  const long length = static_cast<long>(order.size());
  const long next = ((position + step) % length + length) % length;
  select_tab(order[static_cast<std::size_t>(next)]);
}

// The event may come a moment before the told state of the backend's
// next read: a crawl that runs or analyses has no analysis over what it holds.
bool CrawlScreen::analysis_ran() const {
  return told.analysis_done && crawl_state != CrawlState::running && crawl_state != CrawlState::analysing;
}

// With no crawl (a new one not started yet) there is nothing to wait for.
bool CrawlScreen::analysis_figures_pending() const {
  return !analysis_ran() && !(told.outcome == service::CrawlOutcome::idle && crawl_state == CrawlState::idle);
}

std::optional<std::uint64_t> CrawlScreen::shown_count(std::string_view id) const {
  if (counts_pending) return std::nullopt;
  if (!analysis_ran() && counted_by_analysis(id)) return std::nullopt;
  const auto it = filter_counts.find(std::string(id));
  return it == filter_counts.end() ? std::uint64_t{0} : it->second;
}

std::optional<std::uint64_t> CrawlScreen::shown_error_count() const {
  if (counts_pending) return std::nullopt;
  return told.errors;
}

std::optional<std::array<std::uint64_t, 3>> CrawlScreen::shown_finding_kinds() const {
  if (issues_pending || analysis_figures_pending()) return std::nullopt;
  return finding_kind_counts(issues);
}

std::optional<CrawlHealth> CrawlScreen::shown_health() const {
  if (overview_pending || analysis_figures_pending()) return std::nullopt;
  return overview;
}

bool CrawlScreen::has_results() const {
  auto count = [&](const char* id) {
    const auto it = filter_counts.find(id);
    return it == filter_counts.end() ? std::uint64_t{0} : it->second;
  };
  return count("internal.all") + count("external.all") != 0;
}

void CrawlScreen::search_changed(const std::string& text) {
  search_input = text;
  if (text == search_text) return;
  search_text = text;
  pages_table_->set_search(text);
  if (show_broken) broken_table_->set_search(text);
  if (show_opportunities) opportunities_table_->set_search(text);
  Q_EMIT changed();
}

void CrawlScreen::row_selected(std::uint64_t row) {
  selected_row = row;
  if (const auto record = pages_table_->row(row)) {
    load_url_detail(record->url);
    return;
  }
  // Another URL's detail would stay beside a row that is not it; the row's
  // own shows as loading until the row arrives (its address unknown yet).
  detail = UrlDetailState{};
  Q_EMIT changed();
}

void CrawlScreen::follow_grid_selection() {
  if (side_view_shown() || pages_table_->loading()) return;
  // Rows kept on show from before a reload may have moved: only the rows of
  // the current query say where a URL is.
  const auto& cache = pages_table_->cache();
  const auto row_of = [&cache](const std::string& url) -> std::optional<std::uint64_t> {
    for (const auto& [index, record] : cache.rows()) {
      if (record && record->url == url && cache.fresh(index)) return index;
    }
    return std::nullopt;
  };
  if (selected_row) {
    const auto record = pages_table_->row(*selected_row);
    if (!record || !cache.fresh(*selected_row)) return;  // on its way
    if (detail && detail->address == record->url) return;
    // A detail still loading (no address yet) takes the row that arrived.
    if (detail && !detail->address.empty()) {
      if (const auto moved = row_of(detail->address)) {
        selected_row = moved;
        if (select_row_in_view) select_row_in_view(*moved);
        Q_EMIT changed();
      }
      // Moved past the rows fetched (a sorted grid while the crawl adds
      // rows): the detail stays the URL the user chose, not the one that
      // took its row.
      return;
    }
    load_url_detail(record->url);
    return;
  }
  if (!detail) return;
  if (const auto found = detail->address.empty() ? std::nullopt : row_of(detail->address)) {
    selected_row = found;
    if (select_row_in_view) select_row_in_view(*found);
    Q_EMIT changed();
    return;
  }
  // Wait for the new query's first rows before deciding; a query without
  // rows decides at once.
  if (pages_table_->total_rows() > 0 && pages_table_->cache().size() == 0) return;
  // The same query read again (a crawl's poll, a sorted grid from its top):
  // the URL is still among its rows, only not fetched where the grid is.
  if (!detail->address.empty() && detail_query_ == pages_table_->query()) return;
  detail.reset();
  Q_EMIT changed();
}

std::optional<std::string> CrawlScreen::side_row_address(std::uint64_t row) const {
  if (show_opportunities) return opportunities_table_->row_source_url(row);
  if (show_broken) {
    if (const auto link = broken_table_->row(row)) return link->source;
  } else if (show_imported) {
    if (const auto imported = imported_table_->row(row); imported && imported->matched) return imported->url;
  } else if (show_bot_hits) {
    if (const auto hit = bot_hits_table_->row(row); hit && hit->matched) return hit->url;
  }
  return std::nullopt;
}

void CrawlScreen::side_row_selected(std::uint64_t row) {
  selected_row = row;
  if (const std::optional<std::string> address = side_row_address(row)) {
    load_url_detail(*address);
    return;
  }
  // A fetched row that is no crawled URL has no detail to show.
  const bool fetched = (show_imported && imported_table_->row_loaded(row)) ||
                       (show_bot_hits && bot_hits_table_->row_loaded(row));
  if (fetched) detail.reset();
  Q_EMIT changed();
}

void CrawlScreen::language_changed() {
  pages_table_->reload(true);
  for (SideTableModel* table : std::initializer_list<SideTableModel*>{broken_table_, opportunities_table_,
                                                                       imported_table_, bot_hits_table_}) {
    table->reload(true);
  }
  Q_EMIT changed();
}

void CrawlScreen::selection_cleared() {
  selected_row.reset();
  Q_EMIT changed();
}

std::optional<std::uint64_t> CrawlScreen::rows_on_show() const {
  const bool searched = !core::text::trim_white_space(search_text).empty();
  const auto own = [searched](const SideTableModel& table, std::uint64_t waiting,
                              bool has_search) -> std::optional<std::uint64_t> {
    if (!table.loading()) return table.row_count();
    if (searched && has_search) return std::nullopt;
    return waiting;
  };
  if (show_opportunities) return own(*opportunities_table_, opportunities_count, true);
  if (show_broken) return own(*broken_table_, broken_filter_count(broken_counts, broken_table_->filter), true);
  if (show_imported) {
    return own(*imported_table_, imported_filter_count(imported_counts, imported_table_->filter), false);
  }
  if (show_bot_hits) return own(*bot_hits_table_, bot_hits_filter_count(bot_totals, bot_hits_table_->filter), false);
  if (pages_table_->loading()) {
    if (!core::text::trim_white_space(pages_table_->search()).empty()) return std::nullopt;
    const auto count = filter_counts.find(current_filter);
    return count == filter_counts.end() ? 0 : count->second;
  }
  return pages_table_->total_rows();
}

std::optional<std::uint64_t> CrawlScreen::search_matches() const {
  // The imported data and the bot hits have no search.
  if (search_text.empty() || show_imported || show_bot_hits) return std::nullopt;
  return rows_on_show();
}

bool CrawlScreen::hidden_filter_active() const {
  if (show_filter_bar) return false;
  if (show_opportunities) return !search_input.empty();
  if (show_broken) return broken_table_->filter != 0 || !search_input.empty();
  if (show_imported) return imported_table_->filter != 0;
  if (show_bot_hits) return bot_hits_table_->filter != 0 || bot_hits_table_->bot.has_value();
  return current_filter != tab_all_filter(current_tab) || !search_input.empty();
}

bool CrawlScreen::crawl_live() const { return crawl_in_progress(crawl_state, crawl_stopped); }

// --- Panels ----------------------------------------------------------------------

void CrawlScreen::pick_right_section(RightSection section) {
  right_panel_section = section;
  if (section == RightSection::bots) reload_side_tables(false);
  refresh_once();
  Q_EMIT changed();
}

void CrawlScreen::pick_detail_tab(std::uint8_t tab) {
  detail_tab = tab;
  if (tab == kGradeDetailTab && !grade) load_content_grade();
  Q_EMIT changed();
}

void CrawlScreen::toggle_filter_bar() {
  show_filter_bar = !show_filter_bar;
  Q_EMIT changed();
}

void CrawlScreen::toggle_detail_panel() {
  show_detail_panel = !show_detail_panel;
  Q_EMIT changed();
}

void CrawlScreen::toggle_right_panel() {
  show_right_panel = !show_right_panel;
  Q_EMIT changed();
}

// --- Loading -----------------------------------------------------------------------

void CrawlScreen::refresh_once() {
  if (refreshing) {
    refresh_pending = true;
    return;
  }
  refreshing = true;
  const RightSection section = right_panel_section;
  const std::uint64_t epoch = counts_epoch_;
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, section, epoch, self]() -> ApplyStep {
    IssueList issues;
    if (section == RightSection::issues || section == RightSection::overview) issues = handle->list_issues();
    std::vector<DirectoryNode> tree;
    if (section == RightSection::structure) tree = handle->directory_tree();
    std::vector<HistogramBar> times;
    if (section == RightSection::timings) times = handle->response_time_histogram();
    store::BrokenLinkCounts broken = handle->broken_links_count();
    std::optional<CrawlHealth> health;
    if (section == RightSection::overview) health = handle->crawl_overview();
    const std::uint64_t opportunities = handle->link_opportunities_count();
    const store::BotHitCounts bot_totals = handle->bot_hit_counts();
    const bool has_logs = handle->log_import_summary().has_value();
    const bool renders = section == RightSection::overview ? handle->crawl_uses_rendering() : true;
    // Read last, after the slow reads above: the counts are those of the
    // moment the answer arrives, not of when the refresh began.
    const std::uint64_t revision = handle->data_revision();
    FilterCounts counts = handle->list_filters();
    return [=, counts = std::move(counts), issues = std::move(issues), tree = std::move(tree),
            times = std::move(times)]() mutable {
      if (!self) return;
      self->apply_refresh(epoch, revision, std::move(counts), std::move(issues), std::move(tree), std::move(times),
                          broken, health, opportunities, bot_totals, has_logs, renders, section);
    };
  });
}

bool CrawlScreen::reads_under_way() const {
  return refreshing || refresh_pending || counts_reading_ || counts_read_pending_ || pages_table_->loading();
}

void CrawlScreen::refresh_counts() {
  if (counts_reading_) {
    counts_read_pending_ = true;
    return;
  }
  counts_reading_ = true;
  const std::uint64_t epoch = counts_epoch_;
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, epoch, self]() -> ApplyStep {
    const std::uint64_t revision = handle->data_revision();
    FilterCounts counts = handle->list_filters();
    return [self, epoch, revision, counts = std::move(counts)]() mutable {
      if (!self) return;
      self->counts_reading_ = false;
      self->apply_counts(epoch, revision, std::move(counts));
      if (std::exchange(self->counts_read_pending_, false)) self->refresh_counts();
      Q_EMIT self->changed();
    };
  });
}

void CrawlScreen::counts_moved() {
  ++counts_epoch_;
  counts_revision_ = 0;
  counts_pending = true;
  issues_pending = true;
  overview_pending = true;
  refresh_counts();
  refresh_once();
  Q_EMIT changed();
}

void CrawlScreen::apply_counts(std::uint64_t epoch, std::uint64_t revision, FilterCounts counts) {
  // Read before the counts last moved: another read is on its way.
  if (epoch != counts_epoch_) return;
  // A slow refresh's counts, read before those on show, would take the
  // figures back.
  if (!counts_pending && revision < counts_revision_) return;
  counts_revision_ = revision;
  counts_pending = false;
  filter_counts = std::move(counts);
  // Read with the counts: the errors on show are those of now too.
  told = backend->crawl_told();
  pages_table_->set_has_results(has_results());
  for (SideTableModel* table : std::initializer_list<SideTableModel*>{broken_table_, opportunities_table_,
                                                                       bot_hits_table_, imported_table_}) {
    table->crawl_has_urls = has_results();
  }
  const auto count = [this](const char* id) {
    const auto found = filter_counts.find(id);
    return found == filter_counts.end() ? std::uint64_t{0} : found->second;
  };
  if (count("internal.html") > 0) {
    start_problem.reset();
  } else if ((crawl_state == CrawlState::finished || crawl_state == CrawlState::failed) &&
             count("internal.all") > 0) {
    check_start_problem();
  }
}

void CrawlScreen::apply_refresh(std::uint64_t epoch, std::uint64_t revision, FilterCounts counts, IssueList fetched,
                                std::vector<DirectoryNode> tree, std::vector<HistogramBar> times,
                                store::BrokenLinkCounts broken, std::optional<CrawlHealth> health,
                                std::uint64_t opportunities, store::BotHitCounts totals, bool has_logs,
                                bool renders, RightSection read) {
  refreshing = false;
  apply_counts(epoch, revision, std::move(counts));
  broken_counts = broken;
  opportunities_count = opportunities;
  bot_totals = totals;
  has_log_data = has_logs;
  // What was fetched for a section no longer shown is dropped; the shown
  // section's parts that were not fetched become empty.
  const RightSection now = right_panel_section;
  if (now == RightSection::issues || now == RightSection::overview) {
    issues = std::move(fetched.issues);
    accepted_findings = std::move(fetched.accepted);
    issues_note = std::move(fetched.context);
    // A read begun before the counts moved is shown, but not as the figures.
    const bool issues_read = read == RightSection::issues || read == RightSection::overview;
    if (issues_read && epoch == counts_epoch_) issues_pending = false;
  }
  if (now == RightSection::overview) {
    overview = health;
    text_only = !renders;
    if (read == RightSection::overview && epoch == counts_epoch_) overview_pending = false;
  }
  if (now == RightSection::structure) directory_tree = std::move(tree);
  if (now == RightSection::timings) response_times = std::move(times);
  if (refresh_pending) {
    refresh_pending = false;
    refresh_once();
  }
  Q_EMIT changed();
}

void CrawlScreen::check_start_problem() {
  const std::optional<std::string> id = backend->current_crawl_id();
  if (!id || start_problem_checked_ == id) return;
  start_problem_checked_ = id;
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  const std::string crawl = *id;
  tasks_->spawn(this, [handle, crawl, self]() -> ApplyStep {
    // The start URL is the crawl's page at depth 0.
    const GridPage page = handle->query_urls(GridQuery{"internal.all", "", std::nullopt}, 0, 20);
    std::optional<core::PageRecord> start;
    for (const core::PageRecord& row : page.rows) {
      if (row.depth == 0) {
        start = handle->get_url_details(row.url);
        if (!start) start = row;
        break;
      }
    }
    std::optional<StartProblem> problem;
    if (start) problem = start_problem_of(*start);
    return [self, crawl, problem = std::move(problem)] {
      if (!self || self->backend->current_crawl_id() != crawl) return;
      self->start_problem = problem;
      if (problem && self->show_toast) {
        self->show_toast(false, ui::tr_str("crawl.start_problem.notice", {arg("reason", problem->text)}));
      }
      Q_EMIT self->changed();
    };
  });
}

void CrawlScreen::load_url_detail(const std::string& address) {
  const std::uint64_t length = ngram_size;
  detail = UrlDetailState{address, std::nullopt, {}, std::nullopt, std::nullopt};
  // The grade of the page left no longer runs for this one.
  grade.reset();
  grade_loading = false;
  ++grade_request_;
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  if (!side_view_shown()) detail_query_ = pages_table_->query();
  tasks_->spawn(this, [handle, address, length, self]() -> ApplyStep {
    std::optional<UrlDetailState> read = read_url_detail(*handle, address, length);
    if (!read) return [] {};
    return [self, loaded = std::move(*read)]() mutable {
      if (!self || !self->detail || self->detail->address != loaded.address) return;
      const core::PageRecord& page = loaded.record->record;
      self->serp_title_input = first_or_empty(page.data, &core::PageData::titles);
      self->serp_description_input = first_or_empty(page.data, &core::PageData::meta_descriptions);
      self->detail = std::move(loaded);
      if (self->detail_tab == kGradeDetailTab) self->load_content_grade();
      Q_EMIT self->changed();
    };
  });
  Q_EMIT changed();
}

void CrawlScreen::refresh_url_detail() {
  if (!detail || !detail->record || detail_refreshing_) return;
  detail_refreshing_ = true;
  const std::string address = detail->address;
  const std::uint64_t length = ngram_size;
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, address, length, self]() -> ApplyStep {
    std::optional<UrlDetailState> read = read_url_detail(*handle, address, length);
    return [self, read = std::move(read)]() mutable {
      if (!self) return;
      self->detail_refreshing_ = false;
      // Another URL since, or one still loading: its own load answers.
      if (!read || !self->detail || self->detail->address != read->address || !self->detail->record) return;
      const std::optional<core::PageData>& before = self->detail->record->record.data;
      const std::optional<core::PageData>& after = read->record->record.data;
      // A preview text the user has not edited follows the page's own.
      if (self->serp_title_input == first_or_empty(before, &core::PageData::titles)) {
        self->serp_title_input = first_or_empty(after, &core::PageData::titles);
      }
      if (self->serp_description_input == first_or_empty(before, &core::PageData::meta_descriptions)) {
        self->serp_description_input = first_or_empty(after, &core::PageData::meta_descriptions);
      }
      self->detail = std::move(*read);
      Q_EMIT self->changed();
    };
  });
}

void CrawlScreen::load_content_grade() {
  if (!detail) return;
  const std::string address = detail->address;
  const std::string keyword = ui::qtext(keyword_input).trimmed().toStdString();
  std::optional<std::string> asked;
  if (!keyword.empty()) asked = keyword;
  grade_loading = true;
  const std::uint64_t request = ++grade_request_;
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, address, asked, request, self]() -> ApplyStep {
    std::optional<analysis::ContentGrade> answer = handle->content_grade(address, asked);
    return [self, address, request, answer = std::move(answer)]() mutable {
      if (!self || self->grade_request_ != request) return;
      self->grade_loading = false;
      if (answer) self->grade = std::make_pair(address, std::move(*answer));
      else self->grade.reset();
      Q_EMIT self->changed();
    };
  });
  Q_EMIT changed();
}

void CrawlScreen::set_ngram_size(std::uint64_t size) {
  ngram_size = size;
  if (!detail) return;
  const std::string address = detail->address;
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, address, size, self]() -> ApplyStep {
    std::vector<NgramRow> rows = handle->ngrams(address, size);
    return [self, address, rows = std::move(rows)]() mutable {
      if (!self || !self->detail || self->detail->address != address) return;
      self->detail->ngrams = std::move(rows);
      Q_EMIT self->changed();
    };
  });
  Q_EMIT changed();
}

void CrawlScreen::reload_side_tables(bool keep_rows) {
  if (show_bot_hits) bot_hits_table_->reload(keep_rows);
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, self]() -> ApplyStep {
    const store::BotHitCounts totals = handle->bot_hit_counts();
    std::vector<store::BotTotal> list = handle->list_bots();
    const bool has_logs = handle->log_import_summary().has_value();
    return [self, totals, list = std::move(list), has_logs]() mutable {
      if (!self) return;
      self->bot_totals = totals;
      self->bots = std::move(list);
      self->has_log_data = has_logs;
      self->bots_loaded = true;
      Q_EMIT self->changed();
    };
  });
  Q_EMIT changed();
}

void CrawlScreen::reload_findings() {
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, self]() -> ApplyStep {
    IssueList fetched = handle->list_issues();
    return [self, fetched = std::move(fetched)]() mutable {
      if (!self) return;
      self->issues = std::move(fetched.issues);
      self->accepted_findings = std::move(fetched.accepted);
      self->issues_note = std::move(fetched.context);
      Q_EMIT self->changed();
    };
  });
}

void CrawlScreen::reload_imported() {
  BackendHandle handle = backend;
  QPointer<CrawlScreen> self(this);
  tasks_->spawn(this, [handle, self]() -> ApplyStep {
    std::vector<ImportedSourceRow> sources = handle->list_imported_sources();
    const store::ImportCounts counts = handle->imported_counts();
    return [self, sources = std::move(sources), counts]() mutable {
      if (!self) return;
      self->imported_sources = std::move(sources);
      self->imported_counts = counts;
      self->imported_table_->apply_sources(self->imported_sources);
      Q_EMIT self->changed();
    };
  });
  Q_EMIT changed();
}

// --- Following a crawl ---------------------------------------------------------------

void CrawlScreen::on_crawl_event(const CrawlEvent& event) {
  if (const auto* state = std::get_if<crawler::event::StateChanged>(&event)) {
    const CrawlState was = crawl_state;
    crawl_state = state->state;
    // The backend's mirror says whether a paused crawl is stopped; its
    // event comes when either changes.
    crawl_stopped = crawl_state == CrawlState::paused && backend->crawl_stopped();
    told = backend->crawl_told();
    if (crawl_state == CrawlState::analysing && was != CrawlState::analysing) {
      // The run's last pages were stored after the last read: the counts of
      // then are not the crawl's, and the analysis now counts its findings.
      counts_moved();
    } else if (crawl_state != CrawlState::analysing) {
      analysis_progress.reset();
      // A stopped crawl is read once more, as an ended one is.
      if (crawl_state == CrawlState::idle || crawl_state == CrawlState::finished || crawl_stopped) {
        // The final counts, read after the end; none from before shows as them.
        counts_moved();
        // Rows fetched while the crawl ran lack what its analysis wrote since.
        pages_table_->reload_every_row();
        broken_table_->reload(true);
        opportunities_table_->reload(true);
        reload_imported();
        reload_side_tables(true);
        refresh_url_detail();
      }
    }
  } else if (const auto* update = std::get_if<crawler::event::Progress>(&event)) {
    progress = update->progress;
    // The figures the told state counts move with the crawl's progress.
    told = backend->crawl_told();
  } else if (const auto* phase = std::get_if<crawler::event::AnalysisProgress>(&event)) {
    analysis_progress = std::make_pair(phase->phase, phase->percent);
  }
  Q_EMIT changed();
}

// The told state can move with no state of its own to announce it (the
// analysis marker read after the state that ended it): the figures that
// wait for it follow it here, however the reads and the end interleave.
bool CrawlScreen::follow_told() {
  const service::ToldState now = backend->crawl_told();
  if (now.analysis_done == told.analysis_done && now.outcome == told.outcome) return false;
  told = now;
  counts_moved();
  return true;
}

void CrawlScreen::poll_tick() {
  follow_told();
  const std::uint64_t revision = backend->data_revision();
  if (revision != last_data_revision || crawl_live()) {
    last_data_revision = revision;
    refresh_counts();
    refresh_once();
    pages_table_->reload(true);
    if (show_broken) broken_table_->reload(true);
    if (show_opportunities) opportunities_table_->reload(true);
    if (show_imported) imported_table_->reload(true);
    if (show_bot_hits) reload_side_tables(true);
    refresh_url_detail();
  } else if (pages_table_->answer_failed()) {
    pages_table_->reload(true);
  }
  // A selected row still on its way shows its own detail once it arrives.
  if (detail || selected_row) return;
  // Only the table on show is looked at; a first row not fetched yet waits
  // for a later poll.
  std::optional<std::string> first;
  if (show_opportunities || show_broken || show_imported || show_bot_hits) {
    first = side_row_address(0);
  } else if (const auto row = pages_table_->row(0)) {
    first = row->url;
  }
  if (!first) return;
  selected_row = 0;
  if (select_row_in_view) select_row_in_view(0);
  load_url_detail(*first);
}

void CrawlScreen::on_shown() {
  const auto loaded = backend->loaded_crawl_config();
  bool adopted = false;
  if (!loaded) {
    if (crawl_id && backend->data_revision() == 0) {
      crawl_id.reset();
      adopted = true;
    }
  } else if (!crawl_id || *crawl_id != loaded->first) {
    adopted = true;
    crawl_id = loaded->first;
    start_problem.reset();
    url_input_error.reset();
    list_mode = loaded->second.mode == core::CrawlMode::list;
    url_input = joined_start_urls(loaded->second);
    clear_selection();
    bots.clear();
    bots_loaded = false;
    reload_side_tables(false);
    reload_imported();
  }
  const bool told_moved = follow_told();
  last_data_revision = ~std::uint64_t{0};
  // The same crawl again: its rows stay on show until the first rows replace them.
  if (adopted) pages_table_->reload(false);
  else pages_table_->reload_from_top();
  // Another crawl's counts are not this one's.
  if (adopted) {
    if (!told_moved) counts_moved();
  } else if (!told_moved) {
    // Back from another screen: the counts at once, not after the Summary's slow reads.
    refresh_counts();
    refresh_once();
  }
  Q_EMIT changed();
}

void CrawlScreen::reset_for_new_crawl() {
  url_input.clear();
  url_input_error.reset();
  start_problem.reset();
  start_problem_checked_.reset();
  detail.reset();
  show_filter_bar = true;
  if (!drop_search()) pages_table_->reload(false);
  counts_moved();
  Q_EMIT changed();
}

bool CrawlScreen::drop_search() {
  // The old crawl's search would narrow the new one's rows unasked.
  search_input.clear();
  if (search_text.empty() && pages_table_->search().empty()) return false;
  search_text.clear();
  broken_table_->set_search("");
  opportunities_table_->set_search("");
  pages_table_->set_search("");
  return true;
}

}  // namespace quarnel::app::screens
