// Link score: a random-surfer rank over the followed internal links, then a
// logarithmic rescaling to 0..100. Both operations are pure and
// deterministic: the additions into every node happen in the order of the
// sorted, de-duplicated edge list, so the same graph always gives the same
// doubles.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace quarnel::analysis {

using ScoreEdge = std::pair<std::uint32_t, std::uint32_t>;  // (from node, to node)

// Raw ranks of the nodes 0..n-1. Self-links and edges naming a node outside
// 0..n-1 are dropped, repeated edges count once; a node without out-edges
// spreads its rank over every node. Stops after `max_iterations` or once the
// summed absolute change of one iteration is below `tolerance`.
std::vector<double> compute_link_score(std::uint32_t n, std::vector<ScoreEdge> edges,
                                       double damping, std::uint32_t max_iterations,
                                       double tolerance);

// The same with the edges already grouped by target: node t is linked from
// the nodes sources[start[t] .. start[t + 1]) (start has n + 1 entries),
// each group ascending and without repeats or self-links, and out_degree[i]
// counts node i's edges. Gives the same doubles as the edge list of those
// pairs; built this way, no second copy of the edges is ever held.
struct ScoreInEdges {
  std::vector<std::uint32_t> start;
  std::vector<std::uint32_t> sources;
  std::vector<std::uint32_t> out_degree;
};
std::vector<double> compute_link_score(std::uint32_t n, ScoreInEdges edges, double damping,
                                       std::uint32_t max_iterations, double tolerance);

// Every rank on a logarithmic scale from the lowest (0) to the highest (100);
// all 100 when the ranks are equal.
std::vector<double> scale_link_scores(const std::vector<double>& ranks);

}  // namespace quarnel::analysis
