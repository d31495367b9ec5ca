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

// The same with the edges given by source: node i links the nodes
// targets[start[i] .. start[i + 1]) (start has n + 1 entries). Gives the same
// doubles as the edge list of those pairs.
std::vector<double> compute_link_score(std::uint32_t n, const std::vector<std::uint32_t>& start,
                                       std::vector<std::uint32_t> targets, double damping,
                                       std::uint32_t max_iterations, double tolerance);

// Every rank on a logarithmic scale from the lowest (0) to the highest (100);
// all 100 when the ranks are equal.
std::vector<double> scale_link_scores(const std::vector<double>& ranks);

}  // namespace quarnel::analysis
