/*
 * Shows a crawl's link or directory graph with its controls, legend and node card, and keeps the
 * pan, zoom and selection. reload fetches a graph on a background executor, apply_graph builds its
 * layout and starts the worker, and a LayoutTick on the UI thread copies positions through
 * sync_layout until the run flag is clear. The input handlers change the view through the free
 * functions of the same names and finish in render, which brings the widgets up to date with the
 * state. The current run flag also identifies the current fetch, so results of a superseded reload
 * are dropped.
 */
#include "app/screens/visualise/visualise_screen.h"

#include <QEvent>
#include <algorithm>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/screens/screen_widgets.h"
#include "app/window/theme.h"
#include "app/ui/background_executor.h"
#include "app/ui/choice_button.h"
#include "app/ui/empty_state.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/screen_header.h"
#include "app/ui/shared_rows.h"
#include "app/ui/sized_label.h"
#include "app/ui/ui_task.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

constexpr const char* kLinksIcon = "icons/share-2.svg";
constexpr const char* kDirsIcon = "icons/folder-tree.svg";
constexpr const char* kZoomInIcon = "icons/zoom-in.svg";
constexpr const char* kZoomOutIcon = "icons/zoom-out.svg";
constexpr const char* kFitIcon = "icons/maximize.svg";
constexpr const char* kRelayoutIcon = "icons/refresh-cw.svg";
constexpr const char* kEmptyIcon = "icons/network.svg";

// Called from the background task in reload, so it works on its arguments alone and touches no
// member of the screen.
GraphData fetch_graph(const BackendHandle& backend, std::uint64_t cap, GraphMode mode) {
  return mode == GraphMode::Directories ? backend->directory_graph(cap) : backend->link_graph(cap);
}

// Palette entries are packed as 0xRRGGBB: 0x102030 becomes red 16, green 32, blue 48.
QColor palette_colour(std::size_t entry) {
  const std::uint32_t value = active_program_palette().colours[entry];
  return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

// Creates the swatch before the text. render_legend later finds the two labels by that order, so a
// label added in front of them would break its updates.
QWidget* legend_entry(const QString& text, const QColor& colour, const ui::UiPalette& palette,
                      QWidget* parent) {
  auto* entry = new QWidget(parent);
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(ui::rem_px(palette, 0.375));
  auto* swatch = new QLabel(entry);
  const int side = ui::rem_px(palette, 0.5);
  swatch->setFixedSize(side, side);
  // Half the side as the corner radius turns the square into a dot.
  swatch->setStyleSheet(
      QStringLiteral("background: %1; border-radius: %2px;").arg(ui::css(colour)).arg(side / 2));
  row->addWidget(swatch);
  row->addWidget(colour_label(text, 0.75, palette.muted_foreground, palette, entry));
  return entry;
}

}  // namespace

// The timer is single-shot and armed again only after a refresh has returned, so a slow refresh
// delays the next tick and never queues several.
LayoutTick::LayoutTick(RunFlag running, std::function<void()> refresh, QObject* parent)
    : QObject(parent), running_(std::move(running)), refresh_(std::move(refresh)) {
  timer_.setSingleShot(true);
  timer_.setInterval(kIntervalMs);
  connect(&timer_, &QTimer::timeout, this, &LayoutTick::tick);
  timer_.start();
}

void LayoutTick::tick() {
  // Read before the refresh: a run that ends while the refresh is at work still counts as running
  // here, so one more tick follows and picks up the last positions and the final statistics text.
  const bool was_set = running_->load();
  refresh_();
  if (was_set) {
    timer_.start();
    return;
  }
  refresh_();
  finished_ = true;
  // Deferred, because this code runs inside a signal of the object's own timer; deleting at once
  // would destroy the timer while it is still emitting.
  deleteLater();
}

// Starts with an empty graph, no positions and a cleared flag, so render has valid objects to read
// before the first fetch. Nothing is fetched here; that takes a call to reload. The canvas cell is
// shared with the stage, and the pointer handlers and the fit read the canvas bounds from it.
VisualiseScreen::VisualiseScreen(ScreenContext context, QWidget* parent)
    : QWidget(parent),
      context_(std::move(context)),
      graph_(std::make_shared<const GraphData>()),
      running_(make_run_flag(false)),
      positions_(std::make_shared<const std::vector<Vec2>>()),
      canvas_bounds_(std::make_shared<CanvasCell>()) {
  const ui::UiPalette palette = ui_palette();
  const ScreenFrame frame = screen_frame(this, QStringLiteral("screen-visualise"), palette, false);
  QVBoxLayout* column = frame.column;
  header_ = frame.header;

  controls_ = new QWidget(this);
  controls_->setObjectName(QStringLiteral("vz-controls"));
  controls_grid_ = new QGridLayout(controls_);
  const int inset = ui::rem_px(palette, 1.25);
  controls_grid_->setContentsMargins(inset, ui::rem_px(palette, 0.75), inset,
                                     ui::rem_px(palette, 0.5));
  controls_grid_->setHorizontalSpacing(ui::rem_px(palette, 0.75));
  controls_grid_->setVerticalSpacing(ui::rem_px(palette, 0.5));
  left_controls_ = new QWidget(controls_);
  controls_row_ = new QHBoxLayout(left_controls_);
  controls_row_->setContentsMargins(0, 0, 0, 0);
  controls_row_->setSpacing(ui::rem_px(palette, 0.5));
  right_controls_ = new QWidget(controls_);
  auto* right_row = new QHBoxLayout(right_controls_);
  right_row->setContentsMargins(0, 0, 0, 0);
  right_row->setSpacing(ui::rem_px(palette, 0.5));
  links_ =
      toggle_button(QStringLiteral("vz-links"), QString(), palette, left_controls_, kLinksIcon);
  dirs_ = toggle_button(QStringLiteral("vz-dirs"), QString(), palette, left_controls_, kDirsIcon);
  colour_label_ = ui::sized_label(QString(), 0.75, palette, left_controls_);
  by_status_ = toggle_button(QStringLiteral("vz-status"), QString(), palette, left_controls_);
  by_depth_ = toggle_button(QStringLiteral("vz-depth"), QString(), palette, left_controls_);
  stats_ = ui::sized_label(QString(), 0.75, palette, right_controls_);
  stats_->setObjectName(QStringLiteral("vz-stats"));
  zoom_in_ = icon_button(QStringLiteral("vz-in"), kZoomInIcon, QStringLiteral("+"), QString(),
                         palette, right_controls_);
  zoom_out_ = icon_button(QStringLiteral("vz-out"), kZoomOutIcon, QStringLiteral("−"), QString(),
                          palette, right_controls_);
  fit_ = icon_button(QStringLiteral("vz-fit"), kFitIcon, QStringLiteral("⤢"), QString(), palette,
                     right_controls_);
  relayout_ = ui::kit_button(QStringLiteral("vz-relayout"), QString(), ui::ButtonStyle::Outline,
                             palette, right_controls_, kRelayoutIcon);
  controls_row_->addWidget(links_);
  controls_row_->addWidget(dirs_);
  controls_row_->addSpacing(ui::rem_px(palette, 0.75));
  controls_row_->addWidget(colour_label_);
  controls_row_->addWidget(by_status_);
  controls_row_->addWidget(by_depth_);
  controls_row_->addSpacing(ui::rem_px(palette, 0.75));
  // The node-cap choice comes last; it is added with the controls' first texts.
  right_row->addWidget(stats_);
  right_row->addSpacing(ui::rem_px(palette, 0.5));
  right_row->addWidget(zoom_in_);
  right_row->addWidget(zoom_out_);
  right_row->addWidget(fit_);
  right_row->addWidget(relayout_);
  controls_grid_->addWidget(left_controls_, 0, 0, Qt::AlignLeft);
  controls_grid_->addWidget(right_controls_, 0, 1, Qt::AlignRight);
  // Column 1 takes the spare width, which pushes the right-hand group to the far edge while the
  // choices keep their natural size.
  controls_grid_->setColumnStretch(1, 1);
  column->addWidget(controls_);

  legend_ = new QWidget(this);
  legend_->setObjectName(QStringLiteral("vz-legend"));
  auto* legend_row = new QHBoxLayout(legend_);
  legend_row->setContentsMargins(inset, 0, inset, ui::rem_px(palette, 0.5));
  legend_row->setSpacing(ui::rem_px(palette, 1));
  column->addWidget(legend_);

  body_ = new QStackedWidget(this);
  empty_ = new ui::EmptyState(kEmptyIcon, palette, body_);
  body_->addWidget(empty_);
  stage_ = new GraphStage(canvas_bounds_, body_);
  body_->addWidget(stage_);
  column->addWidget(body_, 1);

  // A child of the stage and in no layout, so the card floats over the graph; render_info sizes
  // and places it by hand.
  info_ = new QWidget(stage_);
  info_->setObjectName(QStringLiteral("vz-info"));
  info_->setAttribute(Qt::WA_StyledBackground);
  info_->setFixedWidth(300);
  // Presses, moves and the wheel pass through the card to the stage, so nodes beneath it can still
  // be hovered and dragged.
  info_->setAttribute(Qt::WA_TransparentForMouseEvents);
  auto* info_column = new QVBoxLayout(info_);
  info_column->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.625),
                                  ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.625));
  info_column->setSpacing(2);
  for (std::size_t i = 0; i < info_lines_.size(); ++i) {
    info_lines_[i] = ui::sized_label(QString(), i == 0 ? 0.875 : 0.75, palette, info_);
    info_lines_[i]->setWordWrap(i == 0);
    info_column->addWidget(info_lines_[i]);
  }
  set_weight(info_lines_[0], QFont::DemiBold);
  info_->hide();

  // The callbacks hold a bare this pointer; the stage sits in body_, a child of this screen, and
  // so goes down with it.
  stage_->on_press = [this](Vec2 p) { on_mouse_down(p); };
  stage_->on_release = [this] { on_mouse_up(); };
  stage_->on_move = [this](Vec2 p, bool held) { on_mouse_move(p, held); };
  stage_->on_wheel = [this](float dy, bool lines, Vec2 p) { on_scroll(dy, lines, p); };
  connect(links_, &QPushButton::clicked, this, [this] { set_mode(GraphMode::Links); });
  connect(dirs_, &QPushButton::clicked, this, [this] { set_mode(GraphMode::Directories); });
  connect(by_status_, &QPushButton::clicked, this, [this] { set_colour_by(ColourBy::Status); });
  connect(by_depth_, &QPushButton::clicked, this, [this] { set_colour_by(ColourBy::Depth); });
  connect(zoom_in_, &QPushButton::clicked, this, [this] { zoom_in(); });
  connect(zoom_out_, &QPushButton::clicked, this, [this] { zoom_out(); });
  connect(fit_, &QPushButton::clicked, this, [this] { fit_to_view(); });
  connect(relayout_, &QPushButton::clicked, this, [this] { reload(); });
  // Colours are baked into style sheets and icons, so a new theme needs the controls restyled as
  // well as the canvas repainted.
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] {
    controls_stale_ = true;
    render();
  });
  render();
}

// No join is needed: the worker is detached and holds its own references to the flag and the
// layout, so a cycle in progress can finish after the screen is gone.
VisualiseScreen::~VisualiseScreen() {
  // A worker outlives nothing it was started for.
  running_->store(false);
}

// Fetches the graph again for the current mode and cap and starts a new run. The graph shown so
// far stays on screen until apply_graph replaces it.
void VisualiseScreen::reload() {
  // The old flag has to be cleared before running_ is replaced below, or the previous worker and
  // tick could no longer be stopped from here.
  running_->store(false);
  // Backend, cap and mode are copied for the task, because the members belong to the UI thread and
  // may change before the fetch runs.
  BackendHandle backend = context_.backend;
  const std::uint64_t cap = max_nodes_;
  const GraphMode mode = mode_;
  // Both are indexes into the old graph and would point at unrelated nodes in the new one.
  view_.hovered.reset();
  view_.selected.reset();
  view_.auto_fit = true;
  // Set before the fetch starts, so the statistics already show the running form while the graph
  // is on its way.
  running_ = make_run_flag(true);
  RunFlag flag = running_;
  ui::run_ui_task<GraphData>(
      ui::background_executor(), [backend, cap, mode] { return fetch_graph(backend, cap, mode); },
      this, [this, flag, mode](GraphData graph) { apply_graph(std::move(graph), flag, mode); });
  render();
}

// Installs a fetched graph and starts its layout. The mode it was fetched in decides between tree
// and force layout; without one, the screen's present mode does.
void VisualiseScreen::apply_graph(GraphData graph, RunFlag running, std::optional<GraphMode> fetched_as) {
  // A later reload replaced this fetch: its graph, perhaps of the other
  // mode, must not replace the one that reload shows.
  if (running != running_) return;
  auto shared = make_shared_layout(graph, fetched_as.value_or(mode_) == GraphMode::Directories);
  // The start positions are taken before the worker can move anything, and are replaced together
  // with the graph, so the first render draws nodes and positions of the same fetch. The graph is
  // moved from only after the layout has read it.
  positions_ = std::make_shared<const std::vector<Vec2>>(copy_positions(*shared));
  graph_ = std::make_shared<const GraphData>(std::move(graph));
  layout_ = shared;
  // Both arguments are moved away, which is why layout_ took its copy first and the tick below
  // uses running_. If no thread can be started the flag is cleared, and the tick then ends after
  // showing the start positions.
  start_layout_worker(std::move(running), std::move(shared));
  // At most one tick should serve the screen; the older one would otherwise refresh beside the new
  // one until its next timeout.
  if (tick_task_) tick_task_->deleteLater();
  tick_task_ = new LayoutTick(
      running_,
      [self = QPointer<VisualiseScreen>(this)] {
        if (!self) return;
        self->sync_layout();
        self->render();
      },
      this);
  render();
}

// Takes over the worker's latest positions, and refits the view while auto-fit is on.
void VisualiseScreen::sync_layout() {
  if (!layout_) return;
  std::vector<Vec2> copy = copy_positions(*layout_);
  // Measured before the copy is moved into positions_, which leaves it unusable.
  const Box box = bounding_box(copy);
  // A new vector is made each time and the old one is left untouched, since the stage's state may
  // still share it.
  positions_ = std::make_shared<const std::vector<Vec2>>(std::move(copy));
  // A drag or a zoom turns auto-fit off, so a running layout no longer pulls the view away from
  // where the user put it.
  if (view_.auto_fit) fit_view(view_, box, canvas_bounds_->load().size);
}

// Picking the mode already shown does nothing, which spares a fetch and keeps the running layout
// and the selection.
void VisualiseScreen::set_mode(GraphMode mode) {
  if (mode == mode_) return;
  mode_ = mode;
  controls_stale_ = true;
  reload();
}

// Changes the mode without a fetch or a render: the graph on screen stays, and titles and toggles
// follow at the next render.
void VisualiseScreen::set_mode_direct(GraphMode mode) {
  mode_ = mode;
  controls_stale_ = true;
}

// Needs no fetch and leaves the layout running; the stale mark is for the toggles and the legend,
// which follow the colouring.
void VisualiseScreen::set_colour_by(ColourBy colour) {
  colour_by_ = colour;
  controls_stale_ = true;
  render();
}

// Option 1 means 1500 nodes; an index past the last choice is ignored. Unlike set_mode, picking
// the current cap again does reload.
void VisualiseScreen::choose_max_nodes(std::size_t option) {
  if (option >= std::size(kMaxNodeChoices)) return;
  max_nodes_ = kMaxNodeChoices[option];
  controls_stale_ = true;
  reload();
}

void VisualiseScreen::zoom_in() {
  // The screens:: prefix is required: inside the class the plain name finds this member, which
  // takes no view.
  screens::zoom_in(view_);
  render();
}

void VisualiseScreen::zoom_out() {
  screens::zoom_out(view_);
  render();
}

void VisualiseScreen::fit_to_view() {
  // Set first, as sync_layout fits only when it is on. It stays on, so later ticks keep fitting
  // until the next drag or zoom. With no layout yet, the fit waits for the first one.
  view_.auto_fit = true;
  sync_layout();
  render();
}

void VisualiseScreen::on_mouse_down(Vec2 point) {
  // The canvas bounds go in with each press, because the window point can only be matched to a
  // node once the canvas origin and size are known.
  screens::on_mouse_down(view_, canvas_bounds_->load(), *positions_, *graph_, point);
  render();
}

void VisualiseScreen::on_mouse_move(Vec2 point, bool left_held) {
  screens::on_mouse_move(view_, canvas_bounds_->load(), *positions_, *graph_, point, left_held);
  render();
}

void VisualiseScreen::on_mouse_up() {
  screens::on_mouse_up(view_);
  render();
}

void VisualiseScreen::on_scroll(float dy, bool in_lines, Vec2 point) {
  // Takes no bounds: the wheel's anchor relies on those the last press or move stored in the view.
  screens::on_scroll(view_, dy, in_lines, point);
  render();
}

void VisualiseScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    controls_stale_ = true;
    render();
  }
}

// Shared by the canvas and the legend, so a swatch cannot differ from the nodes it explains.
CanvasColours VisualiseScreen::canvas_colours(const ui::UiPalette& palette) const {
  CanvasColours colours;
  colours.edge = ui::with_alpha_times(palette.muted_foreground, 0.28);
  // In the order of StatusClass: ok, redirect, no_response, other.
  colours.status = {palette.success, palette.info, palette.muted_foreground, palette.danger};
  // The program palette's chart colours.
  for (std::size_t i = 0; i < colours.depth.size(); ++i) colours.depth[i] = palette_colour(25 + i);
  colours.no_depth = palette.muted_foreground;
  colours.highlight = palette.foreground;
  return colours;
}

// Runs on each pointer move and layout tick, so the costly restyling sits behind the stale marks,
// while statistics, canvas state and card are set each time.
void VisualiseScreen::render() {
  const ui::UiPalette palette = ui_palette();
  if (controls_stale_) {
    controls_stale_ = false;
    header_->restyle(palette);
    const bool links = mode_ == GraphMode::Links;
    header_->set_texts(
        ui::tr_key(links ? "visualise.title.links" : "visualise.title.directories"),
        ui::tr_key(links ? "visualise.subtitle.links" : "visualise.subtitle.directories"));
    render_controls(palette);
    // The legend holds translated text and theme colours too, so it follows whenever the controls
    // are redone.
    legend_stale_ = true;
    empty_->restyle(palette);
    empty_->set_texts(ui::tr_key("visualise.empty.title"), ui::tr_key("visualise.empty.body"));
    // The #vz-info selector keeps the border on the card itself; without it the labels inside
    // would inherit one each.
    info_->setStyleSheet(
        QStringLiteral("#vz-info { background: %1; border: 1px solid %2; border-radius: %3px; }")
            .arg(ui::css(palette.background), ui::css(palette.border))
            .arg(ui::rem_px(palette, 0.5)));
  }
  // The legend's no-depth entry follows the graph, which a fetch brings.
  if (legend_for_ != graph_.get() || legend_stale_) {
    // Ticks that only bring new positions keep the same graph object, so the legend is not redone
    // during a run.
    legend_for_ = graph_.get();
    legend_stale_ = false;
    render_legend(palette);
  }
  stats_->setText(ui::qtext(graph_stats(*graph_, running_->load())));
  const bool empty = graph_->nodes.empty();
  // The empty state also stands in before the first graph has arrived.
  body_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : stage_);
  CanvasState state;
  state.hovered = view_.hovered;
  state.selected = view_.selected;
  // Graph and positions are passed as shared pointers, so a render copies no nodes.
  state.graph = graph_;
  state.positions = positions_;
  state.pan = view_.pan;
  state.zoom = view_.zoom;
  state.colour_by = colour_by_;
  state.colours = canvas_colours(palette);
  // Node names are drawn only for folders.
  state.labels = mode_ == GraphMode::Directories;
  state.label_colour = palette.foreground;
  stage_->set_state(std::move(state));
  render_info(palette);
}

// Sets texts and styles on existing widgets; only the cap choice is created here, the first time
// through.
void VisualiseScreen::render_controls(const ui::UiPalette& palette) {
  links_->setText(ui::tr_key("visualise.mode.links"));
  dirs_->setText(ui::tr_key("visualise.mode.directories"));
  style_toggle(links_, mode_ == GraphMode::Links, palette, kLinksIcon);
  style_toggle(dirs_, mode_ == GraphMode::Directories, palette, kDirsIcon);
  colour_label_->setText(ui::tr_key("visualise.colour_by"));
  set_label_colour(colour_label_, palette.muted_foreground);
  by_status_->setText(ui::tr_key("visualise.colour.status"));
  by_depth_->setText(ui::tr_key("visualise.colour.depth"));
  style_toggle(by_status_, colour_by_ == ColourBy::Status, palette);
  style_toggle(by_depth_, colour_by_ == ColourBy::Depth, palette);

  const std::vector<std::string> labels = max_node_labels(kMaxNodeChoices);
  std::vector<QString> choices;
  // Stays empty when the current cap is none of the offered ones; the button's face still shows
  // it, as that text is made from max_nodes_ itself.
  std::optional<std::size_t> selected;
  for (std::size_t i = 0; i < labels.size(); ++i) {
    choices.push_back(ui::qtext(labels[i]));
    if (kMaxNodeChoices[i] == max_nodes_) selected = i;
  }
  const QString face =
      ui::qtext(max_node_labels(std::span<const std::uint64_t>(&max_nodes_, 1)).front());
  if (max_ == nullptr) {
    // A guarded pointer, so a pick that arrives after the screen is gone does nothing.
    QPointer<VisualiseScreen> self(this);
    max_ = new ui::ChoiceButton(QStringLiteral("vz-max"), [self](std::size_t i) {
      if (self) self->choose_max_nodes(i);
    }, left_controls_);
    controls_row_->addWidget(max_);
  }
  // In place: its menu may be the one whose pick brought us here.
  ui::set_choice_by_index(max_, selected, face, choices);
  style_picker(max_, palette);

  set_label_colour(stats_, palette.muted_foreground);
  const QString tips[] = {ui::tr_key("visualise.zoom_in"), ui::tr_key("visualise.zoom_out"),
                          ui::tr_key("visualise.fit")};
  QPushButton* icons[] = {zoom_in_, zoom_out_, fit_};
  const char* paths[] = {kZoomInIcon, kZoomOutIcon, kFitIcon};
  for (std::size_t i = 0; i < 3; ++i) {
    icons[i]->setToolTip(tips[i]);
    style_icon_button(icons[i], QString::fromLatin1(paths[i]), palette);
  }
  relayout_->setText(ui::tr_key("visualise.relayout"));
  ui::style_kit_button(relayout_, ui::ButtonStyle::Outline, palette, kRelayoutIcon);
  // Last, because the new texts and icons change the size hints it measures.
  place_control_groups();
}

void VisualiseScreen::place_control_groups() {
  // The zoom group moves under the choices when the two do not fit side by side.
  const QMargins m = controls_grid_->contentsMargins();
  // Groups of 700 and 400 px with a 12 px gap and 20 px margins need 1152 px: at that width they
  // stay side by side, one pixel less and they wrap.
  const int needed = left_controls_->sizeHint().width() + controls_grid_->horizontalSpacing() +
                     right_controls_->sizeHint().width() + m.left() + m.right();
  const bool wrap = needed > width();
  // Taken out and added again, because a grid keeps a widget in the cell it was added to. Wrapped,
  // it spans both columns of row 1.
  controls_grid_->removeWidget(right_controls_);
  if (wrap)
    controls_grid_->addWidget(right_controls_, 1, 0, 1, 2, Qt::AlignRight);
  else
    controls_grid_->addWidget(right_controls_, 0, 1, Qt::AlignRight);
}

void VisualiseScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  place_control_groups();
}

// Creates the ten entries once and then only shows, hides and updates them.
void VisualiseScreen::render_legend(const ui::UiPalette& palette) {
  auto* row = static_cast<QHBoxLayout*>(legend_->layout());
  const CanvasColours colours = canvas_colours(palette);
  const QString status_labels[] = {QStringLiteral("2xx"), QStringLiteral("3xx"), QStringLiteral("4xx, 5xx"),
                                   ui::tr_key("visualise.legend.no_response")};
  // Indexes 3 and 2 are swapped on purpose: the legend lists 4xx and 5xx before no response, while
  // the colours follow StatusClass.
  const QColor status_colours[] = {colours.status[0], colours.status[1], colours.status[3], colours.status[2]};
  // Pages no link from the start reaches have no depth: "–", as the grid shows it.
  const QString depth_labels[] = {QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"),
                                  QStringLiteral("4+"), QStringLiteral("\u2013")};
  const QColor depth_colours[] = {colours.depth[0], colours.depth[1], colours.depth[2],
                                  colours.depth[3], colours.depth[4], colours.no_depth};
  if (status_entries_.empty()) {
    for (std::size_t i = 0; i < 4; ++i) {
      status_entries_.push_back(legend_entry(status_labels[i], status_colours[i], palette, legend_));
      row->addWidget(status_entries_.back());
    }
    for (std::size_t i = 0; i < 6; ++i) {
      depth_entries_.push_back(legend_entry(depth_labels[i], depth_colours[i], palette, legend_));
      row->addWidget(depth_entries_.back());
    }
    row->addStretch(1);
  }
  // Each entry told its text and colour: the language and theme may have changed.
  auto set_entry = [&](QWidget* entry, const QString& text, const QColor& colour) {
    const auto labels = entry->findChildren<QLabel*>();
    const int side = ui::rem_px(palette, 0.5);
    const QString swatch = QStringLiteral("background: %1; border-radius: %2px;").arg(ui::css(colour)).arg(side / 2);
    // Setting a style sheet makes Qt restyle the label, so an unchanged one is skipped.
    if (labels[0]->styleSheet() != swatch) labels[0]->setStyleSheet(swatch);
    labels[1]->setText(text);
    set_label_colour(labels[1], palette.muted_foreground);
  };
  const bool by_status = colour_by_ == ColourBy::Status;
  for (std::size_t i = 0; i < status_entries_.size(); ++i) {
    status_entries_[i]->setVisible(by_status);
    set_entry(status_entries_[i], status_labels[i], status_colours[i]);
  }
  // False for an empty graph, so the dash entry is hidden then.
  const bool undepthed =
      std::any_of(graph_->nodes.begin(), graph_->nodes.end(), [](const GraphNode& n) { return !n.depth; });
  for (std::size_t i = 0; i < depth_entries_.size(); ++i) {
    // Entry 5 is the dash. With depth colouring and depths 0, 1 and none in the graph, all six
    // entries show; once each node has a depth, only the first five do.
    depth_entries_[i]->setVisible(!by_status && (i < 5 || undepthed));
    set_entry(depth_entries_[i], depth_labels[i], depth_colours[i]);
  }
}

// Fills the card for the selected node, or else the hovered one. With neither, or with an index
// past the graph's nodes, the card is hidden and its old texts stay unseen.
void VisualiseScreen::render_info(const ui::UiPalette& palette) {
  const std::optional<NodeInfo> info = node_info(*graph_, focused_node(view_), mode_);
  info_->setVisible(info.has_value() && !graph_->nodes.empty());
  if (!info) return;
  const QString lines[] = {ui::qtext(info->label), ui::qtext(info->status), ui::qtext(info->depth),
                           ui::qtext(info->last)};
  for (std::size_t i = 0; i < info_lines_.size(); ++i) {
    info_lines_[i]->setText(lines[i]);
    set_label_colour(info_lines_[i], i == 0 ? palette.foreground : palette.muted_foreground);
  }
  // The width is fixed, but the height follows the wrapped label, so it is worked out after the
  // texts are set.
  info_->adjustSize();
  // Top right corner: on a stage 1000 px wide with 12 px to the rem share, the 300 px card starts
  // at x = 688.
  info_->move(stage_->width() - info_->width() - ui::rem_px(palette, 0.75),
              ui::rem_px(palette, 0.75));
  info_->raise();
}

}  // namespace quarnel::app::screens
