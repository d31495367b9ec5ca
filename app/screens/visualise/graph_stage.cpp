#include "app/screens/visualise/graph_stage.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

namespace quarnel::app::screens {

QColor node_colour(const GraphNode& node, ColourBy colour_by, const CanvasColours& colours) {
  if (colour_by == ColourBy::Depth) return colours.depth[depth_colour_index(node.depth)];
  return colours.status[static_cast<std::size_t>(status_class(node.status))];
}

GraphStage::GraphStage(std::shared_ptr<CanvasCell> bounds, QWidget* parent)
    : QWidget(parent), bounds_(std::move(bounds)) {
  setObjectName(QStringLiteral("viz-stage"));
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void GraphStage::set_state(CanvasState state) {
  state_ = std::move(state);
  update();
}

Vec2 GraphStage::window_point(QPointF local) const {
  const QWidget* top = window();
  const QPointF at = top != nullptr && top != this ? mapTo(top, local) : local;
  return {static_cast<float>(at.x()), static_cast<float>(at.y())};
}

void GraphStage::paintEvent(QPaintEvent*) {
  const Vec2 origin = window_point(QPointF(0, 0));
  bounds_->store({origin, {static_cast<float>(width()), static_cast<float>(height())}});
  drawn_edges_ = 0;
  drawn_nodes_ = 0;
  if (!state_.graph || !state_.positions) return;
  const GraphData& graph = *state_.graph;
  const std::vector<Vec2>& positions = *state_.positions;
  // Drawn in widget pixels: the window origin cancels out.
  const float cx = width() * 0.5f + state_.pan.x;
  const float cy = height() * 0.5f + state_.pan.y;
  const float zoom = state_.zoom;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing, true);

  if (!graph.edges.empty() && positions.size() == graph.nodes.size()) {
    const std::size_t step = edge_step(graph.edges.size());
    std::vector<QLineF> lines;
    lines.reserve(graph.edges.size() / step + 1);
    for (std::size_t e = 0; e < graph.edges.size(); e += step) {
      const auto [s, t] = graph.edges[e];
      if (s >= positions.size() || t >= positions.size()) continue;
      lines.emplace_back(positions[s].x * zoom + cx, positions[s].y * zoom + cy, positions[t].x * zoom + cx,
                         positions[t].y * zoom + cy);
    }
    painter.setPen(QPen(state_.colours.edge, 1.0));
    painter.drawLines(lines.data(), static_cast<int>(lines.size()));
    drawn_edges_ = lines.size();
  }

  const std::size_t n = std::min(graph.nodes.size(), positions.size());
  const QPen outline(state_.colours.highlight, 2.0);
  const float w = static_cast<float>(width());
  const float h = static_cast<float>(height());
  QColor current_fill;
  bool outlined = true;
  painter.setPen(Qt::NoPen);
  for (std::size_t i = 0; i < n; ++i) {
    const GraphNode& node = graph.nodes[i];
    const float r = node_radius(node.size, zoom);
    const float x = positions[i].x * zoom + cx;
    const float y = positions[i].y * zoom + cy;
    if (x + r < 0 || x - r > w || y + r < 0 || y - r > h) continue;
    const QColor fill = node_colour(node, state_.colour_by, state_.colours);
    if (fill != current_fill) {
      painter.setBrush(fill);
      current_fill = fill;
    }
    const bool mark = state_.hovered == i || state_.selected == i;
    if (mark != outlined) {
      painter.setPen(mark ? outline : QPen(Qt::NoPen));
      outlined = mark;
    }
    painter.drawEllipse(QPointF(x, y), r, r);
    ++drawn_nodes_;
  }
}

void GraphStage::mousePressEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && on_press) on_press(window_point(event->position()));
}

void GraphStage::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && on_release) on_release();
}

void GraphStage::mouseMoveEvent(QMouseEvent* event) {
  if (on_move) on_move(window_point(event->position()), (event->buttons() & Qt::LeftButton) != 0);
}

void GraphStage::wheelEvent(QWheelEvent* event) {
  if (!on_wheel) return;
  const Vec2 at = window_point(event->position());
  if (!event->pixelDelta().isNull()) on_wheel(static_cast<float>(event->pixelDelta().y()), false, at);
  else on_wheel(static_cast<float>(event->angleDelta().y()) / 120.0f, true, at);
  event->accept();
}

}  // namespace quarnel::app::screens
