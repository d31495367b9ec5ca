/*
 * Draws straight lines into a premultiplied 32-bit image, working on its raw pixels.
 * draw_edge_layer clears the image, picks edges by step, turns their ends into layer coordinates
 * and hands each one to draw_line. That function clips the segment, walks along its longer axis
 * and, at each step, splits the coverage between the two pixels nearest the line. blend then lays
 * the colour over what is already there, so crossing translucent lines add up.
 */
#include "app/screens/visualise/edge_layer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace quarnel::app::screens {
namespace {

struct Premultiplied {
  std::uint32_t r, g, b, a;  // 0..255, premultiplied by a
};

// The layer's pixels, taken once per line (QImage::scanLine checks for a
// shared copy at every call).
struct Pixels {
  std::uint32_t* bits;
  qsizetype stride;  // in pixels
  int width;
  int height;
};

// Source-over of the colour at `coverage` (0..1) onto one pixel.
inline void blend(const Pixels& layer, int x, int y, const Premultiplied& c, float coverage) {
  // This test is needed even after clipping: the clip rectangle reaches one pixel outside the
  // layer, and each step also touches the neighbouring pixel.
  if (x < 0 || y < 0 || x >= layer.width || y >= layer.height || coverage <= 0) return;
  // Coverage becomes a 0..256 factor, so that 1.0 followed by the shift by 8 leaves the colour
  // unchanged.
  const std::uint32_t k = static_cast<std::uint32_t>(std::min(coverage, 1.0f) * 256.0f);
  const std::uint32_t sa = (c.a * k) >> 8;
  if (sa == 0) return;
  std::uint32_t* px = layer.bits + y * layer.stride + x;
  const std::uint32_t d = *px;
  const std::uint32_t inv = 255 - sa;
  // x × y / 255, rounded, without a division.
  auto mul = [](std::uint32_t x, std::uint32_t y) {
    const std::uint32_t t = x * y + 128;
    return (t + (t >> 8)) >> 8;
  };
  // With sa = 100 over an alpha of 100, inv is 155 and the result is 100 + 61 = 161.
  const std::uint32_t a = sa + mul((d >> 24) & 0xff, inv);
  const std::uint32_t r = ((c.r * k) >> 8) + mul((d >> 16) & 0xff, inv);
  const std::uint32_t g = ((c.g * k) >> 8) + mul((d >> 8) & 0xff, inv);
  const std::uint32_t b = ((c.b * k) >> 8) + mul(d & 0xff, inv);
  *px = (std::min(a, 255u) << 24) | (std::min(r, 255u) << 16) | (std::min(g, 255u) << 8) |
        std::min(b, 255u);
}

// Liang–Barsky: the part of the segment inside [xmin, xmax] × [ymin, ymax].
bool clip(float& x0, float& y0, float& x1, float& y1, float xmin, float ymin, float xmax,
          float ymax) {
  const float dx = x1 - x0;
  const float dy = y1 - y0;
  float t0 = 0, t1 = 1;
  const float p[4] = {-dx, dx, -dy, dy};
  const float q[4] = {x0 - xmin, xmax - x0, y0 - ymin, ymax - y0};
  for (int i = 0; i < 4; ++i) {
    // The segment runs parallel to this side: it is either wholly outside, or the side sets no
    // limit.
    if (p[i] == 0) {
      if (q[i] < 0) return false;
      continue;
    }
    // For x from -10 to 10 and xmin = -1, t is -9 / -20 = 0.45, which moves the start to x = -1.
    const float t = q[i] / p[i];
    if (p[i] < 0)
      t0 = std::max(t0, t);
    else
      t1 = std::min(t1, t);
    if (t0 > t1) return false;
  }
  // The far end is computed first, because it still needs the unclipped x0 and y0.
  x1 = x0 + t1 * dx;
  y1 = y0 + t1 * dy;
  x0 = x0 + t0 * dx;
  y0 = y0 + t0 * dy;
  return true;
}

float frac(float v) {
  return v - std::floor(v);
}

}  // namespace

void draw_line(QImage& layer, float x0, float y0, float x1, float y1, const QColor& colour) {
  if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1)) return;
  // Pixel centres sit at .5; the rasteriser below works on centres at integers.
  x0 -= 0.5f, y0 -= 0.5f, x1 -= 0.5f, y1 -= 0.5f;
  // The limits lie one pixel beyond the pixel centres, so a line just outside still shades the
  // border pixels. Clipping also keeps the later casts to int in range and the loop no longer than
  // the layer.
  if (!clip(x0, y0, x1, y1, -1, -1, static_cast<float>(layer.width()),
            static_cast<float>(layer.height())))
    return;
  const Premultiplied c{static_cast<std::uint32_t>(colour.red() * colour.alpha() / 255),
                        static_cast<std::uint32_t>(colour.green() * colour.alpha() / 255),
                        static_cast<std::uint32_t>(colour.blue() * colour.alpha() / 255),
                        static_cast<std::uint32_t>(colour.alpha())};
  const Pixels pixels{reinterpret_cast<std::uint32_t*>(layer.bits()), layer.bytesPerLine() / 4,
                      layer.width(), layer.height()};
  const bool steep = std::abs(y1 - y0) > std::abs(x1 - x0);
  // Swapping the axes makes x the longer one, so the line moves at most one pixel in y per step
  // and leaves no gaps; plot swaps them back.
  if (steep) std::swap(x0, y0), std::swap(x1, y1);
  if (x0 > x1) std::swap(x0, x1), std::swap(y0, y1);
  const float dx = x1 - x0;
  // dx is 0 here only when both ends coincide, since a vertical line has been swapped.
  const float gradient = dx == 0 ? 1.0f : (y1 - y0) / dx;
  auto plot = [&](int x, int y, float coverage) {
    if (steep)
      blend(pixels, y, x, c, coverage);
    else
      blend(pixels, x, y, c, coverage);
  };
  // The two ends, weighted by how much of their pixel the line covers.
  const int xstart = static_cast<int>(std::lround(x0));
  const int xend = static_cast<int>(std::lround(x1));
  float y = y0 + gradient * (static_cast<float>(xstart) - x0);
  // Both ends round to the same pixel. The floor of 0.25 keeps a very short line, or a dot,
  // faintly visible.
  if (xstart == xend) {
    const float w = std::max(x1 - x0, 0.0f);
    plot(xstart, static_cast<int>(std::floor(y)), (1 - frac(y)) * std::max(w, 0.25f));
    plot(xstart, static_cast<int>(std::floor(y)) + 1, frac(y) * std::max(w, 0.25f));
    return;
  }
  // A line drawn from 10.5 to 20.5 has x0 = 10 and x1 = 20 here, so pixels 10 and 20 each get half
  // weight and 11 to 19 full weight.
  const float w0 = 1 - frac(x0 + 0.5f);
  plot(xstart, static_cast<int>(std::floor(y)), (1 - frac(y)) * w0);
  plot(xstart, static_cast<int>(std::floor(y)) + 1, frac(y) * w0);
  for (int x = xstart + 1; x < xend; ++x) {
    y += gradient;
    const int yi = static_cast<int>(std::floor(y));
    const float f = y - static_cast<float>(yi);
    plot(x, yi, 1 - f);
    plot(x, yi + 1, f);
  }
  const float ye = y0 + gradient * (static_cast<float>(xend) - x0);
  const float w1 = frac(x1 + 0.5f);
  plot(xend, static_cast<int>(std::floor(ye)), (1 - frac(ye)) * w1);
  plot(xend, static_cast<int>(std::floor(ye)) + 1, frac(ye) * w1);
}

std::size_t draw_edge_layer(QImage& layer, std::span<const layout::Vec2> positions,
                            std::span<const std::pair<std::uint32_t, std::uint32_t>> edges,
                            std::size_t step, float zoom, layout::Vec2 offset,
                            const QColor& colour) {
  layer.fill(Qt::transparent);
  std::size_t drawn = 0;
  // A step of 0 counts as 1, as the loop would otherwise never advance.
  for (std::size_t e = 0; e < edges.size(); e += std::max<std::size_t>(step, 1)) {
    const auto [s, t] = edges[e];
    if (s >= positions.size() || t >= positions.size()) continue;
    draw_line(layer, positions[s].x * zoom + offset.x, positions[s].y * zoom + offset.y,
              positions[t].x * zoom + offset.x, positions[t].y * zoom + offset.y, colour);
    // Counts edges whose ends both have a position, even if clipping leaves nothing of the line to
    // see.
    ++drawn;
  }
  return drawn;
}

}  // namespace quarnel::app::screens
