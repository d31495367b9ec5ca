/*
 * Checks the line rasteriser and the edge layer by reading back the alpha of single pixels on
 * small transparent images. Coordinates ending in .5 hit pixel centres, so such lines fill one row
 * or column, while whole numbers fall on a border and split between two.
 */
#include "app/screens/visualise/edge_layer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace quarnel::app::screens {
namespace {

QImage blank(int w = 40, int h = 20) {
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  return image;
}

int alpha(const QImage& image, int x, int y) {
  return qAlpha(image.pixel(x, y));
}

std::size_t painted(const QImage& image) {
  std::size_t n = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) n += alpha(image, x, y) > 0;
  }
  return n;
}

TEST(EdgeLayer, AHorizontalLineCoversItsRowAndNothingElse) {
  QImage image = blank();
  draw_line(image, 10.5f, 5.5f, 20.5f, 5.5f, QColor(0, 0, 0));
  // The end pixels 10 and 20 are left out, as each is only half covered.
  for (int x = 11; x < 20; ++x) EXPECT_GE(alpha(image, x, 5), 250) << x;
  for (int x = 0; x < 40; ++x) {
    EXPECT_EQ(alpha(image, x, 4), 0) << x;
    EXPECT_EQ(alpha(image, x, 6), 0) << x;
  }
  EXPECT_EQ(alpha(image, 5, 5), 0);
  EXPECT_EQ(alpha(image, 25, 5), 0);
}

TEST(EdgeLayer, ALineBetweenRowsSharesItsCoverageAndTranslucencyAddsUp) {
  QImage image = blank();
  draw_line(image, 2.5f, 6.0f, 30.5f, 6.0f, QColor(0, 0, 0, 200));  // on the border of rows 5 and 6
  // y = 6.0 lies halfway between the two row centres, so each row gets half of 200.
  EXPECT_NEAR(alpha(image, 15, 5), 100, 3);
  EXPECT_NEAR(alpha(image, 15, 6), 100, 3);
  draw_line(image, 2.5f, 6.0f, 30.5f, 6.0f, QColor(0, 0, 0, 200));
  EXPECT_NEAR(alpha(image, 15, 5), 100 + 100 * 155 / 255, 4);  // source over, not replace
}

TEST(EdgeLayer, LinesAreClippedToTheLayerAndNonNumbersDrawNothing) {
  QImage image = blank();
  draw_line(image, -1e6f, 10.5f, 1e6f, 10.5f, QColor(0, 0, 0));
  // The line crosses the full width, one pixel in each of the 40 columns, with nothing spilling
  // into the next row.
  EXPECT_EQ(painted(image), 40u);
  QImage outside = blank();
  draw_line(outside, -50, -50, -10, -5, QColor(0, 0, 0));
  draw_line(outside, 100, 0, 200, 30, QColor(0, 0, 0));
  draw_line(outside, NAN, 3, 10, 3, QColor(0, 0, 0));
  draw_line(outside, 3, 3, 10, INFINITY, QColor(0, 0, 0));
  EXPECT_EQ(painted(outside), 0u);
  QImage steep = blank();
  draw_line(steep, 7.5f, -100, 7.5f, 100, QColor(0, 0, 0));
  for (int y = 0; y < 20; ++y) EXPECT_GE(alpha(steep, 7, y), 250) << y;
  QImage dot = blank();
  draw_line(dot, 4.5f, 4.5f, 4.5f, 4.5f,
            QColor(0, 0, 0));  // a node linked to one at the same place
  // A line without length may mark its pixel and that pixel's neighbour, but no more.
  EXPECT_LE(painted(dot), 2u);
}

TEST(EdgeLayer, TheLayerIsClearedAndEveryStepthEdgeWithBothEndsDrawn) {
  QImage image = blank(100, 100);
  image.fill(Qt::red);
  // With zoom 1 and offset 50 the corners land on 10 and 90, which makes a square with an empty
  // middle.
  const std::vector<layout::Vec2> positions = {{-40, -40}, {40, -40}, {40, 40}, {-40, 40}};
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> edges = {
      {0, 1}, {1, 2}, {2, 3}, {3, 9}, {3, 0}};
  EXPECT_EQ(draw_edge_layer(image, positions, edges, 1, 1, {50, 50}, QColor(0, 0, 0)),
            4u);                              // {3, 9} has no end
  EXPECT_EQ(qAlpha(image.pixel(50, 50)), 0);  // cleared
  // y = 10 is the border of rows 9 and 10, so row 10 holds about half of 255, hence the bound of
  // 120.
  EXPECT_GE(alpha(image, 50, 10), 120);       // the top edge at y = 10
  EXPECT_EQ(draw_edge_layer(image, positions, edges, 2, 1, {50, 50}, QColor(0, 0, 0)),
            3u);                       // edges 0, 2, 4
  // The right side runs at x = 90 and would shade columns 89 and 90.
  EXPECT_EQ(alpha(image, 90, 50), 0);  // edge 1, the right side, is left out
}

}  // namespace
}  // namespace quarnel::app::screens
