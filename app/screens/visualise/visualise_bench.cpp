// The visualisation at its node limit: the link graph of the demo backend's
// largest canned crawl capped at 6,000 pages. First the force layout's steps
// per second over one undisturbed run (306 steps); then frames per second
// while panning the laid-out graph, our stage beside a bare QGraphicsScene
// (one ellipse item per node, one line item per drawn edge, antialiased, in
// a QGraphicsView) drawing the same nodes and edges into the same offscreen
// picture, frame for frame with the same pan, alternating in one run.
// Last line: "visualise: <steps> steps/s, <fps> fps, ratio <x> vs qgraphicsscene"
// (x = our frames per second over the scene's; target: at least 1).
#include <QApplication>
#include <QGraphicsEllipseItem>
#include <QGraphicsLineItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <chrono>
#include <cstdio>
#include <memory>

#include "app/backend/demo/demo_backend.h"
#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/layout/force_layout.h"
#include "app/screens/visualise/graph_stage.h"
#include "app/screens/visualise/graph_view.h"
#include "app/screens/visualise/layout_run.h"
#include "testing/bench_peer.h"

namespace {

using namespace quarnel::app;
using namespace quarnel::app::screens;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1280;
constexpr int kHeight = 800;
// Each measurement draws frames for about this long (at least a few frames).
constexpr double kSecondsPerMeasure = 3.0;
constexpr int kMinFrames = 5;

// Frames per second of `draw(frame)` repeated with frames 0, 1, 2, ...
template <class F>
double frames_per_second(F draw) {
  const auto start = Clock::now();
  int frames = 0;
  double seconds = 0;
  while (frames < kMinFrames || seconds < kSecondsPerMeasure) {
    draw(frames++);
    seconds = std::chrono::duration<double>(Clock::now() - start).count();
  }
  return frames / seconds;
}

CanvasColours bench_colours() {
  CanvasColours c;
  c.edge = QColor(0x47, 0x5b, 0x5e, 72);
  c.status = {QColor(0x11, 0x70, 0x4a), QColor(0x15, 0x59, 0xb0), QColor(0x47, 0x5b, 0x5e),
              QColor(0xb8, 0x1f, 0x3b)};
  c.depth = {QColor(0xb2, 0x73, 0x00), QColor(0x0e, 0x7c, 0x86), QColor(0xd4, 0x53, 0x1f),
             QColor(0x2c, 0x6f, 0xd1), QColor(0x1a, 0x8f, 0x5f)};
  c.highlight = Qt::black;
  return c;
}

// The pan of frame i: a slow circle, so every frame draws a different view.
Vec2 pan_of(int frame) {
  const float t = static_cast<float>(frame) * 0.05f;
  return {std::cos(t) * 120.0f, std::sin(t) * 80.0f};
}

double our_fps(const SharedGraph& graph, const Positions& positions, float zoom) {
  auto bounds = std::make_shared<CanvasCell>();
  GraphStage stage(bounds);
  stage.resize(kWidth, kHeight);
  QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  CanvasState state;
  state.graph = graph;
  state.positions = positions;
  state.zoom = zoom;
  state.colours = bench_colours();
  return frames_per_second([&](int i) {
    state.pan = pan_of(i);
    stage.set_state(state);
    frame.fill(Qt::white);
    stage.render(&frame);
  });
}

double scene_fps(const GraphData& graph, const std::vector<Vec2>& positions, float zoom) {
  QGraphicsScene scene;
  const CanvasColours colours = bench_colours();
  const QPen edge_pen(colours.edge, 1.0 / zoom);  // 1 px on screen, as ours
  const std::size_t step = edge_step(graph.edges.size());
  for (std::size_t e = 0; e < graph.edges.size(); e += step) {
    const auto [s, t] = graph.edges[e];
    scene.addLine(positions[s].x, positions[s].y, positions[t].x, positions[t].y, edge_pen);
  }
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    const float r = node_radius(graph.nodes[i].size, zoom) / zoom;
    scene.addEllipse(positions[i].x - r, positions[i].y - r, 2 * r, 2 * r, Qt::NoPen,
                     node_colour(graph.nodes[i], ColourBy::Status, colours));
  }
  QGraphicsView view(&scene);
  view.resize(kWidth, kHeight);
  view.setRenderHint(QPainter::Antialiasing, true);
  view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  view.setFrameShape(QFrame::NoFrame);
  view.setSceneRect(-1e5, -1e5, 2e5, 2e5);
  view.scale(zoom, zoom);
  QImage frame(kWidth, kHeight, QImage::Format_ARGB32_Premultiplied);
  return frames_per_second([&](int i) {
    const Vec2 pan = pan_of(i);
    view.centerOn(-pan.x / zoom, -pan.y / zoom);
    frame.fill(Qt::white);
    QPainter painter(&frame);
    view.render(&painter, QRectF(0, 0, kWidth, kHeight), view.viewport()->rect());
  });
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  register_translations();
  set_current_locale("en");
  demo::DemoBackend backend(std::make_shared<demo::InstantDemoClock>());
  if (auto opened = backend.open_crawl("c-2026-11-04-2"); !opened)
    quarnel::testing::peer_unavailable("visualise", opened.error());
  const std::uint64_t cap = std::end(kMaxNodeChoices)[-1];
  auto graph = std::make_shared<const GraphData>(backend.link_graph(cap));
  if (graph->nodes.empty())
    quarnel::testing::peer_unavailable("visualise", "the demo crawl gave no graph");

  // One undisturbed run, timed step by step: the worker's cycles without their pauses.
  auto shared = make_shared_layout(*graph);
  RunFlag running = make_run_flag(true);
  const auto start = Clock::now();
  while (layout_cycle(running, *shared)) {
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  const double steps_per_second = shared->layout.steps / seconds;

  auto positions = std::make_shared<const std::vector<Vec2>>(copy_positions(*shared));
  GraphView view;
  fit_view(view, bounding_box(*positions), {kWidth, kHeight});

  // Alternating rounds; the best of each, so a busy moment of the machine hurts neither more.
  double ours = 0;
  double theirs = 0;
  for (int round = 0; round < 3; ++round) {
    ours = std::max(ours, our_fps(graph, positions, view.zoom));
    theirs = std::max(theirs, scene_fps(*graph, *positions, view.zoom));
  }
  std::printf(
      "%zu nodes, %zu edges (%zu drawn); layout %u steps in %.2f s; panning %dx%d: ours %.1f fps, "
      "QGraphicsScene %.1f fps\n",
      graph->nodes.size(), graph->edges.size(),
      (graph->edges.size() + edge_step(graph->edges.size()) - 1) / edge_step(graph->edges.size()),
      shared->layout.steps, seconds, kWidth, kHeight, ours, theirs);
  std::printf("visualise: %.0f steps/s, %.0f fps, ratio %.2f vs qgraphicsscene\n", steps_per_second,
              ours, quarnel::testing::measured_ratio("visualise", "qgraphicsscene", ours, theirs));
  return 0;
}
