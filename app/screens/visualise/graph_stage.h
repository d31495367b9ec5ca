// The visualisation's stage: a canvas that, at every paint, draws the sampled
// edges into one layer painted in one call and then the nodes as filled
// circles in their colour, the hovered and the selected node outlined, and
// records where it lies in the window so that the pointer handlers can place
// the pointer. It reads the shared graph and positions snapshot without
// copying or locking them. The folder tree also names each node beside it,
// when the rows are far enough apart on screen to be read.
#pragma once

#include <QColor>
#include <QPainter>
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <vector>

#include "app/backend/structure_records.h"
#include "app/screens/visualise/graph_view.h"

namespace quarnel::app::screens {

// The canvas bounds as the last paint left them, behind its own lock.
struct CanvasCell {
  std::mutex mutex;
  CanvasBounds bounds;
  CanvasBounds load() {
    std::lock_guard lock(mutex);
    return bounds;
  }
  void store(CanvasBounds value) {
    std::lock_guard lock(mutex);
    bounds = value;
  }
};

using Positions = std::shared_ptr<const std::vector<Vec2>>;
using SharedGraph = std::shared_ptr<const GraphData>;

struct CanvasColours {
  QColor edge;                   // muted foreground at 28 % of its alpha
  std::array<QColor, 4> status;  // 2xx, 3xx, no response, any other
  std::array<QColor, 5> depth;   // depth 0 .. 3, 4 and deeper
  QColor no_depth;               // pages no link from the start reaches
  QColor highlight;              // outline of the hovered or selected node
};

// What one frame draws; the screen sets a fresh one at every render.
struct CanvasState {
  std::optional<std::uint32_t> hovered;
  std::optional<std::uint32_t> selected;
  SharedGraph graph;
  Positions positions;
  Vec2 pan;
  float zoom = 1.0f;
  ColourBy colour_by = ColourBy::Status;
  CanvasColours colours;
  // Names beside the nodes, in this colour; off for the link map.
  bool labels = false;
  QColor label_colour;
};

// What a folder node is called beside it: the last folder of its label
// ("/shop/tents/  (4 pages)" gives "tents/"; the root stays "/").
QString node_caption(const std::string& label);

QColor node_colour(const GraphNode& node, ColourBy colour_by, const CanvasColours& colours);

class GraphStage : public QWidget {
 public:
  GraphStage(std::shared_ptr<CanvasCell> bounds, QWidget* parent = nullptr);
  void set_state(CanvasState state);
  const CanvasState& state() const { return state_; }

  // Pointer positions in window pixels.
  std::function<void(Vec2)> on_press;
  std::function<void()> on_release;
  std::function<void(Vec2, bool left_held)> on_move;
  std::function<void(float dy, bool in_lines, Vec2)> on_wheel;

  // The edges and nodes the last paint drew.
  std::size_t drawn_edges() const { return drawn_edges_; }
  std::size_t drawn_nodes() const { return drawn_nodes_; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  Vec2 window_point(QPointF local) const;
  void paint_captions(QPainter& painter, std::size_t node_count, float cx, float cy);
  const QImage& node_sprite(float radius, const QColor& colour);

  std::shared_ptr<CanvasCell> bounds_;
  CanvasState state_;
  std::size_t drawn_edges_ = 0;
  std::size_t drawn_nodes_ = 0;
  QImage edge_layer_;
  std::unordered_map<std::uint64_t, QImage> sprites_;
};

}  // namespace quarnel::app::screens
