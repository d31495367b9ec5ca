/*
 * Checks the pure view functions against hand-computed numbers: node radius and colour class, hit
 * testing, press and drag, zoom about an anchor, fit to a box, and the texts of the card and the
 * caps. The hit, drag and wheel cases share a 1000 × 600 canvas at (100, 50), so with no pan and
 * zoom 1 a world position is drawn at (600, 350) plus itself. A plain GraphView is changed in
 * place, so the steps within one case build on each other and their order matters.
 */
#include "app/screens/visualise/graph_view.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::screens {
namespace {

// The locale outlives a case, so it is set to English before each one and put back after, which
// keeps the German part of the last case out of the others.
class GraphViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
  void TearDown() override { set_current_locale("en"); }
};

// Depth 0, status 200, no edges and one label per node ("/p0", "/p1"); only the weights, which set
// the radii, differ.
GraphData graph_of(std::vector<float> weights) {
  GraphData g;
  for (std::size_t i = 0; i < weights.size(); ++i) {
    g.nodes.push_back({static_cast<std::uint32_t>(i), 0, weights[i], 200});
    g.labels.push_back("/p" + std::to_string(i));
  }
  return g;
}

// A 1000 x 600 canvas at (100, 50) in the window, zoom 1, no pan: the
// world origin sits at window point (600, 350).
GraphView view_at_origin() {
  GraphView v;
  v.bounds = {{100, 50}, {1000, 600}};
  return v;
}

TEST_F(GraphViewTest, RadiusColoursAndEdgeSampling) {
  EXPECT_FLOAT_EQ(node_radius(0, 1), 2);
  // √100 × 1.1 + 2 = 13; weight 10000 would give 112 and is held at 14. Weight 5 at zoom 0.02
  // gives about 4.46 × 0.254 = 1.13, so the lower limit of 1.6 applies.
  EXPECT_FLOAT_EQ(node_radius(100, 1), 13);
  EXPECT_FLOAT_EQ(node_radius(10000, 1), 14);
  EXPECT_FLOAT_EQ(node_radius(5, 0.02f), 1.6f);
  EXPECT_NEAR(node_radius(4, 2), 4.2f * std::pow(2.0f, 0.35f), 1e-5);

  const std::pair<std::uint16_t, StatusClass> statuses[] = {
      {200, StatusClass::ok},        {299, StatusClass::ok},    {301, StatusClass::redirect},
      {0, StatusClass::no_response}, {404, StatusClass::other}, {503, StatusClass::other},
      {101, StatusClass::other},     {600, StatusClass::other}};
  for (const auto& [status, cls] : statuses) EXPECT_EQ(status_class(status), cls) << status;
  EXPECT_EQ(depth_colour_index(0), 0u);
  EXPECT_EQ(depth_colour_index(3), 3u);
  EXPECT_EQ(depth_colour_index(7), 4u);

  // 17999 / 9000 rounds down to 1, so all 17999 edges are drawn; at 18000 every second one is,
  // which leaves 9000.
  const std::pair<std::size_t, std::size_t> steps[] = {
      {0, 1}, {17999, 1}, {18000, 2}, {27000, 3}, {90000, 10}};
  for (const auto& [edges, step] : steps) EXPECT_EQ(edge_step(edges), step) << edges;
}

TEST_F(GraphViewTest, HitTestTakesTheNearestWithinTheRadiusAndSlack) {
  const GraphData g = graph_of({0, 0, 0, 100});
  // Radius 2 at zoom 1, 5 with the slack.
  const std::vector<Vec2> positions = {{0, 0}, {4, 0}, {-4, 0}, {200, 0}};
  GraphView v = view_at_origin();
  EXPECT_EQ(node_at(v, positions, g, {601, 350}), 0u);  // nearer to 0 than to 1
  EXPECT_EQ(node_at(v, positions, g, {603, 350}), 1u);
  EXPECT_EQ(node_at(v, positions, g, {602, 350}), 0u);  // equal distances: the earlier node
  EXPECT_EQ(node_at(v, positions, g, {609, 350}), 1u);  // 5 px from node 1: the slack still holds
  EXPECT_FALSE(node_at(v, positions, g, {609.5f, 350}));
  EXPECT_EQ(node_at(v, positions, g, {800 + 16, 350}), 3u);  // radius 13 + 3
  EXPECT_FALSE(node_at(v, positions, g, {800 + 16.5f, 350}));
  EXPECT_FALSE(node_at(v, {}, g, {600, 350}));
  // Positions of a newer, larger graph than the one shown: only shared indexes count.
  const GraphData one = graph_of({0});
  // The point is 4 px from position 1, within its reach of 5, but the graph has only node 0, which
  // is 8 px away.
  EXPECT_FALSE(node_at(v, positions, one, {608, 350}));
}

TEST_F(GraphViewTest, PressSelectsDragPansAndMovesHover) {
  const GraphData g = graph_of({0, 0});
  const std::vector<Vec2> positions = {{0, 0}, {100, 0}};
  GraphView v;
  const CanvasBounds canvas{{100, 50}, {1000, 600}};
  on_mouse_down(v, canvas, positions, g, {600, 350});
  EXPECT_EQ(v.selected, 0u);
  EXPECT_TRUE(v.dragging);
  EXPECT_EQ(v.bounds, canvas);
  on_mouse_move(v, canvas, positions, g, {650, 370}, true);
  // The pointer is (50, 20) from the press, and that offset is added to the pan held at the press.
  EXPECT_EQ(v.pan, (Vec2{50, 20}));
  EXPECT_FALSE(v.auto_fit);
  EXPECT_EQ(v.selected, 0u);  // the view moved, the selection stays
  // Node 0 is now drawn at (650, 370), right under the pointer, yet a drag reports no hover.
  EXPECT_FALSE(v.hovered);
  on_mouse_up(v);
  EXPECT_FALSE(v.dragging);
  on_mouse_move(v, canvas, positions, g, {750, 370}, false);  // node 1 is now at 700 + 50
  EXPECT_EQ(v.hovered, 1u);
  on_mouse_down(v, canvas, positions, g, {300, 300});
  EXPECT_FALSE(v.selected);  // empty canvas clears the selection
  on_mouse_move(v, canvas, positions, g, {310, 300}, false);
  EXPECT_FALSE(v.dragging);  // a move without the button ends the drag
}

TEST_F(GraphViewTest, ZoomStaysWithinItsLimitsAndKeepsItsAnchor) {
  GraphView v;
  v.pan = {100, -50};
  zoom_in(v);
  // The zoom is multiplied by 1.3 and the pan scales with it, which keeps the canvas centre fixed.
  EXPECT_FLOAT_EQ(v.zoom, 1.3f);
  EXPECT_FLOAT_EQ(v.pan.x, 130);
  EXPECT_FLOAT_EQ(v.pan.y, -65);
  EXPECT_FALSE(v.auto_fit);
  v.zoom = 18;
  zoom_in(v);
  EXPECT_FLOAT_EQ(v.zoom, 20);
  const Vec2 pan = v.pan;
  // At the limit the zoom ratio is 20 / 20 = 1, so the pan must not creep.
  zoom_in(v);
  EXPECT_FLOAT_EQ(v.zoom, 20);
  EXPECT_EQ(v.pan, pan);
  v.zoom = 0.025f;
  // 0.025 / 1.3 is about 0.0192, below the lower limit.
  zoom_out(v);
  EXPECT_FLOAT_EQ(v.zoom, 0.02f);

  // The wheel: factor 1 + dy × 0.004, between 0.5 and 2; lines count 16 px.
  const struct {
    float dy;
    bool lines;
    float zoom;
  } wheels[] = {{100, false, 1.4f},     {250, false, 2},     {400, false, 2},
                {-125, false, 0.5f},    {-300, false, 0.5f}, {15.625f, true, 2},
                {-7.8125f, true, 0.5f}, {1, true, 1.064f}};
  // 250 px give exactly 1 + 250 × 0.004 = 2, and 15.625 lines × 16 px are the same 250 px; 400 px
  // would give 2.6 and are held at 2.
  for (const auto& w : wheels) {
    GraphView s = view_at_origin();
    s.auto_fit = true;
    on_scroll(s, w.dy, w.lines, {600, 350});
    EXPECT_NEAR(s.zoom, w.zoom, 1e-5) << w.dy;
    EXPECT_FALSE(s.auto_fit);
  }
  // The world point under the pointer stays under it.
  GraphView s = view_at_origin();
  s.pan = {10, 20};
  const Vec2 pointer{700, 400};
  // The world x under the pointer is 700 − 600 − 10 = 90. At zoom 1.4 it is drawn 126 px from the
  // origin, so the pan has to become −26.
  const float wx = (pointer.x - 600 - s.pan.x) / s.zoom;
  on_scroll(s, 100, false, pointer);
  EXPECT_NEAR(600 + s.pan.x + wx * s.zoom, pointer.x, 1e-3);
  GraphView top = view_at_origin();
  top.zoom = 20;
  on_scroll(top, 50, false, {700, 400});
  EXPECT_FLOAT_EQ(top.zoom, 20);
  EXPECT_EQ(top.pan, (Vec2{}));
}

TEST_F(GraphViewTest, FitKeepsFortyPixelsEachSide) {
  GraphView v;
  // 920 / 200 = 4.6 is less than 520 / 100 = 5.2, so the width decides; the box is centred on the
  // origin and needs no pan.
  fit_view(v, bounding_box(std::vector<Vec2>{{-100, -50}, {100, 50}}), {1000, 600});
  EXPECT_FLOAT_EQ(v.zoom, std::min(920.0f / 200, 520.0f / 100));
  EXPECT_EQ(v.pan, (Vec2{0, 0}));
  fit_view(v, bounding_box(std::vector<Vec2>{{10, 10}, {10, 10}}), {1000, 600});
  EXPECT_FLOAT_EQ(v.zoom, 12);  // one point: extent 1 × 1, capped
  EXPECT_FLOAT_EQ(v.pan.x, -120);
  fit_view(v, bounding_box(std::vector<Vec2>{{0, 0}, {100, 100}}), {0, 0});
  EXPECT_FLOAT_EQ(v.zoom, 0.2f);  // an unpainted canvas leaves 20 × 20
  const Box none = bounding_box({});
  EXPECT_EQ(none.min, (Vec2{-1, -1}));
  EXPECT_EQ(none.max, (Vec2{1, 1}));
  // Coordinates are skipped one by one: x comes from the second point, y from the first.
  const Box skipped = bounding_box(std::vector<Vec2>{{NAN, 5}, {3, NAN}});
  EXPECT_EQ(skipped.min, (Vec2{3, 5}));
}

TEST_F(GraphViewTest, InfoCardStatsAndCapLabels) {
  GraphData g = graph_of({3.14159f, 12});
  g.nodes[1].status = 0;
  // One label fewer than nodes: node 1 must still give a card, with an empty label.
  g.labels.pop_back();
  const auto first = node_info(g, 0u, GraphMode::Links);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->label, "/p0");
  EXPECT_EQ(first->last, "Inlink weight 3.1");
  const auto second = node_info(g, 1u, GraphMode::Links);
  EXPECT_EQ(second->label, "");
  EXPECT_EQ(second->status, "Status 0");
  EXPECT_EQ(second->last, "Inlink weight 12.0");
  EXPECT_EQ(node_info(g, 1u, GraphMode::Directories)->last, "Folder");
  EXPECT_FALSE(node_info(g, 2u, GraphMode::Links));
  EXPECT_FALSE(node_info(g, std::nullopt, GraphMode::Links));

  GraphView v;
  v.hovered = 1;
  EXPECT_EQ(focused_node(v), 1u);
  v.selected = 0;
  EXPECT_EQ(focused_node(v), 0u);

  EXPECT_EQ(graph_stats(graph_of({1}), false), "1 node · 0 links");
  EXPECT_EQ(max_node_labels(kMaxNodeChoices),
            (std::vector<std::string>{"500 nodes", "1,500 nodes", "3,000 nodes", "6,000 nodes"}));
  set_current_locale("de");
  EXPECT_NE(max_node_labels(kMaxNodeChoices)[1].find("1.500"), std::string::npos);
  const auto de = node_info(g, 0u, GraphMode::Links);
  EXPECT_NE(de->last.find("3,1"), std::string::npos);  // the language's decimal mark, as the counts
}

}  // namespace
}  // namespace quarnel::app::screens
