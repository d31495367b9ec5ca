#include "app/screens/crawl/crawl_screen_view.h"

#include <QApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/i18n/translate.h"
#include "app/screens/crawl/crawl_toolbar.h"
#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/right/right_panel.h"
#include "app/screens/crawl/search_box.h"
#include "app/screens/crawl/side/bot_hits_delegate.h"
#include "app/screens/crawl/side/broken_delegate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/screens/crawl/tone.h"
#include "app/window/theme.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/shared_rows.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/ui_text.h"
#include "app/ui/vertical_scroll_area.h"

namespace quarnel::app::screens {
namespace {

// The least width of the tab filter's menu.
constexpr int kFilterMenuWidth = 260;

std::uint64_t count_of(const FilterCounts& counts, const std::string& id) {
  const auto it = counts.find(id);
  return it == counts.end() ? 0 : it->second;
}

// The count a tab's badge shows; none for tabs without a badge.
std::optional<std::uint64_t> tab_badge(const CrawlScreen& s, TabKind tab) {
  std::uint64_t count = 0;
  bool badge = false;
  if (tab == kImportedTab) {
    count = s.imported_counts.rows;
    badge = true;
  } else if (tab == kBrokenTab) {
    count = s.broken_counts.all;
    badge = true;
  } else if (tab == kOpportunitiesTab) {
    count = s.opportunities_count;
    badge = true;
  } else if (tab == kLogsTab) {
    count = s.bot_totals.all;
    badge = true;
  } else {
    count = count_of(s.filter_counts, tab_all_filter(tab));
    badge = tab_has_badge(tab);
  }
  if (!badge || count == 0) return std::nullopt;
  return count;
}

std::string tab_label(TabKind tab) {
  switch (tab) {
    case kImportedTab: return ui::tr_str("crawl.imported.tab");
    case kBrokenTab: return ui::tr_str("crawl.broken.tab");
    case kOpportunitiesTab: return ui::tr_str("crawl.opps.tab");
    default: return english_text_transform(tab_group_header(tab));
  }
}

// What a piece of the screen is built from, folded into one number: a piece
// whose number did not change since its last build is left as it is.
class Signature {
 public:
  template <class T>
  Signature& add(const T& value) {
    seed_ ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed_ << 6) + (seed_ >> 2);
    return *this;
  }
  std::size_t value() const { return seed_; }

 private:
  std::size_t seed_ = 0;
};

void add_tree(Signature& sig, const std::vector<DirectoryNode>& nodes) {
  for (const DirectoryNode& node : nodes) {
    sig.add(node.name).add(node.pages);
    add_tree(sig, node.children);
  }
}

std::size_t common_signature(const ui::UiPalette& palette) {
  Signature sig;
  sig.add(current_locale()).add(palette.dark).add(palette.background.rgba()).add(palette.foreground.rgba());
  return sig.value();
}

std::size_t right_panel_signature(const CrawlScreen& s, const ui::UiPalette& palette) {
  Signature sig;
  sig.add(common_signature(palette)).add(static_cast<int>(s.right_panel_section)).add(s.has_log_data);
  for (const auto& [id, count] : s.filter_counts) sig.add(id).add(count);
  for (const IssueRow& issue : s.issues) sig.add(issue.id).add(issue.count);
  for (const store::AcceptedFinding& accepted : s.accepted_findings) sig.add(accepted.rule).add(accepted.url.value_or(""));
  sig.add(s.show_accepted_findings).add(s.selected_finding.value_or("")).add(s.issues_note.has_value());
  if (s.overview) sig.add(s.overview->pages).add(s.overview->pages_with_errors).add(s.overview->score);
  sig.add(s.text_only).add(s.current_filter).add(s.current_tab).add(s.show_broken).add(s.show_opportunities);
  sig.add(s.show_imported).add(s.show_bot_hits).add(s.issue_kind_filter).add(s.issue_priority_filter);
  for (const std::string& open : s.expanded_tabs) sig.add(open);
  add_tree(sig, s.directory_tree);
  for (const HistogramBar& bar : s.response_times) sig.add(bar.label).add(bar.count);
  for (const store::BotTotal& bot : s.bots) sig.add(bot.bot_id).add(bot.hits);
  sig.add(s.bots_loaded).add(s.backend->current_crawl_id().value_or(std::string()));
  return sig.value();
}

std::size_t detail_signature(const CrawlScreen& s, const ui::UiPalette& palette) {
  Signature sig;
  sig.add(common_signature(palette)).add(s.detail_tab).add(s.has_log_data).add(s.detail.has_value());
  if (s.detail) {
    sig.add(s.detail->address).add(s.detail->record.has_value()).add(s.detail->ngrams.size());
    if (s.detail->record) sig.add(s.detail->record->record.fetch.status).add(s.detail->record->findings.size());
  }
  sig.add(s.grade.has_value()).add(s.grade_loading).add(s.serp_mobile).add(s.source_rendered).add(s.ngram_size);
  return sig.value();
}

// The divider beside the right panel: a double click with the left button
// gives the panel back its natural width.
class ResettingHandle : public QSplitterHandle {
 public:
  ResettingHandle(Qt::Orientation orientation, QSplitter* parent, std::function<void()> reset)
      : QSplitterHandle(orientation, parent), reset_(std::move(reset)) {}

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && reset_) reset_();
    QSplitterHandle::mouseDoubleClickEvent(event);
  }

 private:
  std::function<void()> reset_;
};

class RightSplitter : public QSplitter {
 public:
  RightSplitter(std::function<void()> reset, QWidget* parent) : QSplitter(Qt::Horizontal, parent), reset_(std::move(reset)) {}

 protected:
  QSplitterHandle* createHandle() override { return new ResettingHandle(orientation(), this, reset_); }

 private:
  std::function<void()> reset_;
};

// The search box asks for 299 px and gives way down to 140 px when the row
// is too narrow.
QString view_style_sheet(const ui::UiPalette& palette) {
  return QStringLiteral(
                    "QWidget#screen-crawl { background: %1; }"
                    "QWidget#crawl-toolbar { border-bottom: 1px solid %2; background: %1; }"
                    "QWidget#filter-bar { border-bottom: 1px solid %2; background: %1; }"
                    "QTableView#url-grid { background: %1; color: %3; border: none; selection-background-color: %12;"
                    " selection-color: %3; }"
                    "QTableView#url-grid QHeaderView::section { background: %1; color: %5; border: none;"
                    " border-right: 1px solid %2; border-bottom: 1px solid %2; padding: 0 8px; font-weight: 500; }"
                    "QSplitter::handle { background: %2; }"
                    // Focused, a ring is drawn inside the fill (FocusRing): a
                    // changed edge alone merges with the dark page.
                    "QPushButton#start { background: %6; color: %7; border: 1px solid %6; border-radius: 6px; padding: 5px 12px; }"
                    "QPushButton#start:disabled { background: %8; border-color: %8; }"
                    "QPushButton#stop { background: %9; color: white; border: 1px solid %9; border-radius: 6px; padding: 5px 12px; }"
                    "QPushButton#stop:disabled { background: %10; border-color: %10; color: %11; }"
                    "QPushButton[kind=\"toggle\"] { background: transparent; border: none; border-radius: 6px; padding: 6px; }"
                    "QPushButton[kind=\"toggle\"]:checked { background: %4; }"
                    "QLineEdit { background: %1; color: %3; border: 1px solid %2; border-radius: 6px; padding: 4px 6px; }"
                    "QLineEdit[invalid=\"true\"] { border-color: %9; }"
                    "QPushButton { background: %1; color: %3; border: 1px solid %2; border-radius: 6px; padding: 4px 10px; }"
                    "QPushButton:hover { background: %4; }"
                    "QPushButton:focus { border-color: %13; }"
                    "QPushButton[kind=\"toggle\"]:focus { border: 1px solid %13; }"
                    "QPushButton:disabled { color: %11; }"
                    "QScrollArea { background: transparent; border: none; }"
                    "QScrollArea > QWidget > QWidget { background: transparent; }")
                    .arg(ui::css(palette.background), ui::css(palette.border), ui::css(palette.foreground),
                         ui::css(palette.muted), ui::css(palette.muted_foreground), ui::css(palette.primary),
                         ui::css(palette.primary_foreground), ui::css(ui::with_alpha_times(palette.primary, 0.7)),
                         ui::css(palette.danger))
                    .arg(ui::css(palette.muted), ui::css(palette.muted_foreground))
                    .arg(ui::css(ui::selection_fill(palette)), ui::css(palette.ring));
}

}  // namespace

EmptyPage empty_page_for(bool crawl_open, bool search_active, bool text_only, TabKind tab) {
  if (!crawl_open && !search_active) return EmptyPage::start;
  if (text_only && !search_active && (tab == 15 || tab == 22 || tab == 27)) return EmptyPage::needs_rendering;
  if (search_active) return EmptyPage::no_match;
  return EmptyPage::empty;
}

bool filter_bar_visible(const CrawlScreen& s) {
  if (!s.show_filter_bar) return false;
  if (s.has_results()) return true;
  if (s.show_imported && s.imported_counts.rows != 0) return true;
  return s.show_bot_hits && s.bot_totals.all != 0;
}

CrawlScreenView::CrawlScreenView(CrawlScreen* screen, CrawlViewHooks hooks, QWidget* parent)
    : QWidget(parent), screen_(screen), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("screen-crawl"));
  setAttribute(Qt::WA_StyledBackground);
  // The sheet comes before the children, so each is polished against it
  // once as it is made, not all again when it arrives.
  {
    const ui::UiPalette palette = ui_palette();
    applied_sheet_ = view_style_sheet(palette) + tone_rules(palette);
    setStyleSheet(applied_sheet_);
  }
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  toolbar_ = new CrawlToolbar(screen_, [this](Action a) { if (hooks_.dispatch) hooks_.dispatch(a); }, this);
  column->addWidget(toolbar_);

  // Why the start URL gave no page: shown under the toolbar until the next crawl.
  start_problem_ = new QWidget(this);
  start_problem_->setObjectName(QStringLiteral("start-problem"));
  start_problem_->setAttribute(Qt::WA_StyledBackground);
  auto* problem_row = new QHBoxLayout(start_problem_);
  problem_row->setContentsMargins(12, 8, 12, 8);
  problem_row->setSpacing(8);
  start_problem_text_ = new QLabel(start_problem_);
  start_problem_text_->setObjectName(QStringLiteral("start-problem-text"));
  start_problem_text_->setWordWrap(true);
  // Wraps to the window's width instead of asking for the whole line.
  start_problem_text_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  start_problem_text_->setMinimumWidth(0);
  start_problem_text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  problem_row->addWidget(start_problem_text_, 1);
  start_problem_button_ = new QPushButton(start_problem_);
  start_problem_button_->setObjectName(QStringLiteral("start-problem-robots"));
  connect(start_problem_button_, &QPushButton::clicked, this, [this] {
    if (hooks_.dispatch) hooks_.dispatch(Action::ConfigSection3);
  });
  problem_row->addWidget(start_problem_button_, 0, Qt::AlignVCenter);
  start_problem_->setVisible(false);
  column->addWidget(start_problem_);

  tab_block_ = new QWidget(this);
  tab_block_->setObjectName(QStringLiteral("tab-block"));
  auto* block = new QVBoxLayout(tab_block_);
  block->setContentsMargins(0, 0, 0, 0);
  block->setSpacing(0);
  groups_bar_ = new QWidget(tab_block_);
  groups_bar_->setObjectName(QStringLiteral("tab-groups-bar"));
  groups_bar_->setAttribute(Qt::WA_StyledBackground);
  new QVBoxLayout(groups_bar_);
  group_strip_ = new ui::TabStrip(QStringLiteral("tab-groups"), 14, 38, groups_bar_);
  group_strip_->on_select = [this](std::size_t index) {
    if (index < kTabGroupCount) screen_->select_tab(tab_group_tabs(index).front());
  };
  groups_bar_->layout()->addWidget(group_strip_);
  block->addWidget(groups_bar_);
  tabs_bar_ = new QWidget(tab_block_);
  tabs_bar_->setObjectName(QStringLiteral("tabs-bar"));
  tabs_bar_->setAttribute(Qt::WA_StyledBackground);
  auto* tabs_column = new QVBoxLayout(tabs_bar_);
  tabs_column->setContentsMargins(0, 0, 0, 0);
  tab_strip_ = new ui::TabStrip(QStringLiteral("tabs"), 13, 34, tabs_bar_);
  // The tabs the strip shows, as the last render listed them.
  tab_strip_->on_select = [this](std::size_t index) {
    if (index < shown_group_tabs_.size()) screen_->select_tab(shown_group_tabs_[index]);
  };
  tabs_column->addWidget(tab_strip_);
  block->addWidget(tabs_bar_);
  column->addWidget(tab_block_);

  filter_bar_ = new QWidget(this);
  filter_bar_->setObjectName(QStringLiteral("filter-bar"));
  filter_bar_->setAttribute(Qt::WA_StyledBackground);
  auto* bar = new QHBoxLayout(filter_bar_);
  bar->setSpacing(12);
  filter_leading_ = new QWidget(filter_bar_);
  auto* leading = new QHBoxLayout(filter_leading_);
  leading->setContentsMargins(0, 0, 0, 0);
  leading->setSpacing(12);
  bar->addWidget(filter_leading_);
  bar->addStretch(1);
  search_ = new SearchBox(filter_bar_);
  search_->setObjectName(QStringLiteral("search"));
  search_->setMinimumWidth(140);
  search_->setMaximumWidth(299);
  search_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  connect(search_, &QLineEdit::textChanged, this, [this](const QString& text) { screen_->search_changed(text.toStdString()); });
  connect(search_, &QLineEdit::returnPressed, this, [this] { screen_->search_changed(search_->text().toStdString()); });
  bar->addWidget(search_);
  auto* export_button = new QPushButton(filter_bar_);
  export_button->setObjectName(QStringLiteral("export"));
  connect(export_button, &QPushButton::clicked, this, [this, export_button] {
    const ui::UiPalette palette = ui_palette();
    QMenu menu(this);
    QAction* current = menu.addAction(ui::icon("icons/table.svg", palette.foreground), ui::tr_key("crawl.export.current"));
    QAction* all = menu.addAction(ui::icon("icons/files.svg", palette.foreground), ui::tr_key("crawl.export.all_tabs"));
    QAction* chosen = menu.exec(export_button->mapToGlobal(QPoint(0, export_button->height())));
    if (chosen == current && hooks_.dispatch) hooks_.dispatch(Action::ExportView);
    if (chosen == all && hooks_.dispatch) hooks_.dispatch(Action::ExportAllTabs);
  });
  bar->addWidget(export_button);
  column->addWidget(filter_bar_);

  hsplit_ = new RightSplitter([this] { reset_right_width(); }, this);
  hsplit_->setObjectName(QStringLiteral("crawl-hsplit"));
  hsplit_->setChildrenCollapsible(false);
  vsplit_ = new QSplitter(Qt::Vertical, hsplit_);
  vsplit_->setObjectName(QStringLiteral("crawl-vsplit"));
  vsplit_->setChildrenCollapsible(false);
  table_stack_ = new QStackedWidget(vsplit_);
  grid_ = new UrlGridView(screen_->pages_table(), table_stack_);
  grid_->setAccessibleName(ui::tr_key("crawl.table.accessibility"));
  table_stack_->addWidget(grid_);
  empty_host_ = new QWidget(table_stack_);
  empty_host_->setObjectName(QStringLiteral("grid-empty"));
  new QVBoxLayout(empty_host_);
  empty_host_->layout()->setContentsMargins(0, 0, 0, 0);
  table_stack_->addWidget(empty_host_);
  side_host_ = new QWidget(table_stack_);
  side_host_->setObjectName(QStringLiteral("side-table"));
  new QVBoxLayout(side_host_);
  side_host_->layout()->setContentsMargins(0, 0, 0, 0);
  side_area_ = new SideTablesArea(screen_, [this](Action a) { if (hooks_.dispatch) hooks_.dispatch(a); }, side_host_);
  side_host_->layout()->addWidget(side_area_);
  table_stack_->addWidget(side_host_);
  vsplit_->addWidget(table_stack_);
  detail_host_ = new QWidget(vsplit_);
  new QVBoxLayout(detail_host_);
  detail_host_->layout()->setContentsMargins(0, 0, 0, 0);
  detail_host_->setMinimumHeight(120);
  detail_host_->setMaximumHeight(900);
  vsplit_->addWidget(detail_host_);
  vsplit_->setSizes({400, 280});
  vsplit_->setStretchFactor(0, 1);
  vsplit_->setStretchFactor(1, 0);
  hsplit_->addWidget(vsplit_);
  right_host_ = new QWidget(hsplit_);
  new QVBoxLayout(right_host_);
  right_host_->layout()->setContentsMargins(0, 0, 0, 0);
  right_host_->setMinimumWidth(340);
  right_host_->setMaximumWidth(680);
  hsplit_->addWidget(right_host_);
  hsplit_->setStretchFactor(0, 1);
  hsplit_->setStretchFactor(1, 0);
  column->addWidget(hsplit_, 1);

  connect(screen_, &CrawlScreen::changed, this, &CrawlScreenView::schedule_render);
  PagesDelegate* pages = screen_->pages_table();
  connect(pages, &QAbstractItemModel::modelReset, this, &CrawlScreenView::schedule_render);
  connect(pages, &QAbstractItemModel::rowsInserted, this, &CrawlScreenView::schedule_render);
  connect(pages, &QAbstractItemModel::rowsRemoved, this, &CrawlScreenView::schedule_render);
  // A page of rows only repaints the grid; the screen renders when the
  // total changes (a reset), which may swap the grid for its empty page.
  connect(grid_, &UrlGridView::row_selected, screen_, &CrawlScreen::row_selected);
  connect(grid_, &UrlGridView::selection_cleared, screen_, &CrawlScreen::selection_cleared);
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, &CrawlScreenView::render);
  screen_->select_row_in_view = [this](std::uint64_t row) {
    if (SideTableView* side = side_area_->shown()) side->select_row(row);
    else grid_->select_row(row);
  };
  screen_->on_start_failed = [this](const std::string& error) {
    if (hooks_.toast_error) hooks_.toast_error(error);
  };
  screen_->dispatch_action = [this](Action action) {
    if (hooks_.dispatch) hooks_.dispatch(action);
  };
  screen_->show_toast = [this](bool success, const std::string& text) {
    const auto& sink = success ? hooks_.toast_success : hooks_.toast_error;
    if (sink) sink(text);
  };
  render();
}

QLineEdit* CrawlScreenView::url_field() const { return toolbar_->url_field(); }

void CrawlScreenView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    screen_->language_changed();
    render();
  }
}

void CrawlScreenView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  // The window has its real size only once it shows; the right panel's
  // first choice is made against that width.
  screen_->show_right_panel = static_cast<float>(window()->width()) >= 1240.0f;
  render();
}

void CrawlScreenView::reset_right_width() {
  const QList<int> sizes = hsplit_->sizes();
  if (sizes.size() != 2) return;
  const int natural = static_cast<int>(right_panel_natural_width(screen_->has_log_data, font()));
  hsplit_->setSizes({sizes[0] + sizes[1] - natural, natural});
}

void CrawlScreenView::schedule_render() {
  if (render_queued_) return;
  render_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    if (render_queued_) render();
  });
}

void CrawlScreenView::render_if_stale() {
  if (current_locale() != rendered_locale_) render();
}

void CrawlScreenView::render_start_problem(const ui::UiPalette& palette) {
  const std::optional<StartProblem>& problem = screen_->start_problem;
  start_problem_->setVisible(problem.has_value());
  if (!problem) return;
  start_problem_->setStyleSheet(
      QStringLiteral("QWidget#start-problem { background: %1; border-bottom: 1px solid %2; }"
                     "QLabel#start-problem-text { color: %3; font-size: 13px; background: transparent; }")
          .arg(ui::css(ui::with_alpha_times(palette.danger, 0.12)), ui::css(palette.border), ui::css(palette.foreground)));
  start_problem_text_->setText(
      QStringLiteral("<b>%1</b> %2")
          .arg(ui::tr_key("crawl.start_problem.title").toHtmlEscaped(), ui::qtext(problem->text).toHtmlEscaped()));
  start_problem_button_->setVisible(problem->robots);
  start_problem_button_->setText(ui::tr_key("crawl.start_problem.open_robots"));
}

void CrawlScreenView::render() {
  render_queued_ = false;
  rendered_locale_ = current_locale();
  const ui::UiPalette palette = ui_palette();
  // A style sheet re-polishes every child: set only when the theme changed.
  const QString sheet = view_style_sheet(palette) + tone_rules(palette);
  if (sheet != applied_sheet_) {
    applied_sheet_ = sheet;
    setStyleSheet(sheet);
  }
  grid_->set_palette(palette);
  toolbar_->refresh(palette);
  render_start_problem(palette);
  render_tab_block();
  render_filter_bar();
  render_table_area();
  render_panels();
  Q_EMIT rendered();
}

void CrawlScreenView::render_tab_block() {
  const ui::UiPalette palette = ui_palette();
  const TabKind effective = screen_->effective_tab();
  std::size_t group = 0;
  for (std::size_t g = 0; g < kTabGroupCount; ++g) {
    const std::vector<TabKind> tabs = tab_group_tabs(g);
    if (std::find(tabs.begin(), tabs.end(), effective) != tabs.end()) {
      group = g;
      break;
    }
  }
  groups_bar_->layout()->setContentsMargins(ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25), 0);
  std::vector<ui::TabItem> groups;
  for (const TabGroup& g : tab_groups()) {
    ui::TabItem item;
    item.label = ui::tr_str(g.label_key);
    item.icon = ui::icon(g.icon, palette.muted_foreground);
    groups.push_back(std::move(item));
  }
  group_strip_->set_tabs(groups, group, palette);

  shown_group_tabs_ = tab_group_tabs(group);
  tabs_bar_->setVisible(shown_group_tabs_.size() >= 2);
  if (shown_group_tabs_.size() < 2) return;
  const auto at = std::find(shown_group_tabs_.begin(), shown_group_tabs_.end(), effective);
  std::vector<ui::TabItem> tabs;
  for (TabKind tab : shown_group_tabs_) {
    ui::TabItem item;
    item.label = tab_label(tab);
    item.icon = ui::icon(tab_icon(tab), palette.muted_foreground);
    item.count = tab_badge(*screen_, tab);
    tabs.push_back(std::move(item));
  }
  tab_strip_->set_accent(ui::orange_accent(palette.dark));
  tab_strip_->set_tabs(tabs, at == shown_group_tabs_.end() ? 0 : static_cast<std::size_t>(at - shown_group_tabs_.begin()),
                       palette);
}

void CrawlScreenView::render_filter_bar() {
  const ui::UiPalette palette = ui_palette();
  const bool visible = filter_bar_visible(*screen_);
  filter_bar_->setVisible(visible);
  auto* bar = static_cast<QHBoxLayout*>(filter_bar_->layout());
  bar->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.75),
                          ui::rem_px(palette, 0.25));
  search_->setPlaceholderText(ui::tr_key("crawl.search.placeholder"));
  if (search_->actions().isEmpty()) search_->addAction(ui::icon("icons/search.svg", palette.muted_foreground), QLineEdit::LeadingPosition);
  else search_->actions().front()->setIcon(ui::icon("icons/search.svg", palette.muted_foreground));
  const QString wanted = ui::qtext(screen_->search_input);
  if (search_->text() != wanted) {
    const QSignalBlocker block(search_);
    search_->setText(wanted);
  }
  const std::optional<std::uint64_t> matches = screen_->search_matches();
  const TextArg matched[] = {arg("n", ui::format_count(matches.value_or(0)))};
  static_cast<SearchBox*>(search_)->set_count(
      matches ? ui::qtext(translate_plural("crawl.search.matches", *matches, matched).str()) : QString(),
      palette.muted_foreground);
  auto* export_button = filter_bar_->findChild<QPushButton*>(QStringLiteral("export"));
  export_button->setIcon(ui::icon("icons/download.svg", palette.foreground));
  export_button->setText(ui::tr_key("menu.export.title"));
  export_button->setToolTip(ui::tr_key("crawl.tip.export_menu"));
  if (!visible) return;
  Signature sig;
  sig.add(common_signature(palette)).add(screen_->current_filter).add(screen_->current_tab);
  sig.add(screen_->show_broken).add(screen_->show_opportunities).add(screen_->show_imported).add(screen_->show_bot_hits);
  sig.add(screen_->broken_table()->filter).add(screen_->bot_hits_table()->filter);
  sig.add(screen_->bot_hits_table()->bot.value_or("")).add(screen_->imported_table()->source.value_or(""));
  sig.add(screen_->imported_table()->filter).add(screen_->bot_totals.all).add(screen_->bots.size());
  sig.add(screen_->rows_on_show());
  sig.add(side_filter_button_label(*screen_));
  if (sig.value() == filter_bar_signature_) return;
  filter_bar_signature_ = sig.value();
  auto* leading = static_cast<QHBoxLayout*>(filter_leading_->layout());
  while (QLayoutItem* item = leading->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const bool side = screen_->show_opportunities || screen_->show_broken || screen_->show_imported || screen_->show_bot_hits;
  const QString prefix = screen_->show_opportunities ? QStringLiteral("opps-")
                         : screen_->show_broken      ? QStringLiteral("broken-")
                         : screen_->show_imported    ? QStringLiteral("imported-")
                         : screen_->show_bot_hits    ? QStringLiteral("logs-")
                                                     : QString();
  auto* fit = new QPushButton(filter_leading_);
  fit->setObjectName(prefix + QStringLiteral("fit-columns"));
  fit->setProperty("kind", "toggle");
  fit->setIcon(ui::icon("icons/unfold-horizontal.svg", palette.foreground));
  fit->setToolTip(ui::tr_key("crawl.tip.fit_columns"));
  connect(fit, &QPushButton::clicked, this, [this] {
    if (SideTableView* shown = side_area_->shown()) shown->fit_columns();
    else grid_->fit_columns();
  });
  leading->addWidget(fit);
  fit->show();
  search_->setVisible(!(screen_->show_imported || screen_->show_bot_hits));
  export_button->setVisible(!(screen_->show_imported || screen_->show_bot_hits));
  if (side) {
    add_side_filter_buttons(*screen_, palette, leading, filter_leading_);
    return;
  }
  auto* filter = new QPushButton(filter_leading_);
  filter->setObjectName(QStringLiteral("filter"));
  filter->setIcon(ui::icon("icons/list-filter.svg", palette.foreground));
  filter->setText(ui::qtext(current_filter_label(screen_->current_filter, screen_->rows_on_show())));
  // The choices of the moment the menu opened answer its click.
  auto shown = std::make_shared<std::vector<GroupedChoice>>();
  as_dropdown(
      filter, kFilterMenuWidth,
      [this, shown] {
        *shown = url_filter_menu(screen_->current_tab, screen_->current_filter, screen_->filter_counts);
        return grouped_menu(*shown);
      },
      [this, shown](std::size_t i) {
        if (i < shown->size()) screen_->select_filter((*shown)[i].tab, (*shown)[i].key);
      });
  leading->addWidget(filter);
  filter->show();
  if (const FilterEntry* entry = find_filter_entry(screen_->current_filter); entry != nullptr && entry->is_finding) {
    auto* badge = new QWidget(filter_leading_);
    badge->setObjectName(QStringLiteral("finding-badge"));
    auto* row = new QHBoxLayout(badge);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(ui::rem_px(palette, 0.25));
    auto* dot = new QWidget(badge);
    dot->setFixedSize(8, 8);
    const QColor colour = entry->kind == 0 ? palette.danger : entry->kind == 1 ? palette.warning : palette.info;
    dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 4px;").arg(ui::css(colour)));
    row->addWidget(dot);
    const char* kinds[] = {"crawl.kind.issue", "crawl.kind.warning", "crawl.kind.opportunity"};
    const char* priorities[] = {"crawl.priority.low", "crawl.priority.medium", "crawl.priority.high"};
    row->addWidget(label_of(ui::tr_key("crawl.filter.kind_priority",
                                      {arg("kind", ui::tr_str(kinds[std::min<std::uint8_t>(entry->kind, 2)])),
                                       arg("priority", ui::tr_str(priorities[std::min<std::uint8_t>(entry->priority, 2)]))}),
                           0.75, palette.muted_foreground, palette, badge));
    leading->addWidget(badge);
    badge->show();
  }
}

QWidget* CrawlScreenView::empty_page() {
  const ui::UiPalette palette = ui_palette();
  PagesDelegate* pages = screen_->pages_table();
  auto* box = new QWidget(empty_host_);
  const EmptyPage page = empty_page_for(screen_->backend->current_crawl_id().has_value(), !pages->search().empty(),
                                        pages->text_only(), pages->tab());
  switch (page) {
    case EmptyPage::start: {
      box->setObjectName(QStringLiteral("start-page"));
      QVBoxLayout* column = empty_state(box, QStringLiteral("icons/play.svg"), ui::tr_key("crawl.start.title"), ui::tr_key("crawl.start.body"), palette);
      auto* buttons = new QHBoxLayout();
      buttons->setSpacing(ui::rem_px(palette, 0.5));
      buttons->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, 0);
      buttons->addStretch(1);
      auto* profile = ui::kit_button(QStringLiteral("start-profile"), ui::tr_key("crawl.start.profile"),
                                     ui::ButtonStyle::Outline, palette, box, QStringLiteral("icons/sliders-horizontal.svg"));
      connect(profile, &QPushButton::clicked, this, [this] { if (hooks_.dispatch) hooks_.dispatch(Action::LoadProfile); });
      buttons->addWidget(profile);
      auto* open = ui::kit_button(QStringLiteral("start-open"), ui::tr_key("crawl.start.open"), ui::ButtonStyle::Outline,
                                  palette, box, QStringLiteral("icons/folder-open.svg"));
      connect(open, &QPushButton::clicked, this, [this] { if (hooks_.dispatch) hooks_.dispatch(Action::OpenCrawl); });
      buttons->addWidget(open);
      buttons->addStretch(1);
      column->addLayout(buttons);
      column->addSpacing(ui::rem_px(palette, 0.75));
      auto* guides = label_of(ui::tr_key("crawl.start.guides"), 0.75, palette.muted_foreground, palette, box, QFont::DemiBold);
      guides->setAlignment(Qt::AlignCenter);
      column->addWidget(guides);
      struct Guide {
        const char* id;
        const char* key;
        const char* path;
      };
      const Guide list[] = {{"guide-first", "crawl.start.guide.first", "first-site-crawl"},
                            {"guide-fix", "crawl.start.guide.fix", "read-and-fix-findings"},
                            {"guide-import", "crawl.start.guide.import", "import-search-console-and-analytics-data"}};
      for (const Guide& guide : list) {
        const std::string path = std::string("/guides/") + guide.path;
        QPushButton* link = ui::text_link(QString::fromLatin1(guide.id), ui::tr_key(guide.key),
                                          [path] { QDesktopServices::openUrl(QUrl(ui::qtext(docs_url(path)))); },
                                          palette, box);
        column->addWidget(link, 0, Qt::AlignHCenter);
      }
      break;
    }
    case EmptyPage::needs_rendering: {
      box->setObjectName(QStringLiteral("needs-rendering"));
      QVBoxLayout* column = empty_state(box, QStringLiteral("icons/gauge.svg"), ui::tr_key("crawl.table.needs_rendering.title"), ui::tr_key("crawl.table.needs_rendering.body"), palette);
      auto* button = ui::kit_button(QStringLiteral("open-rendering"), ui::tr_key("crawl.open_rendering"),
                                    ui::ButtonStyle::Outline, palette, box);
      connect(button, &QPushButton::clicked, this, [this] { if (hooks_.dispatch) hooks_.dispatch(Action::ConfigSection2); });
      column->addWidget(button, 0, Qt::AlignHCenter);
      break;
    }
    case EmptyPage::no_match:
      box->setObjectName(QStringLiteral("empty-search"));
      empty_state(box, QStringLiteral("icons/inbox.svg"), ui::tr_key("crawl.table.empty_search.title"), ui::tr_key("crawl.table.empty_search.body"), palette);
      break;
    case EmptyPage::empty:
      box->setObjectName(QStringLiteral("empty-view"));
      empty_state(box, QStringLiteral("icons/inbox.svg"), ui::tr_key("crawl.table.empty.title"), ui::tr_key("crawl.table.empty.body"), palette);
      break;
  }
  return box;
}

void CrawlScreenView::render_table_area() {
  const bool side = screen_->show_opportunities || screen_->show_broken || screen_->show_imported || screen_->show_bot_hits;
  PagesDelegate* pages = screen_->pages_table();
  if (side) {
    side_area_->render(ui_palette());
    table_stack_->setCurrentWidget(side_host_);
    return;
  }
  const bool waiting = pages->total_rows() == 0 && pages->loading() && pages->has_results();
  if (pages->total_rows() > 0 || waiting) {
    table_stack_->setCurrentWidget(grid_);
    grid_->report_rows();
    return;
  }
  table_stack_->setCurrentWidget(empty_host_);
  Signature sig;
  sig.add(common_signature(ui_palette())).add(screen_->backend->current_crawl_id().has_value());
  sig.add(pages->search().empty()).add(pages->text_only()).add(pages->tab());
  if (sig.value() == empty_signature_) return;
  empty_signature_ = sig.value();
  while (QLayoutItem* item = empty_host_->layout()->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  QWidget* page = empty_page();
  empty_host_->layout()->addWidget(page);
  page->show();
  table_stack_->setCurrentWidget(empty_host_);
}

void CrawlScreenView::render_panels() {
  const ui::UiPalette palette = ui_palette();
  // Below every table that has rows; a side table counts the rows of its own query.
  const SideTableView* side = side_area_->shown();
  const std::uint64_t rows = side != nullptr ? side->model()->row_count() : screen_->pages_table()->total_rows();
  const bool detail_shown = screen_->show_detail_panel && rows > 0;
  detail_host_->setVisible(detail_shown);
  const std::size_t detail_sig = detail_shown ? detail_signature(*screen_, palette) ^ static_cast<std::size_t>(*detail_tab_strip_width_) : 0;
  if (detail_shown && detail_sig != detail_signature_) {
    detail_signature_ = detail_sig;
    while (QLayoutItem* item = detail_host_->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    QWidget* panel = render_detail_panel(*screen_, palette, detail_content_, detail_tab_strip_width_, detail_host_);
    detail_host_->layout()->addWidget(panel);
    panel->show();
  }
  if (!detail_shown) detail_signature_ = 0;
  right_host_->setVisible(screen_->show_right_panel);
  const std::size_t right_sig = right_panel_signature(*screen_, palette) ^ static_cast<std::size_t>(*right_tab_strip_width_);
  // While a crawl runs its counts change with every refresh; the panel, the
  // costliest piece to build, follows them at most once a second.
  const bool crawling = screen_->crawl_state == CrawlState::running || screen_->crawl_state == CrawlState::paused ||
                        screen_->crawl_state == CrawlState::analysing;
  // While the first counts are on their way the panel waits for them rather
  // than being built with zeros and again as soon as they arrive.
  const bool awaiting_first_counts = screen_->refreshing && screen_->filter_counts.empty() && !right_built_.isValid();
  if (screen_->show_right_panel && right_sig != right_signature_ && crawling && right_built_.isValid() &&
      right_built_.elapsed() < kRightPanelInterval) {
    if (!right_timer_queued_) {
      right_timer_queued_ = true;
      QTimer::singleShot(static_cast<int>(kRightPanelInterval - right_built_.elapsed()), this, [this] {
        right_timer_queued_ = false;
        schedule_render();
      });
    }
  } else if (screen_->show_right_panel && right_sig != right_signature_ && !awaiting_first_counts) {
    right_built_.start();
    right_signature_ = right_sig;
    // The rebuilt panel gets back the keyboard focus and the scroll position
    // of the one it replaces: a row chosen with Enter must not drop the
    // focus (the deleted row had it) nor jump the panel to its top.
    QWidget* focused = QApplication::focusWidget();
    const QString focused_id =
        focused != nullptr && right_host_->isAncestorOf(focused) ? focused->objectName() : QString();
    const auto* old_scroll = right_host_->findChild<ui::VerticalScrollArea*>();
    const int scrolled = old_scroll != nullptr ? old_scroll->verticalScrollBar()->value() : 0;
    while (QLayoutItem* item = right_host_->layout()->takeAt(0)) {
      delete item->widget();
      delete item;
    }
    RightPanelContext context{hooks_.dispatch, hooks_.toast_success, right_tab_strip_width_};
    QWidget* panel = render_right_panel(*screen_, palette, context, right_host_);
    right_host_->layout()->addWidget(panel);
    panel->show();
    QPointer<QWidget> refocus = focused_id.isEmpty() ? nullptr : panel->findChild<QWidget*>(focused_id);
    if (refocus) refocus->setFocus(Qt::OtherFocusReason);
    if (auto* scroll = panel->findChild<ui::VerticalScrollArea*>(); scroll != nullptr && (scrolled > 0 || refocus)) {
      QPointer<ui::VerticalScrollArea> area(scroll);
      // Once laid out: before, the new content has no height to scroll.
      QTimer::singleShot(0, scroll, [area, scrolled, refocus] {
        if (!area) return;
        area->verticalScrollBar()->setValue(scrolled);
        if (refocus && area->isAncestorOf(refocus)) area->ensureWidgetVisible(refocus, 0, 8);
      });
    }
    // Sized once the first refresh has told whether the Bots section shows,
    // so the strip starts without overflow.
    if (!right_sized_ && hsplit_->width() > 0 && !screen_->refreshing && !screen_->filter_counts.empty()) {
      right_sized_ = true;
      const int natural = static_cast<int>(right_panel_natural_width(screen_->has_log_data, font()));
      hsplit_->setSizes({std::max(100, hsplit_->width() - natural), natural});
    }
  }
}

}  // namespace quarnel::app::screens
