// The visualisation's view of its graph, as plain values: where a layout
// position is drawn (origin + size / 2 + pan + position × zoom), how big and
// in which colour class a node is, which node lies under the pointer, and
// what a press, a move, a release, the wheel, the zoom buttons and a fit do
// to the pan, the zoom and the hovered and selected nodes. Pure functions;
// the screen keeps the state and calls them on the UI thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/backend/structure_records.h"
#include "app/layout/force_layout.h"

namespace quarnel::app::screens {

using layout::Vec2;

// Window pixels: where the canvas was last painted.
struct CanvasBounds {
  Vec2 origin;
  Vec2 size;
  friend bool operator==(const CanvasBounds&, const CanvasBounds&) = default;
};

enum class GraphMode : std::uint8_t { Links = 0, Directories = 1 };
enum class ColourBy : std::uint8_t { Status = 0, Depth = 1 };

inline constexpr std::uint64_t kMaxNodeChoices[] = {500, 1500, 3000, 6000};
inline constexpr std::uint64_t kDefaultMaxNodes = 1500;
// Edges drawn per frame stay below twice this.
inline constexpr std::size_t kMaxDrawnEdges = 9000;
inline constexpr float kMinZoom = 0.02f;
inline constexpr float kMaxZoom = 20.0f;
inline constexpr float kMaxFitZoom = 12.0f;
inline constexpr float kHitSlack = 3.0f;

// "%{n} nodes" for each cap, grouped as the locale groups.
std::vector<std::string> max_node_labels(std::span<const std::uint64_t> caps);

// clamp((√weight × 1.1 + 2) × zoom^0.35, 1.6, 14) pixels.
float node_radius(float weight, float zoom);
enum class StatusClass : std::uint8_t { ok, redirect, no_response, other };
StatusClass status_class(std::uint16_t status);
// 0 to 4: depth 4 and deeper share the last colour.
std::size_t depth_colour_index(std::uint32_t depth);
// Every k-th edge is drawn: max(1, ⌊edges / 9000⌋).
std::size_t edge_step(std::size_t edge_count);

struct GraphView {
  std::optional<std::uint32_t> hovered;
  std::optional<std::uint32_t> selected;
  Vec2 pan;
  float zoom = 1.0f;
  bool auto_fit = true;
  bool dragging = false;
  Vec2 drag_start;
  Vec2 drag_start_pan;
  CanvasBounds bounds;  // the canvas bounds as the last press or move saw them
};

// The nearest node whose drawn circle, with 3 px of slack, holds the window
// point; of equal distances the earlier node. Indexes below both counts only.
std::optional<std::uint32_t> node_at(const GraphView& view, std::span<const Vec2> positions,
                                     const GraphData& graph, Vec2 point);

void on_mouse_down(GraphView& view, CanvasBounds canvas, std::span<const Vec2> positions,
                   const GraphData& graph, Vec2 point);
void on_mouse_move(GraphView& view, CanvasBounds canvas, std::span<const Vec2> positions,
                   const GraphData& graph, Vec2 point, bool left_held);
void on_mouse_up(GraphView& view);
// `dy` in pixels, or in lines of 16 px; positive zooms in about the pointer.
void on_scroll(GraphView& view, float dy, bool in_lines, Vec2 point);
void zoom_in(GraphView& view);
void zoom_out(GraphView& view);

// The box of the positions (NaN coordinates skipped; none gives −1..1).
struct Box {
  Vec2 min;
  Vec2 max;
};
Box bounding_box(std::span<const Vec2> positions);
// Zoom and pan that fit the box into the canvas with 40 px to spare each side.
void fit_view(GraphView& view, const Box& box, Vec2 canvas_size);

// The node information card's lines; none when the index is out of range.
struct NodeInfo {
  std::string label;
  std::string status;
  std::string depth;
  std::string last;  // the directory line, or the inlink weight
};
std::optional<NodeInfo> node_info(const GraphData& graph, std::optional<std::uint32_t> focused,
                                  GraphMode mode);
// Selected, else hovered.
std::optional<std::uint32_t> focused_node(const GraphView& view);
// "1 node · 0 edges", with the running form while the layout runs.
std::string graph_stats(const GraphData& graph, bool running);

}  // namespace quarnel::app::screens
