/*
 * Shows the open crawl's AI cards and its recommendation tests, and starts the backend work behind
 * both. The widgets are built once; after that render() redraws their texts, colours and visible
 * pages from state_, so handlers change state_ and then ask for a draw. Backend jobs go through
 * run_task, whose callback stores the answer in state_ and draws or starts the next load. The two
 * tables have their own models, which are refilled from state_ or from fetched pages. Selections
 * made by code block the selection signals, so that only the user's own moves start loads.
 */
#include "app/screens/ai_pages/ai_pages_screen.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <chrono>
#include <cmath>
#include <ctime>

#include "app/screens/ai_pages/ai_pages_dialogs.h"
#include "app/screens/ai_pages/card_detail_view.h"
#include "app/screens/ai_pages/cards_table_model.h"
#include "app/screens/ai_pages/recommendation_prompt.h"
#include "app/screens/ai_pages/scenarios_table_model.h"
#include "app/screens/ai_pages/tests_tab_view.h"
#include "app/screens/ai_pages/tests_view.h"
#include "app/screens/ai_pages/view_parts.h"
#include "app/screens/crawl/side/header_sections.h"
#include "app/window/theme.h"
#include "app/ui/empty_state.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/screen_header.h"
#include "app/ui/tabs/tab_strip.h"
#include "app/ui/ui_task.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::ai_pages {
namespace {

using ui::qtext;
using ui::tr_key;

QString q(const std::string& text) { return qtext(text); }

QPushButton* action_button(const char* id, const QString& label, std::string_view icon, const ui::UiPalette& palette,
                           QWidget* parent) {
  return ui::kit_button(id, label, ui::ButtonStyle::Outline, palette, parent, qtext(icon));
}

// The tooltip text has a "keys" slot, which is filled with the shortcut text for this letter.
QString with_keys(std::string_view tooltip_key, char key) {
  return tr_key(tooltip_key, {arg("keys", shortcut_text(key))});
}

// Both tables share this setup: read-only cells, one whole row selected at a time and 28 px rows.
// Models, delegates and signals are attached by the caller, which has to set the model before it
// connects to the selection model.
QTableView* new_table(const QString& id, const QString& accessible, QWidget* parent) {
  auto* view = new QTableView(parent);
  view->setObjectName(id);
  view->setAccessibleName(accessible);
  view->setSelectionBehavior(QAbstractItemView::SelectRows);
  view->setSelectionMode(QAbstractItemView::SingleSelection);
  view->setTabKeyNavigation(false);  // Tab leaves the table, the arrows move in it
  view->setEditTriggers(QAbstractItemView::NoEditTriggers);
  view->setWordWrap(false);
  view->setShowGrid(false);
  view->setTextElideMode(Qt::ElideRight);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(28);
  // The width model stretches the last column, so it keeps a width of its own once the table is narrow.
  view->horizontalHeader()->setStretchLastSection(false);
  view->horizontalHeader()->setMinimumSectionSize(static_cast<int>(screens::kMinColumnWidth) / 2);
  view->horizontalHeader()->setHighlightSections(false);
  view->horizontalHeader()->setSectionsClickable(true);
  view->setFrameShape(QFrame::NoFrame);
  return view;
}

// Every column fitted to its content, except a last column that fills the
// table: it keeps filling it.
template <class TableModel>
std::vector<float> fitted_widths(TableModel& model, const QTableView& view, const QFont& font) {
  // The definitions are taken at the table's present width, so a column that is not resizable
  // keeps the width it has now. Only resizable columns are measured by their content, and the
  // result has one width per column in model order.
  const std::vector<screens::ColumnDef> defs = model.column_definitions(font, static_cast<float>(view.viewport()->width()));
  std::vector<float> fitted;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    fitted.push_back(defs[i].resizable ? model.content_width(static_cast<int>(i), font) : defs[i].width);
  }
  return fitted;
}

// A split whose second panel, the dock, opens at a set size once the split
// has a size of its own; after that the user's sizes stand.
class DockSplitter : public QSplitter {
 public:
  DockSplitter(Qt::Orientation orientation, int dock_px, QWidget* parent)
      : QSplitter(orientation, parent), dock_px_(dock_px) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QSplitter::resizeEvent(event);
    const int length = orientation() == Qt::Horizontal ? width() : height();
    // The dock's size is applied at the first resize that leaves at least 100 px for the other
    // panel. With a 440 px dock nothing happens at 500 px, while at 1000 px the dock gets 440 and
    // the first panel the rest less the handle. sized_ then blocks this for good, so a panel the
    // user has dragged is not reset.
    if (sized_ || count() < 2 || length < dock_px_ + 100) return;
    sized_ = true;
    setSizes({length - dock_px_ - handleWidth(), dock_px_});
  }

 private:
  int dock_px_;
  bool sized_ = false;
};

// The clock's value is floored to whole milliseconds, the precision handed to utc_date_text.
std::string today_utc() {
  const auto now = std::chrono::system_clock::now();
  return utc_date_text(std::chrono::floor<std::chrono::milliseconds>(now), false);
}

}  // namespace

// The frame has to exist before the first draw, because render() uses its widgets without checking
// them. The constructor starts no backend job, so the first draw shows the state as it is before
// any data has arrived.
AiPagesScreen::AiPagesScreen(BackendHandle backend, AiPagesHooks hooks, QThreadPool* executor, QWidget* parent)
    : QWidget(parent), backend_(std::move(backend)), hooks_(std::move(hooks)), executor_(executor) {
  setObjectName("screen-ai_pages");
  build_frame();
  render();
}

AiPagesScreen::~AiPagesScreen() = default;

// Runs job on the executor and hands its result to done. The job gets its own copy of the backend
// handle and works only on what it captured, so callers copy what they need from state_
// beforehand. The callback may use the screen's members. jobs_ goes up here and comes down just
// before done runs, so a callback that starts another job moves the count from 1 to 0 and back to
// 1.
template <class T>
void AiPagesScreen::run_task(std::function<T(Backend&)> job, std::function<void(T)> done) {
  ++jobs_;
  BackendHandle backend = backend_;
  ui::run_ui_task<T>(
      executor_, [backend, job = std::move(job)] { return job(*backend); }, this,
      [this, done = std::move(done)](T value) {
        --jobs_;
        done(std::move(value));
      });
}

void AiPagesScreen::notice(ui::ToastKind kind, const std::string& text) {
  if (hooks_.notice) hooks_.notice(kind, text);
}

// Collects several requests into one draw: the first queues a zero timer and later ones return
// while it is pending. Three state changes in one handler thus cost one render(). The timer is
// bound to this screen, so it does not fire once the screen is gone.
void AiPagesScreen::request_render() {
  if (render_pending_) return;
  render_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    render_pending_ = false;
    render();
  });
}

// Texts are set again during each draw, so a change of language needs no more than a queued
// render.
void AiPagesScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) request_render();
}

// --- The frame ---------------------------------------------------------------

void AiPagesScreen::build_frame() {
  // Builds the widget tree once, from top to bottom: header, band with tabs and search, next-step
  // line, missing-HTML note, then the stacked content. Most texts stay empty here because the
  // render functions set them on each draw. The order in which pages enter the stacked widgets
  // matters, since the render functions choose pages by index.
  auto* page = new QVBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  page->setSpacing(0);
  const ui::UiPalette palette = ui_palette();
  auto* actions = new QWidget;
  auto* action_row = new QHBoxLayout(actions);
  action_row->setContentsMargins(0, 0, 0, 0);
  action_row->setSpacing(ui::rem_px(palette, 0.5));
  scenario_new_ = action_button("ai-scn-new", QString(), "icons/plus.svg", palette, actions);
  connect(scenario_new_, &QPushButton::clicked, this, [this] { open_scenario_editor(std::nullopt); });
  copy_prompt_ = action_button("ai-copy-prompt", QString(), "icons/copy.svg", palette, actions);
  connect(copy_prompt_, &QPushButton::clicked, this, [this] { copy_tests_prompt(); });
  build_ = action_button("ai-build", QString(), "icons/file-check.svg", palette, actions);
  connect(build_, &QPushButton::clicked, this, [this] { build_cards(); });
  export_ = action_button("ai-export", QString(), "icons/download.svg", palette, actions);
  connect(export_, &QPushButton::clicked, this, [this] { open_export_dialog(); });
  copy_from_ = action_button("ai-copy-from", QString(), "icons/file-input.svg", palette, actions);
  connect(copy_from_, &QPushButton::clicked, this, [this] { open_copy_dialog(); });
  busy_ = ui::loading_spinner(palette.muted_foreground, ui::rem_px(palette, 1), actions);
  cancel_ = action_button("ai-cancel", QString(), "icons/x.svg", palette, actions);
  // The flags clear only when the running job ends.
  connect(cancel_, &QPushButton::clicked, this, [this] { backend_->cancel_card_build(); });
  for (QWidget* w : {static_cast<QWidget*>(scenario_new_), static_cast<QWidget*>(copy_prompt_),
                     static_cast<QWidget*>(build_), static_cast<QWidget*>(export_), static_cast<QWidget*>(copy_from_),
                     busy_, static_cast<QWidget*>(cancel_)}) {
    action_row->addWidget(w);
  }
  header_ = ui::header_drag_cell(QString(), QString(), actions, palette, this, ui::HeaderFill::none);
  page->addWidget(header_);

  band_ = new QWidget(this);
  band_->setObjectName("ai-band");
  band_->setAttribute(Qt::WA_StyledBackground);
  auto* band = new QVBoxLayout(band_);
  band->setSpacing(0);
  auto* first = new QHBoxLayout;
  first->setSpacing(0);
  groups_strip_ = new ui::TabStrip(QStringLiteral("ai-groups"), 14, 38, band_);
  // The strips only report an index. select_tab and select_section change state_, and the strip's
  // own mark is set from state_ at the next draw.
  groups_strip_->on_select = [this](std::size_t i) { select_tab(i); };
  first->addWidget(groups_strip_, 1);
  auto* tools = new QWidget(band_);
  tools->setObjectName("ai-search-group");
  tools->setFixedHeight(38);
  auto* tools_row = new QHBoxLayout(tools);
  tools_row->setContentsMargins(8, 0, 8, 0);
  tools_row->setSpacing(8);
  auto* search_box = new QWidget(tools);
  search_box->setObjectName("ai-search-box");
  search_box->setMinimumWidth(140);
  search_box->setMaximumWidth(299);
  search_box->setFixedWidth(299);
  auto* search_row = new QHBoxLayout(search_box);
  search_row->setContentsMargins(0, 0, 0, 0);
  search_row->setSpacing(4);
  auto* search_icon = new QLabel(search_box);
  search_icon->setObjectName("ai-search-icon");
  search_row->addWidget(search_icon);
  cards_search_ = new QLineEdit(search_box);
  cards_search_->setObjectName("ai-cards-search");
  tests_search_ = new QLineEdit(search_box);
  tests_search_->setObjectName("ai-tests-search");
  search_row->addWidget(cards_search_, 1);
  search_row->addWidget(tests_search_, 1);
  tools_row->addWidget(search_box);
  auto* fit = new QToolButton(tools);
  fit->setObjectName("ai-fit-columns");
  fit->setAutoRaise(true);
  connect(fit, &QToolButton::clicked, this, [this] { fit_columns(); });
  tools_row->addWidget(fit);
  first->addWidget(tools, 0);
  band->addLayout(first);
  sections_strip_ = new ui::TabStrip(QStringLiteral("ai-tabs"), 13, 34, band_);
  sections_strip_->on_select = [this](std::size_t i) { select_section(i); };
  band->addWidget(sections_strip_);
  page->addWidget(band_);

  // A changed text reloads the list; Enter on the same text does nothing.
  auto take_search = [this] {
    const std::string typed = cards_search_->text().toStdString();
    // Both textChanged and returnPressed lead here. Comparing with the text of the last search
    // makes the second signal harmless, so one search starts one load.
    if (typed == state_.search_text) return;
    state_.search_text = typed;
    load_cards();
  };
  connect(cards_search_, &QLineEdit::textChanged, this, take_search);
  connect(cards_search_, &QLineEdit::returnPressed, this, take_search);
  // The scenario search works on the scenarios already in state_, so it rebuilds the rows directly
  // and needs no backend job.
  connect(tests_search_, &QLineEdit::textChanged, this, [this] {
    refresh_scenario_rows();
    request_render();
  });

  // The next step's line: what to do next and the button that does it.
  next_step_ = new QWidget(this);
  next_step_->setObjectName("ai-next-line");
  next_step_->setAttribute(Qt::WA_StyledBackground);
  auto* next_row = new QHBoxLayout(next_step_);
  next_row->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.375), ui::rem_px(palette, 0.75),
                               ui::rem_px(palette, 0.375));
  next_row->setSpacing(ui::rem_px(palette, 0.5));
  next_row->addWidget(icon_label("icons/arrow-right.svg", 0.875, palette.info, palette, next_step_));
  next_text_ = text_label(QString(), {0.875}, palette, next_step_);
  next_text_->setObjectName("ai-next-text");
  next_text_->setWordWrap(true);
  next_row->addWidget(next_text_, 1);
  next_button_ = action_button("ai-next-step", QString(), "icons/arrow-right.svg", palette, next_step_);
  connect(next_button_, &QPushButton::clicked, this, [this] {
    // The button runs the step stored by the last draw, so a click does what the line's text said
    // at that moment, even if the state has moved on since.
    if (next_step_value_) run_next_step(*next_step_value_);
  });
  next_row->addWidget(next_button_);
  page->addWidget(next_step_);
  html_note_ = new QWidget(this);
  html_note_->setObjectName("ai-html-note");
  html_note_->setAttribute(Qt::WA_StyledBackground);
  auto* note_row = new QHBoxLayout(html_note_);
  note_row->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, 0.5), ui::rem_px(palette, 1.25),
                               ui::rem_px(palette, 0.5));
  note_row->addWidget(icon_label("icons/triangle-alert.svg", 0.875, palette.warning, palette, html_note_));
  html_text_ = text_label(QString(), {0.875}, palette, html_note_);
  html_text_->setWordWrap(true);
  note_row->addWidget(html_text_, 1);
  page->addWidget(html_note_);

  content_ = new QStackedWidget(this);
  content_->setObjectName("ai-content");
  page->addWidget(content_, 1);

  // Cards tab: an empty state, or the table beside the card detail.
  cards_stack_ = new QStackedWidget(content_);
  cards_empty_ = new QWidget(cards_stack_);
  auto* empty_column = new QVBoxLayout(cards_empty_);
  empty_column->setContentsMargins(0, 0, 0, 0);
  empty_column->setSpacing(0);
  cards_empty_state_ = new ui::EmptyState("icons/bot.svg", palette, cards_empty_, ui::EmptyStateSize::view);
  empty_column->addWidget(cards_empty_state_, 1);
  // The error view shares page 0 with the ordinary empty state, and render_cards_content shows one
  // of them and hides the other. It has its own widget because it carries the retry button.
  cards_error_ = new QWidget(cards_empty_);
  auto* error_column = new QVBoxLayout(cards_error_);
  cards_error_state_ = new ui::EmptyState("icons/bot.svg", palette, cards_error_, ui::EmptyStateSize::view);
  error_column->addWidget(cards_error_state_, 1);
  auto* retry = action_button("ai-retry", tr_key("ai_pages.empty.retry"), "icons/refresh-cw.svg", palette, cards_error_);
  connect(retry, &QPushButton::clicked, this, [this] { load_cards(); });
  error_column->addWidget(retry, 0, Qt::AlignHCenter);
  error_column->addStretch(1);
  empty_column->addWidget(cards_error_, 1);
  cards_stack_->addWidget(cards_empty_);
  // The dock opens wide enough for a property row's key, value and status.
  cards_split_ = new DockSplitter(Qt::Horizontal, 440, cards_stack_);
  cards_split_->setObjectName("ai-detail-split");
  cards_split_->setChildrenCollapsible(false);
  cards_view_ = new_table(QStringLiteral("ai-cards-table"), tr_key("ai_pages.cards.table.accessibility"), cards_split_);
  cards_view_->setMinimumWidth(100);
  // The model asks for further rows through this callback. The request travels to the job and back
  // with its answer, so store_page knows which page the rows belong to even when several requests
  // are under way.
  cards_model_ = new CardsTableModel(
      [this](PageRequest request) {
        run_task<std::pair<PageRequest, Failable<store::CardPage>>>(
            [request](Backend& backend) { return std::pair{request, backend.list_cards(request.query)}; },
            [this](std::pair<PageRequest, Failable<store::CardPage>> answer) {
              cards_model_->store_page(answer.first, answer.second);
            });
      },
      this);
  cards_view_->setModel(cards_model_);
  cards_view_->setItemDelegate(new PlaceholderCellDelegate(cards_view_));
  cards_view_->horizontalHeader()->setSortIndicatorShown(true);
  connect(cards_view_->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // activate_header decides what a click on this column means. Without a sort there is nothing
    // to fetch; otherwise key and direction go into state_, from which load_cards builds its
    // query.
    const auto sort = cards_model_->activate_header(section);
    if (!sort) {
      render();
      return;
    }
    state_.sort_key = static_cast<std::uint8_t>(sort->first);
    state_.sort_descending = sort->second;
    load_cards();
  });
  connect(cards_view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
    // size_card_columns resizes sections too, and those signals arrive here while applying_widths_
    // is set. Without this check the program's own layout would be stored as a drag by the user
    // and would start another layout.
    if (applying_widths_) return;
    cards_model_->store_drag(screens::section_widths(cards_view_->horizontalHeader()), section);
    size_card_columns();
  });
  cards_view_->viewport()->installEventFilter(this);
  // The selection model exists for this model only after setModel, so the connection has to come
  // later than that call. A replacement model would need it made again.
  connect(cards_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            const auto url = cards_model_->row_url(current.row());
            // A row whose data has not been fetched has no URL and cannot be selected as a card.
            // When select_card returns false, no detail load is started.
            if (!url || !select_card(state_, *url)) return;
            load_card_detail();
            request_render();
          });
  // Scrolling is what brings in further pages: each new position asks the model for the rows now
  // in view.
  connect(cards_view_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { load_visible_card_rows(); });
  // The dock knows nothing of the backend and reports through these callbacks. They must all be
  // set before the object is moved into the dock below.
  CardDockActions dock_actions;
  dock_actions.choose_tab = [this](std::size_t i) {
    state_.card_dock_tab = i;
    request_render();
  };
  dock_actions.decide = [this](const std::string& url, const std::string& key, bool accept) {
    decide_proposal(url, key, accept);
  };
  dock_actions.accept_all = [this] { accept_all_proposals(); };
  dock_actions.request_render = [this] { request_render(); };
  card_dock_ = new CardDock(std::move(dock_actions), dock_width_, palette, cards_split_);
  card_dock_->setMinimumWidth(120);
  card_dock_->setMaximumWidth(900);
  cards_split_->addWidget(cards_view_);
  cards_split_->addWidget(card_dock_);
  // When the window grows, the table takes the extra width and the dock keeps its own.
  cards_split_->setStretchFactor(0, 1);
  cards_split_->setStretchFactor(1, 0);
  // Second page of the cards stack: index 0 is the empty or error page and index 1 the table with
  // its dock. render_cards_content depends on this order.
  cards_stack_->addWidget(cards_split_);
  content_->addWidget(cards_stack_);

  // Tests tab: an empty state, the scenarios view, the missing list or the comparison.
  tests_stack_ = new QStackedWidget(content_);
  TestsActions tests;
  // Another run changes what the scenario rows show, so the rows are rebuilt as well as redrawn.
  // The comparison's choices further down change only state_ and need just a draw.
  tests.choose_run = [this](std::size_t i) {
    state_.selected_run = i;
    refresh_scenario_rows();
    request_render();
  };
  tests.choose_from = [this](std::size_t i) {
    state_.compare_from = i;
    request_render();
  };
  tests.choose_to = [this](std::size_t i) {
    state_.compare_to = i;
    request_render();
  };
  tests.choose_dock_tab = [this](std::size_t i) {
    state_.scenario_dock_tab = i;
    request_render();
  };
  tests.edit = [this](const std::string& id) { open_scenario_editor(id); };
  tests.activate = [this](const store::Scenario& s) { activate_scenario(s); };
  tests.remove = [this](const store::Scenario& s) { confirm_delete_scenario(s); };
  tests.request_render = [this] { request_render(); };
  // First of four pages, whose order render_tests_content relies on: 0 empty, 1 scenarios, 2
  // missing information, 3 comparison.
  tests_empty_ = new ui::EmptyState("icons/flask-conical.svg", palette, tests_stack_, ui::EmptyStateSize::view);
  tests_stack_->addWidget(tests_empty_);
  auto* scenarios_page = new QWidget(tests_stack_);
  auto* scenarios_column = new QVBoxLayout(scenarios_page);
  scenarios_column->setContentsMargins(0, 0, 0, 0);
  scenarios_column->setSpacing(0);
  run_bar_ = new RunBar(tests, palette, scenarios_page);
  scenarios_column->addWidget(run_bar_);
  // By DockSplitter's rule the 280 px dock gets its size once this split is at least 380 px high.
  auto* scenario_split = new DockSplitter(Qt::Vertical, 280, scenarios_page);
  scenario_split->setObjectName("ai-scn-split");
  scenario_split->setChildrenCollapsible(false);
  scenarios_view_ = new_table(QStringLiteral("ai-scenarios-table"), tr_key("ai_pages.tests.table.accessibility"),
                              scenario_split);
  scenarios_view_->setMinimumHeight(100);
  scenarios_model_ = new ScenariosTableModel(this);
  scenarios_view_->setModel(scenarios_model_);
  // As with the cards, this connection needs the selection model that setModel has just put in
  // place.
  connect(scenarios_view_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) { select_scenario_row(current.row()); });
  connect(scenarios_view_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    const auto& rows = scenarios_model_->rows();
    // The index is checked against the rows before use, because rows() is a plain vector and an
    // invalid index has row -1.
    if (index.row() >= 0 && static_cast<std::size_t>(index.row()) < rows.size()) {
      open_scenario_editor(rows[static_cast<std::size_t>(index.row())].scenario.id);
    }
  });
  connect(scenarios_view_->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
    if (applying_widths_) return;
    scenarios_model_->store_drag(screens::section_widths(scenarios_view_->horizontalHeader()), section);
    size_scenario_columns();
  });
  scenarios_view_->viewport()->installEventFilter(this);
  // The run bar, this dock and the comparison all get the same set of actions, which is why it is
  // passed as it stands and not moved as the card dock's is.
  scenario_dock_ = new ScenarioDock(tests, dock_width_, palette, scenario_split);
  scenario_dock_->setMinimumHeight(120);
  scenario_dock_->setMaximumHeight(900);
  scenario_split->addWidget(scenarios_view_);
  scenario_split->addWidget(scenario_dock_);
  scenario_split->setStretchFactor(0, 1);
  scenario_split->setStretchFactor(1, 0);
  scenarios_column->addWidget(scenario_split, 1);
  tests_stack_->addWidget(scenarios_page);
  missing_view_ = new MissingView(palette, tests_stack_);
  tests_stack_->addWidget(missing_view_);
  compare_view_ = new CompareView(tests, palette, tests_stack_);
  tests_stack_->addWidget(compare_view_);
  // Content page 1, after the cards at 0; render_content chooses between them by the tab.
  content_->addWidget(tests_stack_);
}

// --- Drawing -------------------------------------------------------------------

void AiPagesScreen::apply_placeholders() {
  // Texts kept inside the inputs follow a change of language at the next draw.
  const std::string locale = current_locale();
  // The placeholders are set only when the locale differs from the one they were written in, so
  // ordinary draws leave the two inputs alone.
  if (locale == placeholder_locale_) return;
  placeholder_locale_ = locale;
  cards_search_->setPlaceholderText(tr_key("crawl.search.placeholder"));
  tests_search_->setPlaceholderText(tr_key("ai_pages.tests.search.placeholder"));
}

// Brings the whole screen in line with state_, the palette and the language. It starts no backend
// job, so it may be called at any time after build_frame and as often as needed. Both models get
// the palette before the tables are styled and the parts are drawn.
void AiPagesScreen::render() {
  apply_placeholders();
  const ui::UiPalette palette = ui_palette();
  cards_model_->set_palette(palette);
  scenarios_model_->set_palette(palette);
  const QString table_style =
      QStringLiteral("QTableView { background: %1; color: %2; selection-background-color: %3; selection-color: %2; "
                     "border: none; } QTableView::item:selected { background: %3; color: %2; } QHeaderView::section { background: %1; color: %4; border: none; "
                     "border-bottom: 1px solid %5; border-right: 1px solid %5; padding: 2px 8px; }")
          .arg(ui::css(palette.background), ui::css(palette.foreground),
               ui::css(ui::placed_over(palette.background, ui::with_alpha_times(palette.primary, 0.16))),
               ui::css(palette.muted_foreground), ui::css(palette.border));
  cards_view_->setStyleSheet(table_style);
  scenarios_view_->setStyleSheet(table_style);
  render_band();
  render_header();
  render_next_step();
  render_content();
}

void AiPagesScreen::render_header() {
  const ui::UiPalette palette = ui_palette();
  // The tab decides which group of buttons is visible: new scenario and copy prompt for tests;
  // build, export and copy-from for cards.
  const bool tests = state_.tab == 1;
  scenario_new_->setVisible(tests);
  copy_prompt_->setVisible(tests);
  build_->setVisible(!tests);
  export_->setVisible(!tests);
  copy_from_->setVisible(!tests);
  scenario_new_->setText(tr_key("ai_pages.tests.new"));
  copy_prompt_->setText(tr_key("ai_pages.tests.copy_prompt"));
  copy_prompt_->setToolTip(with_keys("ai_pages.tests.copy_prompt.hint", 'P'));
  // Cards in the list turn the button from build to rebuild, in its label and its tooltip alike.
  const bool rebuild = state_.matching_total != 0;
  build_->setText(tr_key(rebuild ? "ai_pages.action.rebuild" : "ai_pages.action.build"));
  build_->setToolTip(with_keys(rebuild ? "ai_pages.action.rebuild.hint" : "ai_pages.action.build.hint", 'B'));
  build_->setEnabled(!state_.building);
  export_->setText(tr_key("ai_pages.action.export"));
  export_->setToolTip(with_keys("ai_pages.action.export.hint", 'D'));
  export_->setEnabled(state_.matching_total != 0);
  copy_from_->setText(tr_key("ai_pages.copy.action"));
  copy_from_->setToolTip(tr_key("ai_pages.copy.hint"));
  // A build and an export share one spinner, which stays until both flags are clear.
  const bool busy = state_.building || state_.exporting;
  busy_->setVisible(busy);
  cancel_->setVisible(busy);
  cancel_->setText(tr_key("app.cancel"));
  // Restyling is limited to a changed palette. The icons have to be made again as well, because
  // each is drawn in the foreground colour of the palette it was created with.
  if (header_palette_.changed(palette)) {
    header_->restyle(palette);
    for (QPushButton* button : {scenario_new_, copy_prompt_, build_, export_, copy_from_, cancel_}) {
      ui::style_kit_button(button, ui::ButtonStyle::Outline, palette);
    }
    const std::pair<QPushButton*, const char*> icons[] = {
        {scenario_new_, "icons/plus.svg"}, {copy_prompt_, "icons/copy.svg"},   {build_, "icons/file-check.svg"},
        {export_, "icons/download.svg"},   {copy_from_, "icons/file-input.svg"}, {cancel_, "icons/x.svg"}};
    for (const auto& [button, path] : icons) button->setIcon(ui::icon(path, palette.foreground));
  }
  header_->set_texts(tr_key("ai_pages.title"), tr_key(tests ? "ai_pages.tests.hint" : "ai_pages.subtitle"));
}

void AiPagesScreen::render_band() {
  const ui::UiPalette palette = ui_palette();
  const QColor band_colour = palette.dark ? QColor(43, 43, 43) : QColor(243, 239, 230);
  band_->setStyleSheet(QStringLiteral("QWidget#ai-band { background: %1; } QWidget#ai-search-group { border-bottom: 1px solid %2; }")
                           .arg(ui::css(band_colour), ui::css(palette.border)));
  band_->layout()->setContentsMargins(ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25), 0);
  // The icon and the fit button are not kept as members and are looked up by object name. These
  // names must match the ones given in build_frame, or the lookup returns null and the part is
  // silently left unstyled.
  if (auto* icon = band_->findChild<QLabel*>("ai-search-icon")) {
    icon->setPixmap(ui::icon_pixmap("icons/search.svg", 14, palette.muted_foreground));
  }
  if (auto* fit = band_->findChild<QToolButton*>("ai-fit-columns")) {
    fit->setIcon(ui::icon("icons/unfold-horizontal.svg", palette.foreground));
    fit->setToolTip(tr_key("crawl.tip.fit_columns"));
  }
  const QString input_style = QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; "
                                             "border-radius: %4px; padding: 2px 6px; }")
                                  .arg(ui::css(palette.background), ui::css(palette.foreground), ui::css(palette.border))
                                  .arg(palette.corner_radius);
  cards_search_->setStyleSheet(input_style);
  tests_search_->setStyleSheet(input_style);
  cards_search_->setVisible(state_.tab == 0);
  tests_search_->setVisible(state_.tab == 1);

  const std::vector<ui::TabItem> groups = {{translate("ai_pages.tab.cards").str(), std::nullopt, ui::icon("icons/list-checks.svg", palette.muted_foreground), std::nullopt},
                 {translate("ai_pages.tab.tests").str(), std::nullopt, ui::icon("icons/flask-conical.svg", palette.muted_foreground), std::nullopt}};
  groups_strip_->set_tabs(groups, state_.tab, palette);

  std::vector<ui::TabItem> sections;
  std::size_t section = 0;
  // A count of zero becomes no count, so the tab shows its label alone: 0 gives nothing and 3
  // gives 3.
  auto count_of = [](std::uint64_t n) { return n == 0 ? std::nullopt : std::optional<std::uint64_t>(n); };
  if (state_.tab == 0) {
    // The labels and filter_counts are read with the same index, so their orders must agree.
    // Position 5, the proposals, is also the number that run_next_step stores as the card filter.
    constexpr std::array<std::string_view, kShownFilters> kLabels = {
        "ai_pages.filter.all",       "ai_pages.filter.products",   "ai_pages.filter.missing",
        "ai_pages.filter.not_found", "ai_pages.filter.feed_ready", "ai_pages.filter.proposals"};
    for (std::size_t i = 0; i < kShownFilters; ++i) {
      sections.push_back({translate(kLabels[i]).str(), count_of(state_.filter_counts[i]), std::nullopt, std::nullopt});
    }
    section = chosen_filter_tab(state_);
  } else {
    // These three tabs stand in the order of tests_view: 0 scenarios, 1 missing information, 2
    // comparison. render_tests_content reads the same numbers.
    sections.push_back({translate("ai_pages.tests.scenarios").str(), count_of(state_.scenarios.size()), std::nullopt, std::nullopt});
    sections.push_back({translate("ai_pages.tests.missing_here").str(),
                             count_of(collect_missing_information(state_.runs).size()), std::nullopt, std::nullopt});
    sections.push_back({translate("ai_pages.tests.compare.title").str(), std::nullopt, std::nullopt, std::nullopt});
    section = state_.tests_view;
  }
  sections_strip_->set_accent(ui::orange_accent(palette.dark));
  sections_strip_->set_tabs(sections, section, palette);
}

void AiPagesScreen::render_next_step() {
  const ui::UiPalette palette = ui_palette();
  // Whether a crawl is open and the MCP server runs is asked afresh for each draw, since the
  // suggested step depends on both and neither is kept in state_.
  const bool crawl_open = backend_->current_crawl_id().has_value();
  const bool mcp_running = backend_->mcp_server_status().running;
  const NextStepLine line = next_step_line(state_, crawl_open, mcp_running);
  const QString line_style = QStringLiteral("QWidget#ai-next-line { background: %1; border-bottom: 1px solid %2; }")
                                 .arg(ui::css(ui::with_alpha_times(palette.info, 0.08)), ui::css(palette.border));
  // Setting a style sheet makes Qt restyle the widget and its children even when the text is the
  // same, so it is set only when it differs.
  if (next_step_->styleSheet() != line_style) next_step_->setStyleSheet(line_style);
  set_label_text(next_text_, q(line.text));
  // Kept for the button's click handler. A line that only informs has no step, and then the button
  // is hidden.
  next_step_value_ = line.step;
  next_button_->setVisible(line.step.has_value());
  if (line.step) {
    next_button_->setText(tr_key(line.button_key));
    // Three cases: no tooltip key clears an older tooltip, a key without shortcuts is translated
    // as it is, and otherwise the first of the keys is put into the text.
    next_button_->setToolTip(line.tooltip_key.empty() ? QString()
                             : line.keys.empty()      ? tr_key(line.tooltip_key)
                                                      : with_keys(line.tooltip_key, line.keys.front()));
    // next_icon_ remembers the path last drawn, so the icon is made again only when the step
    // brings another one. The view is copied into a string because line goes away at the end of
    // this function.
    if (next_icon_ != line.icon) {
      next_icon_ = std::string(line.icon);
      next_button_->setIcon(ui::icon(next_icon_, palette.foreground));
    }
  }

  // The note concerns cards only, so it stays hidden on the tests tab even when pages without HTML
  // were counted.
  const bool note = state_.tab == 0 && state_.without_html != 0;
  html_note_->setVisible(note);
  if (note) {
    const QString note_style = QStringLiteral("QWidget#ai-html-note { background: %1; }")
                                   .arg(ui::css(ui::with_alpha_times(palette.warning, 0.12)));
    if (html_note_->styleSheet() != note_style) html_note_->setStyleSheet(note_style);
    const TextArg args[] = {arg("n", ui::format_count(state_.without_html))};
    // The count is passed twice: as a number it selects the plural form, and as formatted text it
    // fills the "n" slot.
    set_label_text(html_text_, q(translate_plural("ai_pages.cards.without_html", state_.without_html, args).str()));
  }
}

void AiPagesScreen::render_content() {
  content_->setCurrentIndex(state_.tab == 1 ? 1 : 0);
  if (state_.tab == 1) render_tests_content();
  else render_cards_content();
}

void AiPagesScreen::render_cards_content() {
  const ui::UiPalette palette = ui_palette();
  auto empty = [&](const char* title, const QString& body) {
    cards_empty_state_->restyle(palette);
    cards_empty_state_->set_texts(tr_key(title), body);
    cards_empty_state_->show();
    cards_error_->hide();
    cards_stack_->setCurrentIndex(0);
  };
  // The order of these checks decides which message wins: no open crawl, then a failed load, then
  // a filter without matches, then no cards at all. Only when none applies does the table appear.
  if (!backend_->current_crawl_id()) {
    empty("ai_pages.empty.no_crawl.title", tr_key("ai_pages.empty.no_crawl.body"));
    return;
  }
  // An error takes over the page only when there are no cards to show. If cards from an earlier
  // load are present, the table stays.
  if (state_.matching_total == 0 && state_.card_error) {
    cards_error_state_->restyle(palette);
    cards_error_state_->set_texts(tr_key("ai_pages.empty.error.title"), q(*state_.card_error));
    cards_empty_state_->hide();
    cards_error_->show();
    cards_stack_->setCurrentIndex(0);
    return;
  }
  if (state_.matching_total == 0 && state_.card_filter != 0) {
    empty("ai_pages.empty.filtered.title", tr_key("ai_pages.empty.filtered.body"));
    return;
  }
  if (state_.matching_total == 0) {
    empty("ai_pages.empty.no_cards.title", tr_key("ai_pages.empty.no_cards.body"));
    return;
  }
  cards_stack_->setCurrentIndex(1);
  // The dock is updated only while it is visible; on the empty pages it keeps its old content
  // until cards return.
  card_dock_->update_dock(state_, today_utc(), palette);
}

void AiPagesScreen::render_tests_content() {
  const ui::UiPalette palette = ui_palette();
  // The missing list and the comparison are chosen before the crawl and scenario checks, so both
  // are shown without an open crawl and leave an empty case to their own views.
  if (state_.tests_view == 1) {
    missing_view_->update_list(state_, palette);
    tests_stack_->setCurrentIndex(2);
    return;
  }
  if (state_.tests_view >= 2) {
    compare_view_->update_view(state_, palette);
    tests_stack_->setCurrentIndex(3);
    return;
  }
  if (!backend_->current_crawl_id()) {
    tests_empty_->restyle(palette);
    tests_empty_->set_texts(tr_key("ai_pages.empty.no_crawl.title"), tr_key("ai_pages.empty.no_crawl.body"));
    tests_stack_->setCurrentIndex(0);
    return;
  }
  if (state_.scenarios.empty()) {
    tests_empty_->restyle(palette);
    tests_empty_->set_texts(tr_key("ai_pages.tests.empty.title"), tr_key("ai_pages.tests.empty.body"));
    tests_stack_->setCurrentIndex(0);
    return;
  }
  tests_stack_->setCurrentIndex(1);
  // Without any run there is nothing to pick, so the bar is hidden and not updated.
  run_bar_->setVisible(!state_.runs.empty());
  if (!state_.runs.empty()) run_bar_->update_bar(state_, palette);
  scenario_dock_->update_dock(state_, palette);
}

// --- Tables -----------------------------------------------------------------------

void AiPagesScreen::size_card_columns() {
  QHeaderView* header = cards_view_->horizontalHeader();
  // Qt sends sectionResized while the widths are being applied, and the handler ignores it as long
  // as this flag is set. The flag therefore has to enclose the whole call.
  applying_widths_ = true;
  screens::apply_column_definitions(
      header, cards_model_->column_definitions(font(), static_cast<float>(cards_view_->viewport()->width())));
  applying_widths_ = false;
  // The sort indicator shows the delegate's order; kind ascending lights the Type column.
  const auto& query = cards_model_->cache().query();
  for (int section = 0; section < cards_model_->columnCount(); ++section) {
    const auto column = cards_model_->column_at(section);
    // The first column whose sort equals the query's gets the arrow. It is read from the query the
    // model holds, so the arrow describes the rows on screen and not a load still on its way.
    if (column && card_column_info(*column).sort == query.sort) {
      header->setSortIndicator(section, query.descending ? Qt::DescendingOrder : Qt::AscendingOrder);
      return;
    }
  }
  // Section -1 removes the arrow when no column in the table stands for the current sort.
  header->setSortIndicator(-1, Qt::AscendingOrder);
}

void AiPagesScreen::size_scenario_columns() {
  applying_widths_ = true;
  screens::apply_column_definitions(
      scenarios_view_->horizontalHeader(),
      scenarios_model_->column_definitions(font(), static_cast<float>(scenarios_view_->viewport()->width())));
  applying_widths_ = false;
}

void AiPagesScreen::fit_columns() {
  if (state_.tab == 1) {
    // The fitted widths go into the model first and are then applied from its column definitions,
    // so a later resize of the table starts from them too.
    scenarios_model_->store_widths(fitted_widths(*scenarios_model_, *scenarios_view_, font()));
    size_scenario_columns();
    return;
  }
  cards_model_->store_widths(fitted_widths(*cards_model_, *cards_view_, font()));
  size_card_columns();
}

bool AiPagesScreen::eventFilter(QObject* watched, QEvent* event) {
  // The last column follows the table's width.
  if (event->type() == QEvent::Resize) {
    // The cards table gets this filter while build_frame has yet to create the scenarios table,
    // hence the null checks. The event is passed on afterwards and not swallowed, so the tables
    // still handle their own resize.
    if (cards_view_ != nullptr && watched == cards_view_->viewport()) size_card_columns();
    if (scenarios_view_ != nullptr && watched == scenarios_view_->viewport()) size_scenario_columns();
  }
  return QWidget::eventFilter(watched, event);
}

void AiPagesScreen::load_visible_card_rows() {
  // rowAt returns -1 where there is no row. At the top that becomes row 0; at the bottom it means
  // the list ends above the edge, so the last row is taken.
  const int first = std::max(0, cards_view_->rowAt(0));
  int last = cards_view_->rowAt(cards_view_->viewport()->height() - 1);
  if (last < 0) last = cards_model_->rowCount() - 1;
  // The range excludes its end, so visible rows 0 to 19 ask for 0 to 20. In an empty table last is
  // -1, which converted to unsigned and raised by one wraps to 0, giving the empty range 0 to 0.
  cards_model_->load_rows(static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last) + 1);
}

// --- Actions -------------------------------------------------------------------------

void AiPagesScreen::refresh() {
  // The cards are always reloaded, but the tests only while their tab is open; select_tab loads
  // them when the user goes there. The export options are fetched for the export dialog, which
  // reads them from state_ when it opens.
  load_cards();
  if (state_.tab == 1) load_tests();
  run_task<std::optional<core::CardsExportOptions>>(
      [](Backend& backend) { return backend.cards_export_options(); },
      [this](std::optional<core::CardsExportOptions> options) { state_.export_options = std::move(options); });
}

void AiPagesScreen::poll() {
  // While a build runs, each call reloads the list so that it can follow the progress. A load
  // still under way suppresses the next one, so frequent calls do not pile up jobs.
  if (state_.building && !state_.cards_loading) load_cards();
}

void AiPagesScreen::select_tab(std::size_t index) {
  // The namespace has to be named, since a plain select_tab would find this member instead of the
  // function that changes the state. Its result says whether the tests need loading; the draw
  // follows either way.
  if (ai_pages::select_tab(state_, index).tests) load_tests();
  request_render();
}

void AiPagesScreen::select_section(std::size_t index) {
  // Only a section that affects the card list asks for a load. Changing between the test views is
  // a matter of drawing, as their data is already in state_.
  if (ai_pages::select_section(state_, index).cards) load_cards();
  request_render();
}

void AiPagesScreen::next_section() {
  if (ai_pages::next_section(state_).cards) load_cards();
  request_render();
}

void AiPagesScreen::previous_section() {
  if (ai_pages::previous_section(state_).cards) load_cards();
  request_render();
}

void AiPagesScreen::load_cards() {
  // The generation and the query are both fixed here on the screen's side and travel with the job,
  // so the worker does not read state_ while the user changes it. The answer brings them back,
  // which lets apply_card_list match it to the load that asked.
  const std::uint64_t generation = begin_card_list_load(state_);
  const store::CardQuery query = card_list_query(state_);
  run_task<CardListAnswer>([query, generation](Backend& backend) { return load_card_list(backend, query, generation); },
                           [this](CardListAnswer answer) { apply_card_list(std::move(answer)); });
}

void AiPagesScreen::apply_card_list(CardListAnswer answer) {
  // The query is copied first because the answer is moved away in the next statement.
  const store::CardQuery query = answer.query;
  CardListApplied applied = ai_pages::apply_card_list(state_, std::move(answer));
  // An answer that was not applied must not touch the table, the selection or the detail, so
  // everything below is skipped.
  if (!applied.applied) return;
  // matching_total is read after the state function has run, so the model gets the total that
  // belongs to these rows.
  cards_model_->reset(std::move(applied.rows), query, state_.matching_total);
  size_card_columns();
  if (applied.reset_view && state_.matching_total > 0) {
    cards_view_->scrollToTop();
    // Selecting row 0 would otherwise count as a choice by the user and start a detail load. That
    // load is decided once, by load_detail further down. The blocker ends with this block.
    const QSignalBlocker quiet(cards_view_->selectionModel());
    cards_view_->selectRow(0);
  } else if (state_.selected_card) {
    // The kept selection stays marked in the new list.
    for (int row = 0; row < cards_model_->rowCount(); ++row) {
      // Both sides are optional strings, so a row without data does not match a selected URL.
      if (cards_model_->row_url(row) == state_.selected_card) {
        const QSignalBlocker quiet(cards_view_->selectionModel());
        cards_view_->selectRow(row);
        break;
      }
      // The search ends at the first row without data, so only the loaded rows at the top are
      // compared. With 100 rows loaded out of 5000 it stops at row 100 instead of walking the
      // whole list.
      if (!cards_model_->row_url(row)) break;
    }
  }
  if (applied.load_detail) load_card_detail();
  // Done after the reset and the scrolling, because the visible range depends on both.
  load_visible_card_rows();
  render();
}

void AiPagesScreen::load_card_detail() {
  // Without a URL there is nothing to ask for and no job starts.
  const auto url = begin_card_detail_load(state_);
  if (!url) return;
  run_task<Failable<core::Card>>([url = *url](Backend& backend) { return backend.get_card(url, CardView::full); },
                                 [this, requested = *url](Failable<core::Card> card) {
                                   // The URL asked for is passed along with the card, so the state
                                   // can tell whether this answer still belongs to the selected
                                   // card. The screen is drawn only when the answer was taken.
                                   if (apply_card_detail(state_, requested, std::move(card))) render();
                                 });
}

void AiPagesScreen::build_cards() {
  // The button is disabled during a build, but the next-step line and a shortcut can lead here as
  // well, so the flag itself guards against a second build.
  if (state_.building) return;
  state_.building = true;
  state_.card_error.reset();
  run_task<Failable<CardBuildSummary>>([](Backend& backend) { return backend.build_cards(); },
                                       [this](Failable<CardBuildSummary> built) {
                                         // The flag is cleared before success or failure is looked
                                         // at. Otherwise a failed build would leave the button
                                         // disabled and the spinner turning.
                                         state_.building = false;
                                         if (!built) {
                                           notice(ui::ToastKind::Error, built.error());
                                           render();
                                           return;
                                         }
                                         const TextArg args[] = {arg("n", ui::format_count(built->cards))};
                                         notice(ui::ToastKind::Success,
                                                translate_plural("ai_pages.notice.built", built->cards, args).str());
                                         state_.without_html = built->without_html;
                                         // The new list arrives with a later job, so the draw
                                         // below is what updates the busy state and the HTML note
                                         // straight away.
                                         load_cards();
                                         render();
                                       });
  // Shows the spinner and the disabled button as soon as the job is started.
  render();
}

void AiPagesScreen::accept_all_proposals() {
  if (!state_.card_detail) return;
  std::vector<std::string> keys;
  // The keys and the URL are copied as strings, because the proposals are pointers into
  // card_detail, which may be replaced while the job runs.
  for (const core::CardProperty* p : proposals(state_.card_detail)) keys.push_back(p->key);
  if (keys.empty()) return;
  const std::string url = state_.card_detail->url;
  run_task<Failable<std::uint64_t>>(
      [url, keys](Backend& backend) -> Failable<std::uint64_t> {
        for (const std::string& key : keys) {
          // The keys are decided one after another and the first failure ends the job with its
          // error. With keys a, b and c and a failure at b, a has been decided and c is not tried.
          if (auto decided = backend.decide_card_property(url, key, PropertyDecision::accept); !decided) {
            return core::fail(std::move(decided.error()));
          }
        }
        // Reached only when each key succeeded, so the number of keys is the number accepted.
        return static_cast<std::uint64_t>(keys.size());
      },
      [this](Failable<std::uint64_t> accepted) {
        if (!accepted) {
          notice(ui::ToastKind::Error, accepted.error());
          return;
        }
        const TextArg args[] = {arg("n", ui::format_count(*accepted))};
        notice(ui::ToastKind::Success, translate_plural("ai_pages.notice.accepted", *accepted, args).str());
        load_card_detail();
        load_cards();
      });
}

void AiPagesScreen::decide_proposal(const std::string& url, const std::string& key, bool accept) {
  run_task<Failable<void>>(
      [url, key, accept](Backend& backend) {
        return backend.decide_card_property(url, key, accept ? PropertyDecision::accept : PropertyDecision::reject);
      },
      [this, accept](Failable<void> decided) {
        if (!decided) {
          notice(ui::ToastKind::Error, decided.error());
          return;
        }
        notice(ui::ToastKind::Success,
               translate(accept ? "ai_pages.notice.accepted_one" : "ai_pages.notice.rejected").str());
        // Both are loaded again: the detail because the property's state has changed, and the list
        // because its filter counts depend on it.
        load_card_detail();
        load_cards();
      });
}

void AiPagesScreen::accept_first_proposal() {
  const auto shown = proposals(state_.card_detail);
  // shown holds pointers into the card detail. decide_proposal copies the URL and key into its job
  // before it returns, so the references passed here are not used after that.
  if (!shown.empty()) decide_proposal(shown.front()->url, shown.front()->key, true);
}

void AiPagesScreen::reject_first_proposal() {
  const auto shown = proposals(state_.card_detail);
  if (!shown.empty()) decide_proposal(shown.front()->url, shown.front()->key, false);
}

void AiPagesScreen::load_tests() {
  using Answer = std::pair<Failable<std::vector<store::Scenario>>, Failable<std::vector<store::TestRun>>>;
  // Both lists are fetched in one job and applied in one step, so no draw sees new scenarios
  // beside old runs. Each part carries its own failure, and apply_tests deals with them
  // separately.
  run_task<Answer>(
      [](Backend& backend) {
        auto scenarios = backend.list_scenarios();
        auto runs = backend.list_test_runs();
        return Answer{std::move(scenarios), std::move(runs)};
      },
      [this](Answer answer) {
        apply_tests(state_, std::move(answer.first), std::move(answer.second));
        // The rows are built from the scenarios and runs just stored, so this has to follow
        // apply_tests and come before the draw.
        refresh_scenario_rows();
        render();
      });
}

void AiPagesScreen::refresh_scenario_rows() {
  ScenarioRowsRefresh refreshed = ai_pages::refresh_scenario_rows(state_, tests_search_->text().toStdString());
  // The row number is read before set_rows replaces the content, since the view's current index
  // may not survive that.
  const int current = scenarios_view_->currentIndex().row();
  scenarios_model_->set_rows(std::move(refreshed.rows));
  size_scenario_columns();
  // The scenario selected in the state wins. If it is not among the rows, the old row position is
  // marked again, provided it still exists: position 4 is kept in a list of 6 and dropped in a
  // list of 3. The signals are blocked so that this does not change the selected scenario.
  if (refreshed.selected_row) {
    const QSignalBlocker quiet(scenarios_view_->selectionModel());
    scenarios_view_->selectRow(static_cast<int>(*refreshed.selected_row));
  } else if (current >= 0 && current < scenarios_model_->rowCount()) {
    const QSignalBlocker quiet(scenarios_view_->selectionModel());
    scenarios_view_->selectRow(current);
  }
}

void AiPagesScreen::select_scenario_row(int row) {
  const auto& rows = scenarios_model_->rows();
  if (row < 0 || static_cast<std::size_t>(row) >= rows.size()) return;
  const std::string& id = rows[static_cast<std::size_t>(row)].scenario.id;
  // Returning to the scenario that is already selected changes nothing, so no draw is queued.
  if (state_.selected_scenario == id) return;
  state_.selected_scenario = id;
  request_render();
}

void AiPagesScreen::open_export_dialog() {
  // The backend is asked for its default folder only while none is known; later openings use the
  // stored one.
  if (state_.export_dir.empty()) state_.export_dir = backend_->default_cards_export_dir();
  export_form_.folder = state_.export_dir;
  // This refills the text fields only. The preset and the choice about unverified values stay as
  // the user left them in export_form_.
  if (state_.export_options) fill_from_options(export_form_, *state_.export_options);
  // The dialog edits export_form_ by reference. That is why the form is a member: it has to
  // outlive this function, which returns while the dialog is still open.
  QDialog* dialog = render_export_dialog(
      export_form_, state_.export_dir,
      [this](const core::CardsExportOptions& options, const std::string& folder) { export_cards(options, folder); },
      [this](const std::string& why) { notice(ui::ToastKind::Error, why); }, ui_palette(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once and the result comes through the callbacks, so nothing after this line
  // may assume that a choice was made. With delete-on-close set, each opening builds a new dialog.
  dialog->open();
}

void AiPagesScreen::export_cards(const core::CardsExportOptions& options, const std::string& folder) {
  // The options are remembered when the export starts, so the dialog offers them again even if the
  // export fails.
  state_.export_options = options;
  state_.exporting = true;
  // Told from its start to its end, as the window's other exports are: a
  // large crawl's files take a while.
  notice(ui::ToastKind::Warning, translate("app.job.export_running").str());
  run_task<Failable<std::uint64_t>>(
      [options, folder](Backend& backend) { return backend.export_cards(options, folder); },
      [this, folder](Failable<std::uint64_t> written) {
        state_.exporting = false;
        std::string text;
        if (!written) {
          text = ui::tr_str("app.job.export_failed", {arg("err", written.error())});
        } else {
          const TextArg args[] = {arg("n", ui::format_count(*written)), arg("dir", folder)};
          text = translate_plural("ai_pages.notice.exported", *written, args).str();
        }
        // The running notice is identified by its text, so the key here must be the one used when
        // it was shown. It is removed before the result appears.
        if (hooks_.dismiss_notice) hooks_.dismiss_notice(translate("app.job.export_running").str());
        notice(written ? ui::ToastKind::Success : ui::ToastKind::Error, text);
        if (hooks_.export_finished) hooks_.export_finished(text, static_cast<bool>(written));
        render();
      });
  render();
}

void AiPagesScreen::open_copy_dialog() {
  std::vector<CopySource> sources = copy_sources(backend_->list_crawls());
  // A dialog with nothing to pick would be of no use, so the user gets a notice and the dialog
  // opens with at least one source.
  if (sources.empty()) {
    notice(ui::ToastKind::Error, translate("ai_pages.copy.none").str());
    return;
  }
  QDialog* dialog = render_copy_dialog(
      std::move(sources), [this](const std::string& reference) { copy_from_crawl(reference); }, ui_palette(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void AiPagesScreen::copy_from_crawl(const std::string& reference) {
  run_task<Failable<CardCopyCounts>>(
      [reference](Backend& backend) { return backend.copy_from_crawl(reference); },
      [this](Failable<CardCopyCounts> copied) {
        if (!copied) {
          notice(ui::ToastKind::Error, copied.error());
          return;
        }
        const TextArg args[] = {arg("properties", ui::format_count(copied->properties)),
                                arg("scenarios", ui::format_count(copied->scenarios))};
        notice(ui::ToastKind::Success, translate("ai_pages.copy.done", std::nullopt, args).str());
        // A copy can bring both card properties and scenarios, so both lists are loaded again
        // whichever tab is open.
        load_cards();
        load_tests();
      });
}

void AiPagesScreen::open_scenario_editor(const std::optional<std::string>& id) {
  // The form is filled anew at each opening, from the scenario found for id. Calls for a new
  // scenario pass no id, and a null scenario gives a blank form with an empty id. The form is a
  // member because the dialog writes to it after this function has returned.
  scenario_form_ = fill_scenario_form(find_scenario(state_, id));
  QDialog* dialog = render_scenario_editor_dialog(
      scenario_form_, [this](const store::Scenario& input) { save_scenario(input); }, ui_palette(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void AiPagesScreen::save_scenario(const store::Scenario& input) {
  // Checked before any job starts. The editor has already closed by then, so the notice is the
  // only sign that nothing was saved.
  if (incomplete(input)) {
    notice(ui::ToastKind::Error, translate("ai_pages.tests.editor.incomplete").str());
    return;
  }
  // Noted now because the callback needs it for its wording: a scenario saved without the draft
  // mark is reported as activated, any other as saved.
  const bool activating = !input.draft;
  run_task<Failable<store::Scenario>>([input](Backend& backend) { return backend.save_scenario(input); },
                                      [this, activating](Failable<store::Scenario> saved) {
                                        if (!saved) {
                                          notice(ui::ToastKind::Error, saved.error());
                                          return;
                                        }
                                        // The id comes from the backend's answer, because a new
                                        // scenario goes out with an empty one. It is set before
                                        // load_tests, so the refreshed rows mark the scenario just
                                        // saved.
                                        state_.selected_scenario = saved->id;
                                        load_tests();
                                        notice(ui::ToastKind::Success,
                                               translate(activating ? "ai_pages.tests.activated" : "ai_pages.tests.saved").str());
                                      });
}

// Activation is a normal save of the scenario that activated() returns, so an incomplete one is
// refused in the same way.
void AiPagesScreen::activate_scenario(const store::Scenario& scenario) { save_scenario(activated(scenario)); }

void AiPagesScreen::confirm_delete_scenario(const store::Scenario& scenario) {
  QDialog* dialog = render_delete_scenario_dialog(
      scenario.name, [this, id = scenario.id] { delete_scenario(id); }, ui_palette(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void AiPagesScreen::delete_scenario(const std::string& id) {
  run_task<Failable<void>>([id](Backend& backend) { return backend.delete_scenario(id); },
                           [this](Failable<void> deleted) {
                             if (!deleted) {
                               notice(ui::ToastKind::Error, deleted.error());
                               return;
                             }
                             notice(ui::ToastKind::Success, translate("ai_pages.tests.deleted").str());
                             load_tests();
                           });
}

void AiPagesScreen::run_next_step(NextStep step) {
  switch (step) {
    case NextStep::open_history:
      if (hooks_.dispatch) hooks_.dispatch(Action::GoHistory);
      break;
    case NextStep::build: build_cards(); break;
    case NextStep::review_proposals:
      // 5 is the position of the proposals among the filter labels in render_band, and dock tab 1
      // is the one to open with it. Both are set before load_cards, which builds its query from
      // the state.
      state_.card_filter = 5;
      state_.card_dock_tab = 1;
      load_cards();
      break;
    case NextStep::export_files: open_export_dialog(); break;
    case NextStep::new_scenario: open_scenario_editor(std::nullopt); break;
    case NextStep::activate:
      // The state may have no scenario left to activate, in which case the step does nothing but
      // redraw.
      if (auto draft = scenario_to_activate(state_)) activate_scenario(*draft);
      break;
    case NextStep::open_mcp_settings:
      if (hooks_.dispatch) hooks_.dispatch(Action::OpenMcp);
      break;
    case NextStep::copy_prompt: copy_tests_prompt(); break;
  }
  // One queued draw serves all the steps. Those that start a job draw again when its answer
  // arrives.
  request_render();
}

void AiPagesScreen::copy_tests_prompt() {
  const auto crawl = backend_->current_crawl_id();
  // The prompt names the crawl it is about, so without an open crawl nothing is put on the
  // clipboard.
  if (!crawl) {
    notice(ui::ToastKind::Error, translate("ai_pages.empty.no_crawl.title").str());
    return;
  }
  // The label is made from the present time, so the prompt text differs between copies made at
  // different times.
  const std::string label = run_label(std::time(nullptr));
  QApplication::clipboard()->setText(q(recommendation_prompt(*crawl, label)));
  notice(ui::ToastKind::Success, translate("ai_pages.tests.prompt_copied").str());
}

// Drives the screen by text commands such as "select:0" or "tests", which the golden picture
// scripts use. A name that matches no branch only redraws. Loads started here finish later, so a
// script has to wait before it selects a row from them.
void AiPagesScreen::apply_staging_command(std::string_view text) {
  const StagingCommand command = parse_staging_command(text);
  if (command.name == "dock") {
    if (state_.tab == 1) state_.scenario_dock_tab = command.number;
    else state_.card_dock_tab = command.number;
  } else if (command.name == "find") {
    tests_search_->setText(q(command.argument));
    // setText emits textChanged only when the text differs, so this call also covers a search for
    // the text already in the field.
    refresh_scenario_rows();
  } else if (command.name == "cards") {
    state_.tab = 0;
    // A number beyond the last filter is held at 5, so "cards:9" shows the proposals. The limit is
    // applied before the cast, because a large number would otherwise be cut to its low eight
    // bits.
    state_.card_filter = static_cast<std::uint8_t>(std::min<std::uint64_t>(command.number, 5));
    load_cards();
  } else if (command.name == "tests") {
    state_.tab = 1;
    // Held at 2, the comparison, which is the last of the three test views.
    state_.tests_view = static_cast<std::uint8_t>(std::min<std::uint64_t>(command.number, 2));
    load_tests();
  } else if (command.name == "select") {
    if (state_.tab == 1) {
      // A row number past the end is ignored, and the earlier selection stays.
      if (command.number < scenarios_model_->rows().size()) {
        state_.selected_scenario = scenarios_model_->rows()[command.number].scenario.id;
        const QSignalBlocker quiet(scenarios_view_->selectionModel());
        scenarios_view_->selectRow(static_cast<int>(command.number));
      }
    } else if (command.number < static_cast<std::uint64_t>(cards_model_->rowCount())) {
      // A row inside the list may still lack data, and without a URL there is no card to select.
      if (const auto url = cards_model_->row_url(static_cast<int>(command.number))) {
        state_.selected_card = *url;
        // The old detail is dropped at once, so the dock does not show the previous card while the
        // new one loads. The load is started here directly, and the blocked signals keep selectRow
        // from starting a second one.
        state_.card_detail.reset();
        load_card_detail();
        const QSignalBlocker quiet(cards_view_->selectionModel());
        cards_view_->selectRow(static_cast<int>(command.number));
      }
    }
  }
  render();
}

}  // namespace quarnel::app::ai_pages
