/*
 * Holds the view logic of the graph without any widget: hit testing, panning, zooming, fitting and
 * the texts about nodes and counts. A node appears at position × zoom + half the canvas + pan, and
 * each function that changes the view keeps to that formula. Mouse handlers store the canvas
 * bounds in the view before they search for a node, and on_scroll reads the bounds stored there.
 * Dragging, scrolling and the zoom steps turn auto_fit off, so that the user's own view is marked
 * as such.
 */
#include "app/screens/visualise/graph_view.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "app/i18n/translate.h"
#include "app/ui/number_format.h"

namespace quarnel::app::screens {

std::vector<std::string> max_node_labels(std::span<const std::uint64_t> caps) {
  std::vector<std::string> labels;
  for (std::uint64_t cap : caps) {
    const TextArg args[] = {arg("n", ui::format_count(cap))};
    labels.push_back(translate("visualise.max_nodes", std::nullopt, args).str());
  }
  return labels;
}

// The radius grows with the root of the weight and only slowly with zoom. At zoom 1 a weight of 25
// gives 5 × 1.1 + 2 = 7.5, and one of 400 would give 24 but is held at 14. Negative weights count
// as 0.
float node_radius(float weight, float zoom) {
  const float r = (std::sqrt(std::max(weight, 0.0f)) * 1.1f + 2.0f) * std::pow(zoom, 0.35f);
  return std::clamp(r, 1.6f, 14.0f);
}

// Whatever is neither 2xx, 3xx nor 0 is other, so 1xx codes land there along with 404 and 500.
StatusClass status_class(std::uint16_t status) {
  if (status >= 200 && status <= 299) return StatusClass::ok;
  if (status >= 300 && status <= 399) return StatusClass::redirect;
  if (status == 0) return StatusClass::no_response;
  return StatusClass::other;
}

std::size_t depth_colour_index(std::uint32_t depth) {
  return std::min<std::uint32_t>(depth, 4);
}

// The division gives 0 for fewer edges than kMaxDrawnEdges, so the step is raised to 1 and all of
// them are drawn.
std::size_t edge_step(std::size_t edge_count) {
  return std::max<std::size_t>(1, edge_count / kMaxDrawnEdges);
}

// Takes a point in window pixels and returns the node with the nearest centre among those whose
// circle, widened by kHitSlack, holds it. On equal distances the lower index wins, and a NaN
// position never matches.
std::optional<std::uint32_t> node_at(const GraphView& view, std::span<const Vec2> positions,
                                     const GraphData& graph, Vec2 point) {
  if (positions.empty()) return std::nullopt;
  const float s = std::pow(view.zoom, 0.35f);
  const Vec2 local{point.x - view.bounds.origin.x, point.y - view.bounds.origin.y};
  const std::size_t n = std::min(positions.size(), graph.nodes.size());
  std::optional<std::uint32_t> best;
  float best_d2 = FLT_MAX;
  for (std::size_t i = 0; i < n; ++i) {
    const float cx = positions[i].x * view.zoom + view.bounds.size.x / 2 + view.pan.x;
    const float cy = positions[i].y * view.zoom + view.bounds.size.y / 2 + view.pan.y;
    const float dx = cx - local.x;
    const float dy = cy - local.y;
    const float d2 = dx * dx + dy * dy;
    const float w = std::max(graph.nodes[i].size, 0.0f);
    // The same formula as node_radius, with the power of the zoom taken once outside the loop; the
    // two must change together or clicks will miss the drawn circles.
    const float r = std::clamp((std::sqrt(w) * 1.1f + 2.0f) * s, 1.6f, 14.0f) + kHitSlack;
    if (d2 <= r * r && d2 < best_d2) {
      best_d2 = d2;
      best = static_cast<std::uint32_t>(i);
    }
  }
  return best;
}

void on_mouse_down(GraphView& view, CanvasBounds canvas, std::span<const Vec2> positions,
                   const GraphData& graph, Vec2 point) {
  view.bounds = canvas;
  view.dragging = true;
  view.drag_start = point;
  view.drag_start_pan = view.pan;
  // A press on empty canvas finds no node and so clears the selection.
  view.selected = node_at(view, positions, graph, point);
}

void on_mouse_move(GraphView& view, CanvasBounds canvas, std::span<const Vec2> positions,
                   const GraphData& graph, Vec2 point, bool left_held) {
  view.bounds = canvas;
  if (left_held && view.dragging) {
    // The pan is worked out from where the drag began, not from the previous move, so rounding
    // does not build up and a skipped move event does no harm.
    view.pan = {view.drag_start_pan.x + (point.x - view.drag_start.x),
                view.drag_start_pan.y + (point.y - view.drag_start.y)};
    view.auto_fit = false;
    return;
  }
  // A move without the button ends the drag, even if the release was never reported.
  view.dragging = false;
  view.hovered = node_at(view, positions, graph, point);
}

void on_mouse_up(GraphView& view) {
  view.dragging = false;
}

void on_scroll(GraphView& view, float dy, bool in_lines, Vec2 point) {
  // A line counts as 16 pixels: one line up gives 1 + 16 × 0.004 = 1.064. The clamp keeps a large
  // delta from more than doubling or halving the zoom at once.
  const float f = std::clamp(1.0f + dy * (in_lines ? 16.0f : 1.0f) * 0.004f, 0.5f, 2.0f);
  const float old_zoom = view.zoom;
  const float new_zoom = std::clamp(old_zoom * f, kMinZoom, kMaxZoom);
  const Vec2 c{point.x - view.bounds.origin.x - view.bounds.size.x / 2,
               point.y - view.bounds.origin.y - view.bounds.size.y / 2};
  // Keeps the graph point under the pointer in place. With c.x = 100, pan 0 and the zoom going
  // from 1 to 2, the pan becomes 100 - 2 × 100 = -100, and graph x = 100 still shows at 100.
  view.pan = {c.x - new_zoom * (c.x - view.pan.x) / old_zoom,
              c.y - new_zoom * (c.y - view.pan.y) / old_zoom};
  view.zoom = new_zoom;
  view.auto_fit = false;
}

namespace {

void zoom_by(GraphView& view, float factor) {
  const float old_zoom = view.zoom;
  const float new_zoom = std::clamp(old_zoom * factor, kMinZoom, kMaxZoom);
  // Scaling the pan by the same ratio keeps the middle of the canvas fixed: a pan of 50 becomes 65
  // when the zoom goes from 1 to 1.3.
  view.pan = {view.pan.x * new_zoom / old_zoom, view.pan.y * new_zoom / old_zoom};
  view.zoom = new_zoom;
  view.auto_fit = false;
}

}  // namespace

void zoom_in(GraphView& view) {
  zoom_by(view, 1.3f);
}
void zoom_out(GraphView& view) {
  // About 1 / 1.3, so a step out undoes a step in unless a zoom limit was reached.
  zoom_by(view, 0.7692308f);
}

// NaN is skipped for each axis on its own, and an axis without any number gets -1..1, so an empty
// graph still has a usable box.
Box bounding_box(std::span<const Vec2> positions) {
  Box box{{FLT_MAX, FLT_MAX}, {-FLT_MAX, -FLT_MAX}};
  bool any_x = false;
  bool any_y = false;
  for (const Vec2& p : positions) {
    if (!std::isnan(p.x)) {
      box.min.x = std::min(box.min.x, p.x);
      box.max.x = std::max(box.max.x, p.x);
      any_x = true;
    }
    if (!std::isnan(p.y)) {
      box.min.y = std::min(box.min.y, p.y);
      box.max.y = std::max(box.max.y, p.y);
      any_y = true;
    }
  }
  if (!any_x) box.min.x = -1, box.max.x = 1;
  if (!any_y) box.min.y = -1, box.max.y = 1;
  return box;
}

// Leaves 40 pixels free on each side and takes the tighter axis. A canvas of 880 × 680 has 800 ×
// 600 to fill, so a box of 400 × 400 gets min(2, 1.5) = 1.5, subject to the limits. Extents of at
// least 1 avoid dividing by zero when all nodes share a place.
void fit_view(GraphView& view, const Box& box, Vec2 canvas_size) {
  const float available_x = std::max(canvas_size.x, 100.0f) - 80.0f;
  const float available_y = std::max(canvas_size.y, 100.0f) - 80.0f;
  const float extent_x = std::max(box.max.x - box.min.x, 1.0f);
  const float extent_y = std::max(box.max.y - box.min.y, 1.0f);
  view.zoom =
      std::clamp(std::min(available_x / extent_x, available_y / extent_y), kMinZoom, kMaxFitZoom);
  view.pan = {-(box.min.x + box.max.x) / 2 * view.zoom, -(box.min.y + box.max.y) / 2 * view.zoom};
}

std::optional<std::uint32_t> focused_node(const GraphView& view) {
  return view.selected ? view.selected : view.hovered;
}

std::optional<NodeInfo> node_info(const GraphData& graph, std::optional<std::uint32_t> focused,
                                  GraphMode mode) {
  // An index past the nodes, such as one kept from a larger graph, gives no info.
  if (!focused || *focused >= graph.nodes.size()) return std::nullopt;
  const GraphNode& node = graph.nodes[*focused];
  NodeInfo info;
  if (*focused < graph.labels.size()) info.label = graph.labels[*focused];
  const TextArg status[] = {arg("n", std::to_string(node.status))};
  info.status = translate("visualise.info.status", std::nullopt, status).str();
  const TextArg depth[] = {arg("n", node.depth ? std::to_string(*node.depth) : std::string("\u2013"))};
  info.depth = translate("visualise.info.depth", std::nullopt, depth).str();
  if (mode == GraphMode::Directories) {
    info.last = translate("visualise.info.directory").str();
  } else {
    const TextArg args[] = {arg("n", graph.weights_pending ? std::string("\u2013")
                                                            : ui::format_decimal_places(static_cast<double>(node.size), 1))};
    info.last = translate("visualise.info.inlink_weight", std::nullopt, args).str();
  }
  return info;
}

// Counts all edges of the graph, not just the sampled ones that are drawn. Each count gets its own
// plural form before both go into the sentence.
std::string graph_stats(const GraphData& graph, bool running) {
  const TextArg n_args[] = {arg("n", ui::format_count(graph.nodes.size()))};
  const std::string nodes = translate_plural("visualise.nodes", graph.nodes.size(), n_args).str();
  const TextArg e_args[] = {arg("n", ui::format_count(graph.edges.size()))};
  const std::string edges = translate_plural("visualise.edges", graph.edges.size(), e_args).str();
  const TextArg args[] = {arg("nodes", nodes), arg("edges", edges)};
  return translate(running ? "visualise.stats_running" : "visualise.stats", std::nullopt, args)
      .str();
}

}  // namespace quarnel::app::screens
