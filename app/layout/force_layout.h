// A force-directed layout of the Barnes-Hut kind for the visualisation
// screen: nodes start on rings by depth, then each step pushes all nodes
// apart (inverse square, through a quadtree), pulls every edge towards a
// rest length and every node gently to the origin, and moves them by
// damped, speed-limited velocities while `alpha` cools. Deterministic: the
// same graph gives the same positions step for step. Not thread-safe; its
// owner keeps it behind one lock.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

namespace quarnel::app::layout {

struct Vec2 {
  float x = 0;
  float y = 0;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

using Edge = std::pair<std::uint32_t, std::uint32_t>;

class ForceLayout {
 public:
  // An edge naming a node that does not exist is left out (it has no place
  // to pull); every other edge is kept unchanged.
  ForceLayout(std::span<const std::uint32_t> depths, std::vector<Edge> edges);

  void step();
  // Cool enough, or run long enough, to stop stepping.
  bool settled() const { return alpha < 0.01f || steps > 900; }

  std::vector<Vec2> positions;
  std::vector<Vec2> velocities;
  std::vector<Edge> edges;
  std::vector<float> degrees;
  float alpha = 1.0f;
  std::uint32_t steps = 0;
  float rest_length = 38.0f;
};

}  // namespace quarnel::app::layout
