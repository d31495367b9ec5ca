/*
 * Builds the widgets of the crawl screen and keeps them in step with the state held by
 * CrawlScreen. The constructor creates the tree, wires the signals and callbacks, and renders
 * once. After that, a user's choice goes to the screen or out through the hooks, the screen or its
 * table model signals a change, and schedule_render folds a burst of such signals into a single
 * render. That pass reads the screen state afresh and updates the tabs, filter bar, table area and
 * panels. The detail and right panels are made only when first needed, and the right panel's
 * opening state is decided at the first show.
 */
#include "app/screens/crawl/crawl_screen_view.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QSplitterHandle>
#include <QPushButton>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/i18n/translate.h"
#include "app/screens/crawl/crawl_toolbar.h"
#include "app/screens/crawl/detail/detail_panel.h"
#include "app/screens/crawl/filter_bar.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/grid_empty_pages.h"
#include "app/screens/crawl/right/right_panel.h"
#include "app/screens/crawl/side/side_tables_area.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/screens/crawl/tone.h"
#include "app/window/theme.h"
#include "app/ui/icons.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// The count a tab's badge shows; none for tabs without a badge.
std::optional<std::uint64_t> tab_badge(const CrawlScreen& s, TabKind tab) {
  std::uint64_t count = 0;
  bool badge = false;
  // These tabs take their number from counters of their own on the screen; the rest go through
  // shown_count with the tab's "all" filter, which may have no answer yet.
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
    // A count not known yet shows no badge rather than a 0.
    const std::optional<std::uint64_t> shown = s.shown_count(tab_all_filter(tab));
    if (!shown) return std::nullopt;
    count = *shown;
    badge = tab_has_badge(tab);
  }
  // A known zero is dropped as well, so a tab with 0 rows and one whose count is still unknown
  // look the same: a count of 12 gives a badge of 12, a count of 0 gives none.
  if (!badge || count == 0) return std::nullopt;
  return count;
}

// A tab without a case here falls to the default and is labelled by its group header, so a new tab
// that needs its own wording must be given a case.
std::string tab_label(TabKind tab) {
  switch (tab) {
    case kImportedTab: return ui::tr_str("crawl.imported.tab");
    case kBrokenTab: return ui::tr_str("crawl.broken.tab");
    case kOpportunitiesTab: return ui::tr_str("crawl.opps.tab");
    default: return english_text_transform(tab_group_header(tab));
  }
}

// The divider beside the right panel: a double click with the left button
// gives the panel back its natural width.
class ResettingHandle : public QSplitterHandle {
 public:
  ResettingHandle(Qt::Orientation orientation, QSplitter* parent, std::function<void()> reset)
      : QSplitterHandle(orientation, parent), reset_(std::move(reset)) {}

 protected:
  // The reset runs before the base class sees the event. Other buttons, or an empty callback, get
  // just the splitter's usual handling.
  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton && reset_) reset_();
    QSplitterHandle::mouseDoubleClickEvent(event);
  }

 private:
  std::function<void()> reset_;
};

// Exists to supply the handle above. QSplitter calls createHandle when a widget is inserted, not
// while it is being constructed, so the override is in place and reset_ is already set when the
// handle copies it.
class RightSplitter : public QSplitter {
 public:
  RightSplitter(std::function<void()> reset, QWidget* parent) : QSplitter(Qt::Horizontal, parent), reset_(std::move(reset)) {}

 protected:
  QSplitterHandle* createHandle() override { return new ResettingHandle(orientation(), this, reset_); }

 private:
  std::function<void()> reset_;
};

// The selectors rely on object names and on the "kind" and "invalid" properties set on the
// widgets, so renaming one there silently drops its styling here. Rules with an id outrank the
// plain QPushButton rules further down, which is why those can follow without restyling #start and
// #stop. The toggle's focus rule spells out a whole border because its base rule has none to
// recolour.
QString view_style_sheet(const ui::UiPalette& palette) {
  // Each arg call fills the lowest placeholder numbers still left: the first call takes %1 to %9,
  // the second %10 and %11, the third %12 and %13. A new colour therefore has to be added at the
  // end with the next number, or the later ones shift.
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

// The bar needs both the user's switch and something to filter. Imported rows or bot hits count
// only while their own table is on show: with no crawl results and 50 imported rows, the bar
// appears on the imported table and is hidden elsewhere.
bool filter_bar_visible(const CrawlScreen& s) {
  if (!s.show_filter_bar) return false;
  if (s.has_results()) return true;
  if (s.show_imported && s.imported_counts.rows != 0) return true;
  return s.show_bot_hits && s.bot_totals.all != 0;
}

CrawlScreenView::CrawlScreenView(CrawlScreen* screen, CrawlViewHooks hooks, QWidget* parent)
    : QWidget(parent), screen_(screen), hooks_(std::move(hooks)) {
  // The name matches the QWidget#screen-crawl rule, and a QWidget subclass paints a style sheet
  // background only with WA_StyledBackground set.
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

  // The action lambdas read hooks_ through this when they are called, and test the hook first, so
  // a view made without a dispatch hook simply ignores the action.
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
  // Starts hidden; render_start_problem shows it when the screen holds a problem.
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
  // Installs itself as the bar's layout. Its side margins are set in render_tab_block, since they
  // depend on the palette.
  new QVBoxLayout(groups_bar_);
  group_strip_ = new ui::TabStrip(QStringLiteral("tab-groups"), 14, 38, groups_bar_);
  group_strip_->on_select = [this](std::size_t index) {
    // Choosing a group opens its first tab, so every group must hold at least one. The strip is
    // not switched here: the new selection comes back through the next render.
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

  filter_bar_ = new FilterBar(screen_, [this](Action a) { if (hooks_.dispatch) hooks_.dispatch(a); }, this);
  // side_area_ and grid_ do not exist yet at this point. The lambda looks them up when it is
  // called, so it must not run before the constructor has made them.
  filter_bar_->on_fit = [this] {
    if (SideTableView* shown = side_area_->shown()) shown->fit_columns();
    else grid_->fit_columns();
  };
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
  empty_pages_ = new GridEmptyPages([this](Action a) { if (hooks_.dispatch) hooks_.dispatch(a); }, table_stack_);
  table_stack_->addWidget(empty_pages_);
  side_host_ = new QWidget(table_stack_);
  side_host_->setObjectName(QStringLiteral("side-table"));
  new QVBoxLayout(side_host_);
  side_host_->layout()->setContentsMargins(0, 0, 0, 0);
  side_area_ = new SideTablesArea(screen_, [this](Action a) { if (hooks_.dispatch) hooks_.dispatch(a); }, side_host_);
  side_host_->layout()->addWidget(side_area_);
  table_stack_->addWidget(side_host_);
  // The order of insertion matters: the stretch factors below address the table as 0 and the
  // detail panel as 1, and reset_right_width relies on the same kind of order in the horizontal
  // splitter.
  vsplit_->addWidget(table_stack_);
  detail_host_ = new QWidget(vsplit_);
  new QVBoxLayout(detail_host_);
  detail_host_->layout()->setContentsMargins(0, 0, 0, 0);
  detail_host_->setMinimumHeight(120);
  detail_host_->setMaximumHeight(900);
  vsplit_->addWidget(detail_host_);
  vsplit_->setSizes({400, 280});
  // Extra height goes to the table, while the detail panel keeps its own: if the window grows by
  // 100 pixels, the table gains them, as far as the size limits allow.
  vsplit_->setStretchFactor(0, 1);
  vsplit_->setStretchFactor(1, 0);
  hsplit_->addWidget(vsplit_);
  right_host_ = new QWidget(hsplit_);
  new QVBoxLayout(right_host_);
  right_host_->layout()->setContentsMargins(0, 0, 0, 0);
  // These limits also bind the natural width requested in code, since the splitter keeps each
  // child within its minimum and maximum.
  right_host_->setMinimumWidth(340);
  right_host_->setMaximumWidth(680);
  hsplit_->addWidget(right_host_);
  hsplit_->setStretchFactor(0, 1);
  hsplit_->setStretchFactor(1, 0);
  column->addWidget(hsplit_, 1);

  // Data changes go through schedule_render because they can come in bursts; a theme change,
  // connected below, renders at once.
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
  // The screen knows nothing of the widgets, so the view lends it these functions. The row goes to
  // the side table if one is shown, otherwise to the main grid, the same choice that on_fit makes.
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
  // Must stay last: render touches every widget made above, and the signals are connected by now,
  // so a change raised during this pass is not lost.
  render();
}

QLineEdit* CrawlScreenView::url_field() const { return toolbar_->url_field(); }
QLineEdit* CrawlScreenView::search_field() const { return filter_bar_->search(); }

// The screen is told first, so that any text it holds is renewed before render reads it.
void CrawlScreenView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    screen_->language_changed();
    render();
  }
}

// Runs its own part on the first show only. Whatever show_right_panel held before is overwritten
// then; afterwards the user's choice stands, even when the window is hidden and shown again. A
// window 1240 pixels wide opens with the panel, one of 1239 without.
void CrawlScreenView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (shown_once_) return;
  shown_once_ = true;
  // The window has its real size only once it shows; the right panel's
  // first choice is made against that width.
  screen_->show_right_panel = static_cast<float>(window()->width()) >= 1240.0f;
  render();
}

// Keeps the total and moves only the border: sizes of 1000 and 400 with a natural width of 360
// become 1040 and 360. The natural width depends on whether there is log data and on the font, so
// it is worked out again at each reset.
void CrawlScreenView::reset_right_width() {
  const QList<int> sizes = hsplit_->sizes();
  if (sizes.size() != 2) return;
  const int natural = static_cast<int>(right_panel_natural_width(screen_->has_log_data, font()));
  hsplit_->setSizes({sizes[0] + sizes[1] - natural, natural});
}

// The zero timer fires once control is back in the event loop, so ten changes signalled in a row
// cost one render. The view is the timer's context object, so a view destroyed in the meantime is
// not called.
void CrawlScreenView::schedule_render() {
  if (render_queued_) return;
  render_queued_ = true;
  QTimer::singleShot(0, this, [this] {
    // A direct render may have run since the timer was set. It cleared the flag, and this call
    // then has nothing left to do.
    if (render_queued_) render();
  });
}

// Compares with the locale noted by the last render, so calling it again with the language
// unchanged costs nothing.
void CrawlScreenView::render_if_stale() {
  if (current_locale() != rendered_locale_) render();
}

void CrawlScreenView::render_start_problem(const ui::UiPalette& palette) {
  const std::optional<StartProblem>& problem = screen_->start_problem;
  start_problem_->setVisible(problem.has_value());
  // With no problem the old text stays in the hidden label; it is replaced before the strip is
  // shown again.
  if (!problem) return;
  start_problem_->setStyleSheet(
      QStringLiteral("QWidget#start-problem { background: %1; border-bottom: 1px solid %2; }"
                     "QLabel#start-problem-text { color: %3; font-size: 13px; background: transparent; }")
          .arg(ui::css(ui::with_alpha_times(palette.danger, 0.12)), ui::css(palette.border), ui::css(palette.foreground)));
  // The bold tag makes the label read its text as HTML, so both parts are escaped: a "<" in the
  // problem text shows as a character. Both go into one arg call, so a "%1" or "%2" inside either
  // part is not taken for a placeholder.
  start_problem_text_->setText(
      QStringLiteral("<b>%1</b> %2")
          .arg(ui::tr_key("crawl.start_problem.title").toHtmlEscaped(), ui::qtext(problem->text).toHtmlEscaped()));
  // The button leads to a settings section that helps only when robots rules caused the problem,
  // so other problems show the text alone.
  start_problem_button_->setVisible(problem->robots);
  start_problem_button_->setText(ui::tr_key("crawl.start_problem.open_robots"));
}

// The flag is cleared first, so a change signalled during this pass queues another one instead of
// being swallowed. The table area is updated before the panels, which depend on the row count of
// the table on show. The rendered signal goes out last, when listeners can read the finished
// state.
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

// Finds the group that holds the effective tab, then fills both strips from it. If no group holds
// the tab, the first group is marked.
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
  // The index found above over tab_group_tabs is used as a position in this list, so tab_groups
  // must keep the same order.
  for (const TabGroup& g : tab_groups()) {
    ui::TabItem item;
    item.label = ui::tr_str(g.label_key);
    item.icon = ui::icon(g.icon, palette.muted_foreground);
    groups.push_back(std::move(item));
  }
  group_strip_->set_tabs(groups, group, palette);

  // Stored before the strip is filled, because the strip's on_select turns an index into a tab
  // through this list.
  shown_group_tabs_ = tab_group_tabs(group);
  // A lone tab would only repeat its group, so the second strip needs two or more. Below that it
  // is hidden and its old items are left in place.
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
  // The iterator distance is the strip index: the third tab of a group gives 2. A tab missing from
  // the list falls back to the first.
  tab_strip_->set_tabs(tabs, at == shown_group_tabs_.end() ? 0 : static_cast<std::size_t>(at - shown_group_tabs_.begin()),
                       palette);
}

void CrawlScreenView::render_filter_bar() {
  const bool visible = filter_bar_visible(*screen_);
  // Read before setVisible, which changes the answer. isHidden reports the bar's own state, not
  // that of its parents, so a bar already switched on inside a window not yet shown does not count
  // as appearing again.
  const bool appears = visible && filter_bar_->isHidden();
  filter_bar_->setVisible(visible);
  // Hidden, the bar still holds the search text the tables use.
  filter_bar_->update_from_screen(ui_palette());
  // What changed while it was hidden reached no layout: measured again.
  if (appears) filter_bar_->relayout();
}

// Picks one of three pages: the side area if any of its flags is set, the grid if there are rows
// or they are on their way, and otherwise an empty page explaining why.
void CrawlScreenView::render_table_area() {
  const bool side = screen_->show_opportunities || screen_->show_broken || screen_->show_imported || screen_->show_bot_hits;
  PagesDelegate* pages = screen_->pages_table();
  if (side) {
    side_area_->render(ui_palette());
    table_stack_->setCurrentWidget(side_host_);
    return;
  }
  // Zero rows during a load is not yet an answer. Keeping the grid up avoids a flash of the empty
  // page; if the load ends with the total still at 0, the next render shows it.
  const bool waiting = pages->total_rows() == 0 && pages->loading() && pages->has_results();
  if (pages->total_rows() > 0 || waiting) {
    table_stack_->setCurrentWidget(grid_);
    grid_->report_rows();
    return;
  }
  table_stack_->setCurrentWidget(empty_pages_);
  empty_pages_->show_page(empty_page_for(screen_->backend->current_crawl_id().has_value(), !pages->search().empty(),
                                         pages->text_only(), pages->tab()),
                          ui_palette());
}

void CrawlScreenView::render_panels() {
  const ui::UiPalette palette = ui_palette();
  // Below every table that has rows; a side table counts the rows of its own query.
  const SideTableView* side = side_area_->shown();
  const std::uint64_t rows = side != nullptr ? side->model()->row_count() : screen_->pages_table()->total_rows();
  // Zero rows hide the detail panel even when the user has it switched on. The switch itself is
  // left alone, so the panel returns as soon as there are rows.
  const bool detail_shown = screen_->show_detail_panel && rows > 0;
  detail_host_->setVisible(detail_shown);
  if (detail_shown) {
    // Made when it first shows; the window opens on the start page, which has none.
    if (detail_panel_ == nullptr) {
      detail_panel_ = new DetailPanel(screen_, detail_host_);
      detail_host_->layout()->addWidget(detail_panel_);
    }
    // Updated only while shown, so a hidden panel may hold old content; it is refreshed in the
    // same pass that shows it again.
    detail_panel_->update_from(palette);
  }
  right_host_->setVisible(screen_->show_right_panel);
  if (!screen_->show_right_panel) return;
  // While the first counts are on their way the panel waits for them rather
  // than being made with zeros only to show them a moment later.
  if (right_panel_ == nullptr) {
    // Returning here leaves the host visible but empty, with right_sized_ still false, so a later
    // render both makes the panel and sizes it.
    if (screen_->refreshing && screen_->filter_counts.empty()) return;
    right_panel_ = new RightPanel(screen_, RightPanelContext{hooks_.dispatch, hooks_.toast_success}, right_host_);
    right_host_->layout()->addWidget(right_panel_);
  }
  right_panel_->update_from(palette);
  // Sized once, as it first shows: a later refresh (a large crawl's first
  // one takes seconds) never moves the border the user sees or has dragged.
  if (!right_sized_ && hsplit_->width() > 0) {
    right_sized_ = true;
    const int natural = static_cast<int>(right_panel_natural_width(screen_->has_log_data, font()));
    // A splitter 1400 wide with a natural width of 360 gives 1040 and 360. The floor of 100 keeps
    // the left side from a zero or negative size in a narrow window: 420 wide would leave 60,
    // which is raised to 100, and the splitter then fits the two sizes to its real width.
    hsplit_->setSizes({std::max(100, hsplit_->width() - natural), natural});
  }
}

}  // namespace quarnel::app::screens
