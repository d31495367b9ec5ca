/*
 * Places nodes on rings and moves them step by step under repulsion, springs and a pull to the
 * origin. The constructor drops edges with bad indices and counts degrees, so step can index
 * without checks. Each step builds a fresh quadtree, sums all forces from the old positions, and
 * only then moves the nodes; moving them earlier would make the result depend on node order.
 * Positions, velocities and degrees are parallel arrays by node index and must keep equal lengths.
 */
#include "app/layout/force_layout.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>

namespace quarnel::app::layout {

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr int kDepthLimit = 40;
// Squared because it is compared with squared lengths: a cell counts as one body when its side is
// less than 0.9 of the distance, so a side of 9 needs a distance above 10.
constexpr float kOpening = 0.9f * 0.9f;
constexpr float kRepulsion = 260.0f;
constexpr float kStiffness = 0.12f;
constexpr float kOriginPull = 0.012f;
constexpr float kDamping = 0.82f;
constexpr float kCooling = 0.985f;

// The fixed seed makes layouts repeatable. It must not be zero, since shifts and xors would then
// yield zero for ever.
class Xorshift {
 public:
  float draw() {
    state_ ^= state_ << 13;
    state_ ^= state_ >> 7;
    state_ ^= state_ << 17;
    // Keeps the top 53 bits and scales them to 0..1; rounding to float can reach 1 itself.
    return static_cast<float>(state_ >> 11) * 0x1p-53f;
  }

 private:
  std::uint64_t state_ = 0x9E3779B97F4A7C15ULL;
};

// Links are indices into the cell vector, -1 for none, because growth moves the cells. `mass`
// counts the nodes at or below the cell. `body` is a leaf's node; a leaf that merged several nodes
// keeps the first.
struct QuadCell {
  std::array<std::int32_t, 4> children{-1, -1, -1, -1};
  Vec2 centre_of_mass;
  Vec2 centre;
  float half = 0;
  float mass = 0;
  std::int32_t body = -1;
  bool leaf() const { return children[0] < 0 && children[1] < 0 && children[2] < 0 && children[3] < 0; }
};

// NaN compares false and so lies below the centre.
int quadrant(const QuadCell& cell, Vec2 p) { return (p.x >= cell.centre.x ? 1 : 0) + (p.y >= cell.centre.y ? 2 : 0); }

std::int32_t child_of(std::vector<QuadCell>& cells, std::int32_t parent, int q) {
  if (cells[parent].children[q] >= 0) return cells[parent].children[q];
  QuadCell child;
  child.half = cells[parent].half / 2;
  // Bit 0 of `q` means right, bit 1 larger y. A parent at (0, 0) with half 8 gives q = 1 the
  // centre (4, -4) and half 4.
  child.centre.x = cells[parent].centre.x + ((q & 1) ? child.half : -child.half);
  child.centre.y = cells[parent].centre.y + ((q & 2) ? child.half : -child.half);
  cells.push_back(child);
  const auto index = static_cast<std::int32_t>(cells.size() - 1);
  // Indexed again, as push_back may have moved the parent.
  cells[parent].children[q] = index;
  return index;
}

// Walks down from the root, adding the node to each cell it passes, so masses and means need no
// second pass. Meeting an occupied leaf, it moves the old node one level down and continues with
// the new one; if both fall in the same quadrant, the next round splits again.
void insert(std::vector<QuadCell>& cells, std::int32_t node, Vec2 p, const std::vector<Vec2>& positions) {
  std::int32_t c = 0;
  for (int depth = 0;; ++depth) {
    {
      QuadCell& cell = cells[c];
      // Running mean: one node at x = 2 joined by one at 5 gives (2 * 1 + 5) / 2 = 3.5.
      cell.centre_of_mass.x = (cell.centre_of_mass.x * cell.mass + p.x) / (cell.mass + 1);
      cell.centre_of_mass.y = (cell.centre_of_mass.y * cell.mass + p.y) / (cell.mass + 1);
      cell.mass += 1;
      if (cell.leaf()) {
        if (cell.body == -1 && cell.mass == 1) {
          cell.body = node;
          return;
        }
        // Too deep: the node stays merged into this leaf.
        if (depth > kDepthLimit) return;
        if (cell.body >= 0) {
          // Copied out first, because child_of may reallocate the vector and leave `cell`
          // dangling.
          const std::int32_t b = cell.body;
          cell.body = -1;
          const Vec2 pb = positions[static_cast<std::size_t>(b)];
          const std::int32_t down = child_of(cells, c, quadrant(cells[c], pb));
          // Set directly: the cells above already count this node.
          cells[down].mass = 1;
          cells[down].centre_of_mass = pb;
          cells[down].body = b;
        }
      } else if (depth > kDepthLimit) {
        return;
      }
    }
    c = child_of(cells, c, quadrant(cells[c], p));
  }
}

}  // namespace

ForceLayout::ForceLayout(std::span<const std::uint32_t> depths, std::vector<Edge> given_edges) {
  const std::size_t n = depths.size();
  positions.reserve(n);
  Xorshift random;
  for (std::size_t i = 0; i < n; ++i) {
    // Two separate statements fix the order of the draws, which the same layout each time relies
    // on.
    const float r1 = random.draw();
    const float r2 = random.draw();
    // Depth 2 lands between 220 and 250; rings are 30 wide with gaps of 60.
    const float radius = static_cast<float>(depths[i]) * 90.0f + 40.0f + r1 * 30.0f;
    const float angle = static_cast<float>(i) * 0.001f + r2 * kTwoPi;
    // In double, then rounded: the float functions are not correctly rounded,
    // and the compiler folds the first node's angle exactly in some builds but
    // not others; one ulp apart there, the whole layout ends elsewhere.
    const double a = angle;
    positions.push_back({static_cast<float>(std::cos(a)) * radius, static_cast<float>(std::sin(a)) * radius});
  }
  velocities.assign(n, Vec2{});
  degrees.assign(n, 0.0f);
  edges.reserve(given_edges.size());
  for (const Edge& e : given_edges) {
    if (e.first >= n || e.second >= n) continue;
    edges.push_back(e);
    degrees[e.first] += 1.0f;
    degrees[e.second] += 1.0f;
  }
}

void ForceLayout::step() {
  const std::size_t n = positions.size();
  if (n == 0) return;
  float min_x = FLT_MAX, min_y = FLT_MAX, max_x = -FLT_MAX, max_y = -FLT_MAX;
  for (const Vec2& p : positions) {
    if (!std::isnan(p.x)) {
      min_x = std::min(min_x, p.x);
      max_x = std::max(max_x, p.x);
    }
    if (!std::isnan(p.y)) {
      min_y = std::min(min_y, p.y);
      max_y = std::max(max_y, p.y);
    }
  }
  const float w = max_x - min_x;
  const float h = max_y - min_y;
  std::vector<QuadCell> cells;
  cells.reserve(2 * n + 4);
  QuadCell root;
  root.centre = {(min_x + max_x) / 2, (min_y + max_y) / 2};
  // The margin keeps the outermost nodes inside, and the minimum gives a usable cell when all
  // nodes share a point: half is then 2.
  root.half = std::max(std::fmax(w, h) * 0.5f, 1.0f) + 1.0f;
  cells.push_back(root);
  for (std::size_t i = 0; i < n; ++i) insert(cells, static_cast<std::int32_t>(i), positions[i], positions);

  std::vector<Vec2> force(n);
  // Opening a cell pops one entry and pushes up to four, a net three per level, so a cell at depth
  // 40 is met with at most 121 held. The check against 125 leaves room in any case: 124 + 4 = 128.
  std::array<std::int32_t, 128> stack{};
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p = positions[i];
    Vec2 f;
    std::size_t held = 0;
    stack[held++] = 0;
    while (held > 0) {
      const std::size_t before = held;
      const QuadCell& c = cells[static_cast<std::size_t>(stack[--held])];
      if (c.mass == 0) continue;
      const float dx = p.x - c.centre_of_mass.x;
      const float dy = p.y - c.centre_of_mass.y;
      const float d2 = dx * dx + dy * dy;
      bool apply = false;
      if (c.leaf()) {
        // A node must not push itself. Others merged into its leaf are pushed from the leaf's
        // mean, which is no push at all on the same point.
        apply = c.body != static_cast<std::int32_t>(i);
      } else if (d2 * kOpening > (2 * c.half) * (2 * c.half)) {
        apply = true;
      } else if (before <= 125) {
        for (std::int32_t child : c.children) {
          if (child >= 0) stack[held++] = child;
        }
      }
      if (apply) {
        // Treats anything nearer than 0.5 as 0.5 away, which bounds the push and avoids dividing
        // by zero.
        const float d2p = std::max(d2, 0.25f);
        // Multiplied by dx and dy this gives 260 * mass / distance squared: one node 10 away
        // pushes with 2.6.
        const float scale = (1.0f / std::sqrt(d2p)) * (kRepulsion * c.mass / d2p);
        f.x += dx * scale;
        f.y += dy * scale;
      }
    }
    force[i] = f;
  }

  for (const auto& [s, t] : edges) {
    const float vx = positions[t].x - positions[s].x;
    const float vy = positions[t].y - positions[s].y;
    const float length = std::max(std::sqrt(vx * vx + vy * vy), 0.01f);
    // Positive pulls together, negative pushes apart. At length 138 the stretch is 100 and the
    // force 12; an end of degree 4 then feels 12 / 2 = 6, so hubs are not torn about by their many
    // edges.
    const float k = (length - rest_length) * kStiffness / length;
    const float gx = vx * k;
    const float gy = vy * k;
    const float ws = 1.0f / std::sqrt(std::max(degrees[s], 1.0f));
    const float wt = 1.0f / std::sqrt(std::max(degrees[t], 1.0f));
    force[s].x += gx * ws;
    force[s].y += gy * ws;
    force[t].x -= gx * wt;
    force[t].y -= gy * wt;
  }

  // Caps movement per step at 28 while alpha is 1, sinking to 4.2 from alpha 0.15 down.
  const float limit = std::max(alpha, 0.15f) * 28.0f;
  for (std::size_t j = 0; j < n; ++j) {
    Vec2 f = force[j];
    f.x += positions[j].x * -kOriginPull;
    f.y += positions[j].y * -kOriginPull;
    Vec2& v = velocities[j];
    v.x = (f.x * alpha + v.x) * kDamping;
    v.y = (f.y * alpha + v.y) * kDamping;
    const float speed = std::sqrt(v.x * v.x + v.y * v.y);
    if (speed > limit) {
      v.x *= limit / speed;
      v.y *= limit / speed;
    }
    positions[j].x += v.x;
    positions[j].y += v.y;
  }
  alpha *= kCooling;
  ++steps;
}

}  // namespace quarnel::app::layout
