/*
 * Runs the screen against the demo backend through a wrapper that counts graph fetches, notes the
 * cap asked for and can hold a link fetch back. A reload raises a new run flag at once, the graph
 * arrives later, and the worker clears the flag when the layout ends, so the tests wait on those
 * signals before they compare positions, view or widgets. The last test needs no screen and checks
 * the demo backend's graphs themselves.
 */
#include "app/screens/visualise/visualise_screen.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "app/backend/demo/demo_backend.h"
#include "app/backend/forwarding_backend.h"
#include "app/screens/form_screens_test_support.h"
#include "app/screens/screen_test_support.h"

namespace quarnel::app::screens {
namespace {

// Both graph calls share last_cap, so it tells the cap of the latest fetch of either kind. The
// fields are atomic because fetches run off the test's thread while the test polls them.
class GraphWatch : public ForwardingBackend {
 public:
  explicit GraphWatch(BackendHandle inner) : ForwardingBackend(std::move(inner)) {}
  GraphData link_graph(std::uint64_t cap) override {
    while (hold_links.load()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Counted after the hold but before the inner call: a count of 1 means the fetch was let
    // through, not that its graph has reached the screen.
    ++links;
    last_cap = cap;
    return inner_->link_graph(cap);
  }
  GraphData directory_graph(std::uint64_t cap) override {
    ++directories;
    last_cap = cap;
    return inner_->directory_graph(cap);
  }
  std::atomic<bool> hold_links{false};  // a slow link graph: its fetch waits until cleared
  std::atomic<int> links{0};
  std::atomic<int> directories{0};
  std::atomic<std::uint64_t> last_cap{0};
};

class VisualiseScreenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    use_english();
    demo_ = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
    backend_ = std::make_shared<GraphWatch>(demo_);
    screen_ = std::make_unique<VisualiseScreen>(recorder_.context(backend_));
    screen_->resize(1200, 800);
    screen_->show();
  }
  void TearDown() override {
    // The screen goes first, so that settle() runs whatever its tasks left queued while the
    // backend and recorder still exist.
    screen_.reset();
    settle();
  }
  // Waits for the graph of the latest reload and for its layout to settle.
  void settled() {
    // The flag is read afresh on each poll, since every reload replaces it. After it clears, the
    // tick still syncs twice, at most about 66 ms, which the wait of 3 x 33 = 99 ms covers.
    ASSERT_TRUE(wait_until([&] { return !screen_->running()->load(); }));
    settle();
    QTest::qWait(3 * LayoutTick::kIntervalMs);
  }

  ScreenRecorder recorder_;
  std::shared_ptr<demo::DemoBackend> demo_;
  std::shared_ptr<GraphWatch> backend_;
  std::unique_ptr<VisualiseScreen> screen_;
};

TEST_F(VisualiseScreenTest, NothingIsFetchedUntilShownThenTheLayoutRunsAndSettles) {
  settle();
  EXPECT_EQ(backend_->links.load(), 0);
  EXPECT_FALSE(screen_->running()->load());
  screen_->reload();
  EXPECT_TRUE(screen_->running()->load());
  ASSERT_TRUE(wait_until([&] { return !screen_->graph()->nodes.empty(); }));
  EXPECT_EQ(backend_->last_cap.load(), 1500u);
  // Holds before any tick has synced, because the positions are replaced together with the graph.
  EXPECT_EQ(screen_->positions()->size(), screen_->graph()->nodes.size());
  settled();
  EXPECT_EQ(screen_->positions()->size(), screen_->graph()->nodes.size());
  {
    // The layout is shared with its worker thread, so it is read under its mutex.
    std::lock_guard lock(screen_->layout()->mutex);
    EXPECT_EQ(screen_->layout()->layout.steps, 306u);
    EXPECT_EQ(*screen_->positions(),
              screen_->layout()->layout.positions);  // the last sync came after the last step
  }
  // Fitted into the canvas with a margin.
  const Box box = bounding_box(*screen_->positions());
  const CanvasBounds canvas = screen_->canvas_bounds()->load();
  EXPECT_GT(canvas.size.x, 0);
  // The 80 pixels are both side margins together and 0.5 absorbs rounding: a canvas 1000 wide
  // allows a drawing of up to 920.5.
  EXPECT_LE((box.max.x - box.min.x) * screen_->view().zoom, canvas.size.x - 80 + 0.5f);
  EXPECT_LE(screen_->view().zoom, 12);
  // repaint() paints before it returns, so the drawn counts below belong to the settled layout.
  screen_->stage()->repaint();
  EXPECT_GT(screen_->stage()->drawn_nodes(), 0u);
  EXPECT_GT(screen_->stage()->drawn_edges(), 0u);
  EXPECT_NE(screen_->findChild<QLabel*>("vz-stats")->text().toStdString().find("nodes"),
            std::string::npos);
}

TEST_F(VisualiseScreenTest, ModeButtonsFetchOnlyOnAChangeAndTheSameCapStillReloads) {
  screen_->reload();
  settled();
  screen_->on_mouse_down({600, 400});
  screen_->findChild<QPushButton*>("vz-links")->click();
  settle();
  EXPECT_EQ(backend_->links.load(), 1);
  screen_->findChild<QPushButton*>("vz-dirs")->click();
  // Checked without waiting: the click itself resets the selection and the fit, before the folder
  // graph arrives.
  EXPECT_FALSE(screen_->view().selected);
  EXPECT_TRUE(screen_->view().auto_fit);
  ASSERT_TRUE(wait_until([&] { return backend_->directories.load() == 1; }));
  screen_->findChild<QPushButton*>("vz-dirs")->click();
  settle();
  EXPECT_EQ(backend_->directories.load(), 1);
  screen_->choose_max_nodes(1);  // 1500 again
  ASSERT_TRUE(wait_until([&] { return backend_->directories.load() == 2; }));
  screen_->choose_max_nodes(0);
  ASSERT_TRUE(wait_until([&] { return backend_->directories.load() == 3; }));
  EXPECT_EQ(backend_->last_cap.load(), 500u);
  // Options are indexes into the cap choices, 0 to 3, so 4 is ignored and both the count and the
  // cap of 500 stay.
  screen_->choose_max_nodes(4);  // no such option
  settle();
  EXPECT_EQ(backend_->directories.load(), 3);
  EXPECT_EQ(screen_->max_nodes(), 500u);
}

TEST_F(VisualiseScreenTest, AGraphFetchedForAnEarlierReloadIsDroppedWhenItComesLate) {
  // Set before the reload, or the fetch could pass the wait loop before it is held.
  backend_->hold_links = true;
  screen_->reload();  // the links graph, held back
  screen_->set_mode(GraphMode::Directories);
  ASSERT_TRUE(wait_until([&] { return backend_->directories.load() == 1 && !screen_->graph()->nodes.empty(); }));
  // This copy keeps the folder graph alive, so the pointer comparison below cannot match a newer
  // graph placed at the same address.
  const SharedGraph folders = screen_->graph();
  ASSERT_TRUE(folders->labels.front().starts_with("/  (")) << folders->labels.front();
  backend_->hold_links = false;
  ASSERT_TRUE(wait_until([&] { return backend_->links.load() == 1; }));
  settle();
  EXPECT_EQ(screen_->graph().get(), folders.get()) << screen_->graph()->labels.front();
  EXPECT_EQ(screen_->mode(), GraphMode::Directories);
}

TEST_F(VisualiseScreenTest, ColouringKeepsTheViewAndAManualZoomStopsTheFitUntilFitIsPressed) {
  screen_->reload();
  settled();
  screen_->zoom_in();
  EXPECT_FALSE(screen_->view().auto_fit);
  // A copy, since view() returns a reference to the view that the later clicks change.
  const GraphView before = screen_->view();
  screen_->findChild<QPushButton*>("vz-depth")->click();
  EXPECT_EQ(screen_->colour_by(), ColourBy::Depth);
  EXPECT_EQ(screen_->view().zoom, before.zoom);
  EXPECT_EQ(screen_->view().pan, before.pan);
  EXPECT_EQ(screen_->stage()->state().colour_by, ColourBy::Depth);
  screen_->findChild<QPushButton*>("vz-fit")->click();
  EXPECT_TRUE(screen_->view().auto_fit);
  EXPECT_LE(screen_->view().zoom, 12);
  EXPECT_LT(screen_->view().zoom, before.zoom);
}

TEST_F(VisualiseScreenTest, AReloadStopsTheRunningLayoutAndTheScreenGoingStopsItsWorker) {
  ASSERT_TRUE(demo_->open_crawl("c-2026-11-04-2"));  // 21,330 pages: a layout that takes a while
  screen_->choose_max_nodes(3);
  ASSERT_TRUE(wait_until([&] { return !screen_->graph()->nodes.empty(); }));
  // The copy shares the flag with the worker, so it can still be read after a reload has replaced
  // it or the screen is gone.
  const RunFlag first = screen_->running();
  ASSERT_TRUE(first->load());
  screen_->reload();
  EXPECT_FALSE(first->load());
  EXPECT_TRUE(screen_->running()->load());
  const RunFlag second = screen_->running();
  screen_.reset();
  EXPECT_FALSE(second->load());
}

// The layout's ticks draw the screen while the node-cap menu is open: the
// menu and its button stay, the pick applies, and the controls and legend
// keep the widgets they had.
TEST_F(VisualiseScreenTest, LayoutTicksLeaveAnOpenMenuAndTheControlsInPlace) {
  screen_->reload();
  settled();
  auto* cap = screen_->findChild<QPushButton*>("vz-max");
  ASSERT_NE(cap, nullptr);
  QPointer<QMenu> menu(cap->menu());
  const ::quarnel::app::screens::testing::WidgetCensus census(screen_->findChild<QWidget*>("vz-legend"));
  bool alive = false;
  // Armed before showMenu(), which blocks in its own event loop until the menu closes; the steps
  // below run inside that loop.
  QTimer::singleShot(50, screen_.get(), [&] {
    screen_->reload();  // a fetch and a layout run, each tick a draw
    QTest::qWait(4 * LayoutTick::kIntervalMs);
    // Switching to depth and back exercises both sets of legend entries and ends on the colouring
    // the census was taken in.
    screen_->set_colour_by(ColourBy::Depth);
    screen_->set_colour_by(ColourBy::Status);
    // Recorded before the pick, as the menu is closed by the time the test can check it. The
    // QPointer turns null if the menu is destroyed, which makes this false.
    alive = menu && menu->isVisible() && screen_->findChild<QPushButton*>("vz-max") == cap;
    if (menu) menu->actions()[0]->trigger();
    // trigger() applies the pick but does not close the popup; without this, showMenu() would not
    // return.
    if (menu) menu->close();
  });
  cap->showMenu();
  EXPECT_TRUE(alive);
  settled();
  EXPECT_EQ(backend_->last_cap.load(), kMaxNodeChoices[0]);
  EXPECT_EQ(census.gone(), 0u);
  EXPECT_EQ(census.added(), 0u);
}

TEST(VisualGraphLimits, GraphsKeepTheirCapAndTheirIndexes) {
  use_english();
  auto demo = std::make_shared<demo::DemoBackend>(std::make_shared<demo::InstantDemoClock>());
  ASSERT_TRUE(demo->open_crawl("c-2026-11-04-2"));
  for (std::uint64_t cap : kMaxNodeChoices) {
    for (const GraphData& g : {demo->link_graph(cap), demo->directory_graph(cap)}) {
      EXPECT_LE(g.nodes.size(), cap);
      EXPECT_FALSE(g.nodes.empty());
      EXPECT_EQ(g.labels.size(), g.nodes.size());
      // Edges name their ends by index, so a node's id has to equal its place in the list: with
      // 500 nodes, ids run from 0 to 499.
      for (std::size_t i = 0; i < g.nodes.size(); ++i) ASSERT_EQ(g.nodes[i].id, i);
      for (const auto& [from, to] : g.edges) {
        ASSERT_LT(from, g.nodes.size());
        ASSERT_LT(to, g.nodes.size());
      }
    }
  }
  demo->clear_crawl();
  // With no crawl open the graph is empty.
  EXPECT_TRUE(demo->link_graph(500).nodes.empty());
}

}  // namespace
}  // namespace quarnel::app::screens
