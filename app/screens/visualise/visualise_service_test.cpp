// The folder tree on the service backend: a crawled site with a folder of
// redirects is drawn as a tree of named folders, each coloured by the worst
// status inside it.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>

#include "app/backend/service/service_backend_fixture.h"
#include "app/layout/tree_layout.h"
#include "app/screens/screen_test_support.h"
#include "app/screens/visualise/visualise_screen.h"

namespace quarnel::app::screens {
namespace {

using quarnel::testing::Response;

TEST(VisualiseOnTheService, FoldersAreATreeNamedAndColouredByTheWorstStatusInside) {
  use_english();
  app::testing::BackendSite env(8);
  // A hub that leads into the site and into a folder whose pages moved.
  env.server.serve("/hub.html", Response::html(R"(<a href="/">home</a><a href="/old/a.html">a</a>
<a href="/old/b.html">b</a>)"));
  env.server.redirect("/old/a.html", 301, "/");
  env.server.redirect("/old/b.html", 301, "/");
  core::CrawlConfig config = env.config(2);
  config.start_urls = {env.server.url("/hub.html")};
  ASSERT_TRUE(env.backend->start_crawl(config));
  ASSERT_TRUE(app::testing::eventually([&] { return env.backend->crawl_state() == CrawlState::finished; },
                                       std::chrono::seconds(120)));

  ScreenRecorder recorder;
  VisualiseScreen screen(recorder.context(env.backend));
  screen.resize(1200, 800);
  screen.show();
  screen.set_mode(GraphMode::Directories);
  ASSERT_TRUE(wait_until([&] { return !screen.graph()->nodes.empty(); }));
  // A tree has nothing to simulate: the run ends at its first cycle.
  ASSERT_TRUE(wait_until([&] { return !screen.running()->load(); }));
  settle();
  QTest::qWait(3 * LayoutTick::kIntervalMs);

  const GraphData& graph = *screen.graph();
  const auto label_of = [&](std::string_view prefix) -> std::optional<std::size_t> {
    for (std::size_t i = 0; i < graph.labels.size(); ++i) {
      if (graph.labels[i].starts_with(prefix)) return i;
    }
    return std::nullopt;
  };
  const std::optional<std::size_t> root = label_of("/  (");
  const std::optional<std::size_t> old = label_of("/old/  (");
  ASSERT_TRUE(root && old);
  EXPECT_EQ(graph.nodes[*old].status, 301);  // a folder of redirects is no "200"
  EXPECT_NE(graph.nodes[*root].status, 200);  // nor the site that holds it (its broken links make it 404)
  EXPECT_EQ(node_caption(graph.labels[*old]), "old/");

  // Laid out as a tree: the folder one level to the right of the root.
  const std::vector<Vec2>& at = *screen.positions();
  ASSERT_EQ(at.size(), graph.nodes.size());
  EXPECT_FLOAT_EQ(at[*old].x - at[*root].x, layout::kTreeLevelGap);

  // Near enough, the folders carry their names: text pixels beside a node.
  for (int i = 0; i < 6 && screen.view().zoom * layout::kTreeRowGap < 12.0f; ++i) screen.zoom_in();
  ASSERT_TRUE(screen.stage()->state().labels);
  QImage with_names(screen.stage()->size(), QImage::Format_ARGB32);
  screen.stage()->render(&with_names);
  CanvasState bare = screen.stage()->state();
  bare.labels = false;
  screen.stage()->set_state(bare);
  QImage without(screen.stage()->size(), QImage::Format_ARGB32);
  screen.stage()->render(&without);
  EXPECT_NE(with_names, without);
}

// Before the analysis has counted the inlinks (here: a crawl stopped short)
// no page is ranked or sized by them: the graph holds the pages nearest the
// start, every node of one size, and says its weights are not known.
TEST(VisualiseOnTheService, InlinksTheAnalysisHasNotCountedRankAndSizeNothing) {
  use_english();
  app::testing::BackendSite env(40, 36, 150);
  ASSERT_TRUE(env.backend->start_crawl(env.config(2)));
  ASSERT_TRUE(app::testing::eventually([&] { return env.backend->crawl_progress().crawled >= 8; },
                                       std::chrono::seconds(60)));
  env.backend->stop_crawl();
  ASSERT_TRUE(app::testing::eventually([&] { return env.backend->crawl_told().outcome == service::CrawlOutcome::stopped; },
                                       std::chrono::seconds(60)));
  const GraphData graph = env.backend->link_graph(5);
  ASSERT_FALSE(graph.nodes.empty());
  EXPECT_TRUE(graph.weights_pending);
  for (std::size_t i = 0; i < graph.nodes.size(); ++i) {
    EXPECT_FLOAT_EQ(graph.nodes[i].size, 1.0f) << graph.labels[i];
    if (i > 0) {
      EXPECT_LE(graph.nodes[i - 1].depth.value_or(UINT32_MAX), graph.nodes[i].depth.value_or(UINT32_MAX));
    }
  }
  const std::optional<NodeInfo> info = node_info(graph, 0, GraphMode::Links);
  ASSERT_TRUE(info);
  EXPECT_NE(info->last.find("\u2013"), std::string::npos) << info->last;
}

}  // namespace
}  // namespace quarnel::app::screens
