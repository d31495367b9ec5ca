/*
 * Turns a link graph into one rank per node by power iteration, and separately rescales ranks to
 * 0..100. An edge list is filtered, counting-sorted by source, scattered by target and stripped of
 * repeats before the iteration sees it; edges already grouped by target go into the iteration
 * directly. Both ways end in the same loop over the same layout, which is why their results match
 * bit for bit. Nothing is kept between calls, and offsets into the edge arrays are 32-bit.
 */
#include "analysis/site/link_score.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarnel::analysis {

namespace {

// The edges by source (node i's targets at targets[start[i] .. start[i + 1]),
// in any order, repeats allowed), regrouped by target, each group's sources
// ascending and without repeats: summing a target's contributions group by
// group adds them in exactly the order of the (from, to)-sorted edge list.
ScoreInEdges by_target(std::uint32_t n, const std::vector<std::uint32_t>& by_source_start,
                       const std::vector<std::uint32_t>& targets) {
  ScoreInEdges in;
  in.start.assign(std::size_t{n} + 1, 0);
  // Counts go one slot up so that the running sum below leaves start[t] at group t's first index:
  // targets 2, 0, 2 with n = 3 give 0, 1, 0, 2, then 0, 1, 1, 3.
  for (std::uint32_t t : targets) ++in.start[t + 1];
  for (std::uint32_t i = 0; i < n; ++i) in.start[i + 1] += in.start[i];
  in.sources.resize(targets.size());
  {
    // A separate cursor per group, because start must keep the group bounds for the pass below.
    // Visiting sources in ascending order puts repeats side by side.
    std::vector<std::uint32_t> fill(in.start.begin(), in.start.end() - 1);
    for (std::uint32_t from = 0; from < n; ++from) {
      for (std::uint32_t k = by_source_start[from]; k < by_source_start[from + 1]; ++k) {
        in.sources[fill[targets[k]]++] = from;
      }
    }
  }

  // Drop repeated sources within each target group, in place.
  in.out_degree.assign(n, 0);
  std::uint32_t write = 0;
  std::uint32_t group_begin = 0;
  for (std::uint32_t t = 0; t < n; ++t) {
    // start[t + 1] still holds the old bound here, while start[t] is about to get the compacted
    // one; hence group_begin is carried along rather than read back.
    const std::uint32_t group_end = in.start[t + 1];
    in.start[t] = write;
    for (std::uint32_t k = group_begin; k < group_end; ++k) {
      const std::uint32_t from = in.sources[k];
      // The first test keeps the comparison inside this group: a source that ends group 0 and
      // opens group 1 is two distinct edges.
      if (write > in.start[t] && in.sources[write - 1] == from) continue;
      in.sources[write++] = from;
      ++in.out_degree[from];
    }
    group_begin = group_end;
  }
  in.start[n] = write;
  in.sources.resize(write);
  return in;
}

ScoreInEdges group_by_target(std::uint32_t n, std::vector<ScoreEdge> edges) {
  // This must precede the counting, since both ends serve as array indices from here on.
  std::erase_if(edges, [n](const ScoreEdge& e) {
    return e.first == e.second || e.first >= n || e.second >= n;
  });
  // Counting sort by source, then a stable scatter by target.
  std::vector<std::uint32_t> by_source_start(std::size_t{n} + 1, 0);
  for (const ScoreEdge& e : edges) ++by_source_start[e.first + 1];
  for (std::uint32_t i = 0; i < n; ++i) by_source_start[i + 1] += by_source_start[i];
  std::vector<std::uint32_t> targets(edges.size());
  {
    std::vector<std::uint32_t> fill(by_source_start.begin(), by_source_start.end() - 1);
    for (const ScoreEdge& e : edges) targets[fill[e.first]++] = e.second;
  }
  // Releases the pairs before by_target allocates its arrays, which lowers peak memory.
  edges.clear();
  edges.shrink_to_fit();
  return by_target(n, by_source_start, targets);
}

std::vector<double> iterate(std::uint32_t n, const ScoreInEdges& in, double damping, std::uint32_t max_iterations,
                            double tolerance) {
  const double nd = static_cast<double>(n);
  std::vector<double> current(n, 1.0 / nd);
  std::vector<double> next(n);
  std::vector<double> share(n);  // current[from] * damping / out_degree[from]
  for (std::uint32_t iteration = 0; iteration < max_iterations; ++iteration) {
    double dangling = 0.0;
    for (std::uint32_t i = 0; i < n; ++i) {
      const std::uint32_t degree = in.out_degree[i];
      if (degree == 0) {
        dangling += current[i];
        share[i] = 0.0;
      } else {
        share[i] = current[i] * damping / static_cast<double>(degree);
      }
    }
    // What a node gets without any in-link. For 0 -> 1 with damping 0.85 and ranks of 0.5,
    // dangling is 0.5 and base 0.2125 + 0.075 = 0.2875; node 1 adds 0.425 and the sum stays 1.
    const double base = dangling * damping / nd + (1.0 - damping) / nd;
    double change = 0.0;
    const std::uint32_t* sources = in.sources.data();
    for (std::uint32_t t = 0; t < n; ++t) {
      double value = base;
      for (std::uint32_t k = in.start[t], end = in.start[t + 1]; k < end; ++k) {
        value = share[sources[k]] + value;
      }
      next[t] = value;
      change += std::abs(current[t] - value);
    }
    // Swapping before the test makes the returned vector the newest one on either exit.
    current.swap(next);
    if (change < tolerance) break;
  }
  return current;
}

}  // namespace

std::vector<double> compute_link_score(std::uint32_t n, std::vector<ScoreEdge> edges,
                                       double damping, std::uint32_t max_iterations,
                                       double tolerance) {
  if (n == 0) return {};
  return iterate(n, group_by_target(n, std::move(edges)), damping, max_iterations, tolerance);
}

std::vector<double> compute_link_score(std::uint32_t n, ScoreInEdges edges, double damping,
                                       std::uint32_t max_iterations, double tolerance) {
  if (n == 0) return {};
  return iterate(n, edges, damping, max_iterations, tolerance);
}

std::vector<double> scale_link_scores(const std::vector<double>& ranks) {
  if (ranks.empty()) return {};
  double low = std::numeric_limits<double>::infinity();
  double high = 0.0;
  for (double v : ranks) {
    if (std::isnan(v)) continue;
    low = std::min(low, v);
    high = std::max(high, v);
  }
  // The smallest positive normal double stands in for a zero rank, which would otherwise be a
  // divisor and give an infinite logarithm.
  const double floor = std::max(low, std::numeric_limits<double>::min());
  const double ratio = std::max(high, floor) / floor;
  std::vector<double> out(ranks.size(), 100.0);
  // Equal ranks would make spread zero and the division below meaningless.
  if (std::abs(ratio - 1.0) < 1e-12) return out;
  const double spread = std::log(ratio);
  for (std::size_t i = 0; i < ranks.size(); ++i) {
    const double v = std::isnan(ranks[i])
                         ? 0.0
                         : std::log(std::max(ranks[i], floor) / floor) * 100.0 / spread;
    out[i] = std::clamp(v, 0.0, 100.0);
  }
  return out;
}

}  // namespace quarnel::analysis
