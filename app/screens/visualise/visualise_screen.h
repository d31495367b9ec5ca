// VisualiseScreen: the loaded crawl as a force-directed graph, either its
// link graph or its directory tree. Each visit, mode or cap change and
// re-layout fetches the graph in a UI task and starts a fresh layout run on
// a worker thread of its own; a tick task copies the layout's positions
// every 33 ms into a new immutable snapshot (fitting the view while auto-fit
// is on) and re-renders, and painting reads that snapshot without a lock.
// The graph, the positions and the layout are replaced together, so the
// snapshot always has one position per node of the graph it was taken from.
#pragma once

#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/screens/screen_context.h"
#include "app/screens/visualise/graph_stage.h"
#include "app/screens/visualise/graph_view.h"
#include "app/screens/visualise/layout_run.h"

class QLabel;
class QPushButton;
class QGridLayout;
class QHBoxLayout;
class QStackedWidget;

namespace quarnel::app::ui {
class EmptyState;
class ScreenHeader;
}  // namespace quarnel::app::ui

namespace quarnel::app::screens {

// Every 33 ms while its flag is set, then twice more: sync and re-render.
// Dropping it cancels it.
class LayoutTick : public QObject {
 public:
  LayoutTick(RunFlag running, std::function<void()> refresh, QObject* parent);
  static constexpr int kIntervalMs = 33;
  bool finished() const { return finished_; }

 private:
  void tick();
  RunFlag running_;
  std::function<void()> refresh_;
  QTimer timer_;
  bool finished_ = false;
};

class VisualiseScreen : public QWidget {
 public:
  explicit VisualiseScreen(ScreenContext context, QWidget* parent = nullptr);
  ~VisualiseScreen() override;

  // The on-show operation: stops the current run and fetches the graph again.
  void reload();
  // The fetched graph with the run flag of the reload that asked for it, and
  // the mode it was fetched in (the screen's current one when none is given):
  // folders are laid out as a tree, links by the force simulation. The graph
  // of a reload that a later one replaced is dropped.
  void apply_graph(GraphData graph, RunFlag running, std::optional<GraphMode> fetched_as = std::nullopt);
  void sync_layout();

  void set_mode(GraphMode mode);         // reloads only when the mode changes
  void set_mode_direct(GraphMode mode);  // the screenshot script's: no reload, no render
  void set_colour_by(ColourBy colour);
  void choose_max_nodes(std::size_t option);
  void zoom_in();
  void zoom_out();
  void fit_to_view();

  // Pointer handlers, in window pixels.
  void on_mouse_down(Vec2 point);
  void on_mouse_move(Vec2 point, bool left_held);
  void on_mouse_up();
  void on_scroll(float dy, bool in_lines, Vec2 point);

  void render();

  GraphMode mode() const { return mode_; }
  ColourBy colour_by() const { return colour_by_; }
  std::uint64_t max_nodes() const { return max_nodes_; }
  const GraphView& view() const { return view_; }
  const SharedGraph& graph() const { return graph_; }
  const Positions& positions() const { return positions_; }
  const RunFlag& running() const { return running_; }
  const std::shared_ptr<SharedLayout>& layout() const { return layout_; }
  GraphStage* stage() const { return stage_; }
  const std::shared_ptr<CanvasCell>& canvas_bounds() const { return canvas_bounds_; }

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void place_control_groups();
  void render_controls(const ui::UiPalette& palette);
  void render_legend(const ui::UiPalette& palette);
  void render_info(const ui::UiPalette& palette);
  CanvasColours canvas_colours(const ui::UiPalette& palette) const;

  ScreenContext context_;
  GraphView view_;
  SharedGraph graph_;
  RunFlag running_;
  Positions positions_;
  std::shared_ptr<CanvasCell> canvas_bounds_;
  std::shared_ptr<SharedLayout> layout_;
  QPointer<LayoutTick> tick_task_;
  std::uint64_t max_nodes_ = kDefaultMaxNodes;
  ColourBy colour_by_ = ColourBy::Status;
  GraphMode mode_ = GraphMode::Links;
  // The controls and the legend are rebuilt only when they change, not on
  // every refresh of a running layout.
  bool controls_stale_ = true;

  ui::ScreenHeader* header_ = nullptr;
  QPushButton* links_ = nullptr;
  QPushButton* dirs_ = nullptr;
  QLabel* colour_label_ = nullptr;
  QPushButton* by_status_ = nullptr;
  QPushButton* by_depth_ = nullptr;
  QWidget* controls_ = nullptr;
  QGridLayout* controls_grid_ = nullptr;
  QWidget* left_controls_ = nullptr;
  QWidget* right_controls_ = nullptr;
  QHBoxLayout* controls_row_ = nullptr;
  QPushButton* max_ = nullptr;
  QLabel* stats_ = nullptr;
  QPushButton* zoom_in_ = nullptr;
  QPushButton* zoom_out_ = nullptr;
  QPushButton* fit_ = nullptr;
  QPushButton* relayout_ = nullptr;
  QWidget* legend_ = nullptr;
  // The legend's entries, built once: four of the status colours, five of
  // the depths and the one of pages without a depth.
  std::vector<QWidget*> status_entries_;
  std::vector<QWidget*> depth_entries_;
  const GraphData* legend_for_ = nullptr;
  bool legend_stale_ = true;
  QStackedWidget* body_ = nullptr;
  ui::EmptyState* empty_ = nullptr;
  GraphStage* stage_ = nullptr;
  QWidget* info_ = nullptr;
  std::array<QLabel*, 4> info_lines_{};
};

}  // namespace quarnel::app::screens
