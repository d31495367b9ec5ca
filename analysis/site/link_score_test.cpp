#include "analysis/site/link_score.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <random>
#include <sstream>

#include "testing/oracle.h"
#include "testing/program_run.h"
#include "testing/temp_dir.h"

namespace quarnel::analysis {
namespace {

std::vector<double> rank(std::uint32_t n, std::vector<ScoreEdge> edges,
                         std::uint32_t iterations = 100) {
  return compute_link_score(n, std::move(edges), 0.85, iterations, 1e-10);
}

TEST(LinkScore, SmallGraphs) {
  EXPECT_TRUE(rank(0, {}).empty());
  EXPECT_TRUE(scale_link_scores({}).empty());

  // One node: rank 1, score 100.
  EXPECT_EQ(rank(1, {}), std::vector<double>{1.0});
  EXPECT_EQ(scale_link_scores(rank(1, {})), std::vector<double>{100.0});

  // A -> B: A scores 0, B 100.
  EXPECT_EQ(scale_link_scores(rank(2, {{0, 1}})), (std::vector<double>{0.0, 100.0}));

  // No edges: every rank stays 1/n, every score 100.
  const auto flat = rank(4, {});
  for (double v : flat) EXPECT_EQ(v, 0.25);
  EXPECT_EQ(scale_link_scores(flat), std::vector<double>(4, 100.0));
}

// Edges handed over grouped by target give the edge list's doubles exactly.
TEST(LinkScore, EdgesGroupedByTargetGiveTheSameRanks) {
  std::mt19937 random(7);
  const std::uint32_t n = 300;
  std::vector<ScoreEdge> edges;
  for (int k = 0; k < 3000; ++k) edges.emplace_back(random() % n, random() % (k % 4 == 0 ? 20 : n));
  std::vector<ScoreEdge> clean = edges;
  std::erase_if(clean, [](const ScoreEdge& e) { return e.first == e.second; });
  std::sort(clean.begin(), clean.end(), [](const ScoreEdge& a, const ScoreEdge& b) {
    return std::pair(a.second, a.first) < std::pair(b.second, b.first);
  });
  clean.erase(std::unique(clean.begin(), clean.end()), clean.end());
  ScoreInEdges in;
  in.start.assign(n + 1, 0);
  in.out_degree.assign(n, 0);
  for (const auto& [from, to] : clean) {
    ++in.start[to + 1];
    ++in.out_degree[from];
    in.sources.push_back(from);
  }
  for (std::uint32_t i = 0; i < n; ++i) in.start[i + 1] += in.start[i];
  EXPECT_EQ(compute_link_score(n, std::move(in), 0.85, 100, 1e-10), rank(n, edges));
  EXPECT_TRUE(compute_link_score(0, ScoreInEdges{}, 0.85, 100, 1e-10).empty());
}

TEST(LinkScore, IgnoredEdgesAndRepeats) {
  // Self-links and edges outside 0..n-1 are dropped: node 0 stays dangling.
  EXPECT_EQ(rank(3, {{0, 0}, {0, 7}, {9, 1}, {1, 2}}), rank(3, {{1, 2}}));
  // Five links weigh as one.
  EXPECT_EQ(rank(3, {{0, 1}, {0, 1}, {0, 1}, {0, 1}, {0, 1}, {1, 2}}), rank(3, {{0, 1}, {1, 2}}));
  // Edge order does not matter.
  EXPECT_EQ(rank(4, {{3, 1}, {0, 1}, {2, 3}, {1, 0}}), rank(4, {{0, 1}, {1, 0}, {2, 3}, {3, 1}}));
}

TEST(LinkScore, IterationLimit) {
  // The start vector with no iterations.
  EXPECT_EQ(rank(3, {{0, 1}}, 0), std::vector<double>(3, 1.0 / 3.0));
  // A cycle of two with a dangling third node converges slowly: the limit
  // stops it, and the result is that of the last iteration run.
  const std::vector<ScoreEdge> edges{{0, 1}, {1, 0}, {2, 0}, {1, 2}};
  const auto one = rank(3, edges, 1);
  const auto two = rank(3, edges, 2);
  EXPECT_NE(one, two);
  // One iteration by hand: node 0 gets 1/3 * .85 from node 2 and half of
  // node 1's share; node 2 gets the other half.
  const double base = 0.15 / 3.0;
  const double third = 1.0 / 3.0;
  EXPECT_DOUBLE_EQ(one[0], base + third * 0.85 + third * 0.85 / 2);
  EXPECT_DOUBLE_EQ(one[1], base + third * 0.85);
  EXPECT_DOUBLE_EQ(one[2], base + third * 0.85 / 2);
}

TEST(LinkScore, DanglingMassIsSpread) {
  // 0 -> 1, 1 has no out-links: its rank goes back to everyone.
  const auto r = rank(2, {{0, 1}});
  EXPECT_NEAR(r[0] + r[1], 1.0, 1e-12);
  EXPECT_GT(r[1], r[0]);
}

TEST(LinkScore, ScaleIsLogarithmic) {
  const auto s = scale_link_scores({1.0, 10.0, 100.0});
  EXPECT_DOUBLE_EQ(s[0], 0.0);
  EXPECT_DOUBLE_EQ(s[1], 50.0);
  EXPECT_DOUBLE_EQ(s[2], 100.0);
  // Not-a-number values take no part in the bounds.
  const auto with_nan = scale_link_scores({1.0, std::nan(""), 100.0});
  EXPECT_DOUBLE_EQ(with_nan[0], 0.0);
  EXPECT_DOUBLE_EQ(with_nan[2], 100.0);
}

// Ranks beside networkx's pagerank on a generated graph with dangling
// nodes, repeated edges and self-links. networkx's own power iteration is
// used: its default entry point needs scipy, which Debian cannot install
// beside Boost 1.81.
TEST(LinkScore, AgreesWithNetworkx) {
  QUARNEL_NEEDS_ORACLE(quarnel::testing::python_modules_available({"networkx"}), "python3-networkx",
                       quarnel::testing::apt_install("python3-networkx"));
  std::mt19937 random(7);
  const std::uint32_t n = 300;
  std::vector<ScoreEdge> edges;
  for (std::uint32_t i = 0; i < n; ++i) {
    if (i % 11 == 0) continue;  // dangling
    const std::uint32_t out = 1 + random() % 8;
    for (std::uint32_t k = 0; k < out; ++k) edges.emplace_back(i, random() % (i % 3 ? n : n / 4));
  }
  const auto ours = rank(n, edges);

  quarnel::testing::TempDir dir("quarnel-pagerank");
  std::ostringstream text;
  for (auto [a, b] : edges) {
    if (a != b) text << a << ' ' << b << '\n';
  }
  const auto edge_file = dir.write("edges.txt", text.str());
  const auto script = dir.write("pagerank.py",
                                "import sys, networkx as nx\n"
                                "g = nx.DiGraph()\n"
                                "g.add_nodes_from(range(int(sys.argv[2])))\n"
                                "for line in open(sys.argv[1]):\n"
                                "    a, b = line.split()\n"
                                "    g.add_edge(int(a), int(b))\n"
                                "from networkx.algorithms.link_analysis import pagerank_alg\n"
                                "pr = pagerank_alg._pagerank_python(g, alpha=0.85, max_iter=1000,"
                                " tol=1e-13)\n"
                                "for i in range(int(sys.argv[2])):\n"
                                "    print(repr(pr[i]))\n");
  auto run = quarnel::testing::run_program(
      {quarnel::testing::kDebianPython, script.string(), edge_file.string(), std::to_string(n)});
  ASSERT_TRUE(run.ok()) << run.error();
  ASSERT_EQ(run->exit_code, 0) << run->output;
  std::istringstream lines(run->output);
  std::vector<double> theirs;
  for (double v; lines >> v;) theirs.push_back(v);
  ASSERT_EQ(theirs.size(), n);
  for (std::uint32_t i = 0; i < n; ++i) EXPECT_NEAR(ours[i], theirs[i], 1e-9) << "node " << i;
  // The same order, node by node.
  std::vector<std::uint32_t> by_ours(n), by_theirs(n);
  std::iota(by_ours.begin(), by_ours.end(), 0);
  std::iota(by_theirs.begin(), by_theirs.end(), 0);
  auto order = [](const std::vector<double>& r) {
    return [&r](std::uint32_t a, std::uint32_t b) {
      return std::abs(r[a] - r[b]) > 1e-12 ? r[a] > r[b] : a < b;
    };
  };
  std::sort(by_ours.begin(), by_ours.end(), order(ours));
  std::sort(by_theirs.begin(), by_theirs.end(), order(theirs));
  EXPECT_EQ(by_ours, by_theirs);
}

}  // namespace
}  // namespace quarnel::analysis
