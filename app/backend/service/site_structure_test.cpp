/*
 * Checks the label texts, the folder tree and both graph builders on small hand-written lists,
 * without a service or a stored crawl. The folder lists are written parent first, the order the
 * builders rely on. Sizes and edges are compared with figures that can be worked out by hand from
 * the input.
 */
#include "app/backend/service/site_structure.h"

#include <gtest/gtest.h>

#include <optional>

namespace quarnel::app {
namespace {

// A folder of `pages` pages and, unless said, no other URLs.
service::DirectoryNode folder(std::string url, std::uint64_t depth, std::uint64_t pages,
                              std::uint16_t worst_status = 200, std::optional<std::uint64_t> urls = std::nullopt) {
  // Filled by position, so the values must follow the record's field order. Without a URL count
  // the page count is used, which makes the tree's figure equal the pages.
  return {std::move(url), "", pages, 0, depth, worst_status, urls.value_or(pages)};
}

TEST(SiteStructure, LabelsOfPathsAndDurations) {
  const std::pair<std::string, std::string> paths[] = {
      {"https://s.test", "/"},          {"https://s.test/a/b?x=1", "/a/b?x=1"}, {"host/a", "/a"},
      {"https://s.test/?u=http://x/y", "/?u=http"}, {"", "/"},
  };
  // The streamed URL names the failing pair, since all pairs share this one line.
  for (const auto& [url, label] : paths) EXPECT_EQ(path_label(url), label) << url;
  const std::pair<std::uint64_t, std::string> durations[] = {
      {999, "999"}, {1000, "1s"}, {1500, "1.5s"}, {3000, "3s"}, {0, "0"}};
  for (const auto& [ms, label] : durations) EXPECT_EQ(duration_label(ms), label) << ms;

  const auto bars = label_time_buckets({{100, 0, 4}, {250, 100, 2}, {std::nullopt, 3000, 1}});
  // Stops the test here on a wrong count, before the indexing below could read past the end.
  ASSERT_EQ(bars.size(), 3u);
  EXPECT_EQ(bars[0], (HistogramBar{"<100", 4}));
  EXPECT_EQ(bars[1], (HistogramBar{"250", 2}));
  EXPECT_EQ(bars[2], (HistogramBar{">3s", 1}));
}

TEST(SiteStructure, TheTreeNestsEachFolderUnderTheNearestShallowerOne) {
  // The doubled slash checks that names end in exactly one. "/z/" at depth 1 closes both depth 3
  // and the earlier depth 1, and the second depth 0 closes everything and starts a new root.
  const auto tree = build_directory_tree({folder("https://s.test/", 0, 10), folder("https://s.test/a//", 1, 4),
                                          folder("https://s.test/a/b/c/", 3, 2), folder("https://s.test/z/", 1, 1),
                                          folder("https://t.test/", 0, 5)});
  ASSERT_EQ(tree.size(), 2u);
  EXPECT_EQ(tree[0].name, "/");
  ASSERT_EQ(tree[0].children.size(), 2u);
  EXPECT_EQ(tree[0].children[0].name, "/a/");
  EXPECT_EQ(tree[0].children[1].name, "/z/");
  ASSERT_EQ(tree[0].children[0].children.size(), 1u);  // depth 3 under depth 1, none between
  EXPECT_EQ(tree[0].children[0].children[0].name, "/a/b/c/");
  EXPECT_EQ(tree[0].children[0].children[0].pages, 2u);
  EXPECT_EQ(tree[1].pages, 5u);
}

// A folder of images alone is a folder of the site: the tree lists it with
// its URLs, while the folder graph, which sizes folders by pages, leaves it out.
TEST(SiteStructure, AFolderWithoutPagesIsInTheTreeButNotInTheGraph) {
  // The root's 10 URLs are its 3 pages and the 7 images, so a mix-up of the two counts would show.
  const std::vector<service::DirectoryNode> folders = {folder("https://s.test/", 0, 3, 200, 10),
                                                       folder("https://s.test/blog/", 1, 3),
                                                       folder("https://s.test/img/", 1, 0, 404, 7)};
  const auto tree = build_directory_tree(folders);
  ASSERT_EQ(tree.size(), 1u);
  EXPECT_EQ(tree[0].pages, 10u);
  ASSERT_EQ(tree[0].children.size(), 2u);
  EXPECT_EQ(tree[0].children[1].name, "/img/");
  EXPECT_EQ(tree[0].children[1].pages, 7u);
  // The limit of 10 is above the number of folders, so "/img/" can only be missing because it has
  // no pages.
  EXPECT_EQ(build_directory_graph(folders, 10).labels,
            (std::vector<std::string>{"/  (3 pages)", "/blog/  (3 pages)"}));
}

TEST(SiteStructure, TheFolderGraphShowsTheFirstFoldersBreadthFirst) {
  // "/a/x/" stands before "/b/" in the list, so taking the first three entries would differ from
  // going breadth first.
  const std::vector<service::DirectoryNode> folders = {folder("https://s.test/", 0, 9, 404),
                                                       folder("https://s.test/a/", 1, 4, 301),
                                                       folder("https://s.test/a/x/", 2, 1, 301),
                                                       folder("https://s.test/b/", 1, 3, 404)};
  // A limit of 0 is an empty graph, not an unlimited one.
  EXPECT_TRUE(build_directory_graph(folders, 0).nodes.empty());
  const auto one = build_directory_graph(folders, 1);
  EXPECT_EQ(one.nodes.size(), 1u);
  EXPECT_TRUE(one.edges.empty());
  EXPECT_EQ(one.labels, std::vector<std::string>{"/  (9 pages)"});
  // The square root of 9 pages, plus 1.
  EXPECT_FLOAT_EQ(one.nodes[0].size, 4.0f);
  EXPECT_EQ(one.nodes[0].status, 404);  // the folder's worst

  // Three shown: the root and both depth-1 folders, not the deeper one.
  const auto three = build_directory_graph(folders, 3);
  EXPECT_EQ(three.labels, (std::vector<std::string>{"/  (9 pages)", "/a/  (4 pages)", "/b/  (3 pages)"}));
  // Edges use node ids and not list positions: "/b/" is fourth in the list but the third node
  // shown, so its id is 2.
  EXPECT_EQ(three.edges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}, {0, 2}}));
  EXPECT_EQ(three.nodes[1].status, 301);  // a folder of redirects is no "200"
  EXPECT_EQ(three.nodes[2].status, 404);

  // Without the root shown, a deeper folder links to the nearest shown one.
  const auto deep = build_directory_graph({folder("https://s.test/a/", 1, 1), folder("https://s.test/a/x/y/", 3, 1)}, 5);
  // No folder has depth 0 or 2; those passes pick nothing and the depth-3 folder still links to
  // the one at depth 1.
  EXPECT_EQ(deep.edges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 1}}));
}

TEST(SiteStructure, TheLinkGraphKeepsOneEdgePerPairAndNoLoops) {
  const std::vector<GraphPage> pages = {{"https://s.test/", 0, 3, 200}, {"https://s.test/a", 1, 1, 404}};
  // Node 1 is "/a": its link to itself, the second link to the root and the outside page all fall
  // away, leaving the edge from 1 to 0. Its entry comes before node 0's, as entries may arrive in
  // any order.
  const auto graph = build_link_graph(
      pages, {{1, {"https://s.test/a", "https://s.test/", "https://s.test/", "https://else.test/"}}, {0, {}}});
  EXPECT_EQ(graph.labels, (std::vector<std::string>{"/", "/a"}));
  // Here the size grows linearly, 3 inlinks plus 1, unlike in the folder graph.
  EXPECT_FLOAT_EQ(graph.nodes[0].size, 4.0f);
  EXPECT_EQ(graph.nodes[1].status, 404);
  EXPECT_EQ(graph.edges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{1, 0}}));
  EXPECT_TRUE(build_link_graph(pages, {{0, {"https://else.test/"}}}).edges.empty());
}

}  // namespace
}  // namespace quarnel::app
