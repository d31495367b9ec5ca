/*
 * Paints the graph from the state last given to set_state and passes mouse input on through
 * callbacks, without changing that state itself. Each paint first publishes the widget's bounds in
 * window pixels, then draws edges, plain nodes, marked nodes and captions, in that order, so later
 * ones lie on top. Pointer positions are reported in the same window coordinates as the bounds,
 * which lets the receiver relate the two. The edge layer and the node circles are kept between
 * paints.
 */
#include "app/screens/visualise/graph_stage.h"

#include <QFontMetrics>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <cmath>

#include "app/layout/tree_layout.h"
#include "app/screens/visualise/edge_layer.h"

namespace quarnel::app::screens {

// An unset depth has its own colour, so it is not mistaken for depth 0. depth_colour_index never
// exceeds 4, which fits the five depth colours.
QColor node_colour(const GraphNode& node, ColourBy colour_by, const CanvasColours& colours) {
  if (colour_by == ColourBy::Depth) {
    return node.depth ? colours.depth[depth_colour_index(*node.depth)] : colours.no_depth;
  }
  return colours.status[static_cast<std::size_t>(status_class(node.status))];
}

// For "/shop/tents/  (4 pages)" the two spaces and bracket end the path, giving "/shop/tents/".
// The last slash is searched without the trailing one and found at 5, and the name is cut from the
// full path, so "tents/" keeps its slash. A root or a label without a slash is returned whole.
QString node_caption(const std::string& label) {
  std::string_view path = label;
  if (const auto counts = path.find("  ("); counts != std::string_view::npos) path = path.substr(0, counts);
  std::string_view bare = path;
  while (bare.size() > 1 && bare.back() == '/') bare.remove_suffix(1);
  const auto slash = bare.rfind('/');
  if (slash == std::string_view::npos || bare.size() <= 1) return QString::fromUtf8(path.data(), path.size());
  const std::string_view name = path.substr(slash + 1);
  return QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
}

GraphStage::GraphStage(std::shared_ptr<CanvasCell> bounds, QWidget* parent)
    : QWidget(parent), bounds_(std::move(bounds)) {
  setObjectName(QStringLiteral("viz-stage"));
  // Without tracking, Qt sends move events only while a button is held, and on_move could not
  // report hovering.
  setMouseTracking(true);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void GraphStage::set_state(CanvasState state) {
  state_ = std::move(state);
  update();
}

// Maps to the top-level widget; if the stage is itself the window, its local coordinates already
// are window coordinates.
Vec2 GraphStage::window_point(QPointF local) const {
  const QWidget* top = window();
  const QPointF at = top != nullptr && top != this ? mapTo(top, local) : local;
  return {static_cast<float>(at.x()), static_cast<float>(at.y())};
}

void GraphStage::paintEvent(QPaintEvent*) {
  const Vec2 origin = window_point(QPointF(0, 0));
  // Stored before the early return below, so the bounds are up to date even while there is no
  // graph to draw.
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

  // Edges are skipped unless the positions match the nodes one to one; the nodes below are still
  // drawn as far as both lists reach.
  if (!graph.edges.empty() && positions.size() == graph.nodes.size()) {
    const qreal dpr = devicePixelRatioF();
    const QSize pixels(qRound(width() * dpr), qRound(height() * dpr));
    if (edge_layer_.size() != pixels) {
      edge_layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
      edge_layer_.setDevicePixelRatio(dpr);
    }
    // The layer is in device pixels while cx, cy and zoom are in widget pixels, so all are scaled.
    // At a ratio of 2, an 800 wide widget has a 1600 wide layer and its middle moves from 400 to
    // 800.
    const auto scale = static_cast<float>(dpr);
    drawn_edges_ =
        draw_edge_layer(edge_layer_, positions, graph.edges, edge_step(graph.edges.size()),
                        zoom * scale, {cx * scale, cy * scale}, state_.colours.edge);
    painter.drawImage(QPointF(0, 0), edge_layer_);
  }

  // Nodes are stamped from a cache of drawn circles, one per radius (to a
  // quarter pixel) and colour; the outlined ones are drawn as they are.
  const std::size_t n = std::min(graph.nodes.size(), positions.size());
  const float w = static_cast<float>(width());
  const float h = static_cast<float>(height());
  std::vector<std::size_t> marked;
  for (std::size_t i = 0; i < n; ++i) {
    const GraphNode& node = graph.nodes[i];
    const float r = node_radius(node.size, zoom);
    const float x = positions[i].x * zoom + cx;
    const float y = positions[i].y * zoom + cy;
    // Written as a negated "is visible" so that a NaN position, for which every comparison is
    // false, is skipped too.
    if (!(x + r >= 0 && x - r <= w && y + r >= 0 && y - r <= h)) continue;
    ++drawn_nodes_;
    // Marked nodes wait until the others are drawn, so that no neighbour covers their outline.
    if (state_.hovered == i || state_.selected == i) {
      marked.push_back(i);
      continue;
    }
    const QImage& sprite = node_sprite(r, node_colour(node, state_.colour_by, state_.colours));
    const qreal half = sprite.width() / sprite.devicePixelRatio() / 2.0;
    painter.drawImage(QPointF(x - half, y - half), sprite);
  }
  painter.setPen(QPen(state_.colours.highlight, 2.0));
  for (std::size_t i : marked) {
    const GraphNode& node = graph.nodes[i];
    const float r = node_radius(node.size, zoom);
    painter.setBrush(node_colour(node, state_.colour_by, state_.colours));
    painter.drawEllipse(QPointF(positions[i].x * zoom + cx, positions[i].y * zoom + cy), r, r);
  }
  paint_captions(painter, n, cx, cy);
}

// Relies on paintEvent having checked that graph and positions are set, and on n not exceeding the
// length of either list.
void GraphStage::paint_captions(QPainter& painter, std::size_t n, float cx, float cy) {
  if (!state_.labels) return;
  const float zoom = state_.zoom;
  const GraphData& graph = *state_.graph;
  const std::vector<Vec2>& positions = *state_.positions;
  // Leaves closer than a line of text would overprint each other: then only
  // the folders that hold others are named (above themselves, clear of the
  // lines to their children), and the rest when the user zooms in.
  const bool every_row = zoom * layout::kTreeRowGap >= 12.0f;
  std::vector<bool> holds(n, false);
  for (const auto& [from, to] : graph.edges) {
    // A link from a node to itself does not make it a holder of others.
    if (from < n && to < n && from != to) holds[from] = true;
  }
  QFont font = this->font();
  font.setPixelSize(11);
  painter.setFont(font);
  painter.setPen(state_.label_colour);
  const QFontMetrics metrics(font);
  // The space up to the next tree level on screen, less 24 pixels, so a caption does not run into
  // the next column; never under 24.
  const int room = std::max(24, static_cast<int>(layout::kTreeLevelGap * zoom) - 24);
  for (std::size_t i = 0; i < n && i < graph.labels.size(); ++i) {
    if (!every_row && !holds[i]) continue;
    const float r = node_radius(graph.nodes[i].size, zoom);
    const float nx = positions[i].x * zoom + cx;
    const float ny = positions[i].y * zoom + cy;
    const QString text = metrics.elidedText(node_caption(graph.labels[i]), Qt::ElideRight, every_row ? room : 160);
    QPointF at;
    if (every_row) {
      at = QPointF(nx + r + 4, ny + metrics.ascent() / 2.0 - 1);
    } else {
      at = QPointF(nx - metrics.horizontalAdvance(text) / 2.0, ny - r - 4);
    }
    if (at.x() > width() || at.x() + room < 0 || at.y() < -8 || at.y() > height() + 8) continue;
    painter.drawText(at, text);
  }
}

// Radii are rounded to quarters so that nearby sizes share a sprite: 3.1 gives 12 quarters and is
// drawn as 3.0. The key holds the quarters in its upper half and the colour in its lower. The
// returned reference must be used before the next call, because that call may clear the cache.
const QImage& GraphStage::node_sprite(float radius, const QColor& colour) {
  const auto quarter = static_cast<std::uint32_t>(std::lround(radius * 4));
  const std::uint64_t key = (static_cast<std::uint64_t>(quarter) << 32) | colour.rgba();
  auto found = sprites_.find(key);
  if (found != sprites_.end()) return found->second;
  if (sprites_.size() > 4096) sprites_.clear();  // colours of older themes
  const qreal dpr = devicePixelRatioF();
  const qreal r = quarter / 4.0;
  // The extra 2 leaves a pixel on each side for the antialiased rim.
  const int side = static_cast<int>(std::ceil((2 * r + 2) * dpr));
  QImage sprite(side, side, QImage::Format_ARGB32_Premultiplied);
  sprite.setDevicePixelRatio(dpr);
  sprite.fill(Qt::transparent);
  {
    QPainter p(&sprite);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    const qreal centre = side / dpr / 2.0;
    p.drawEllipse(QPointF(centre, centre), r, r);
  }
  return sprites_.emplace(key, std::move(sprite)).first->second;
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
  // Devices that report pixels are passed on as they are; otherwise the angle is divided by 120,
  // so one notch of a common wheel counts as 1 line.
  if (!event->pixelDelta().isNull())
    on_wheel(static_cast<float>(event->pixelDelta().y()), false, at);
  else
    on_wheel(static_cast<float>(event->angleDelta().y()) / 120.0f, true, at);
  event->accept();
}

}  // namespace quarnel::app::screens
