// The visualisation's edges drawn by hand into a transparent layer that the
// stage then paints in one call. Qt's raster engine hands every batch of
// more than about a hundred spans of a translucent line to its thread pool
// and waits for it, so thousands of long thin lines cost seconds a frame on
// a busy machine; here each 1 px line is rasterised with Xiaolin Wu's
// antialiasing straight into the layer's premultiplied pixels, after
// clipping it to the layer.
#pragma once

#include <QColor>
#include <QImage>
#include <cstddef>
#include <span>
#include <utility>

#include "app/layout/force_layout.h"

namespace quarnel::app::screens {

// Clears `layer` (ARGB32 premultiplied) and draws every `step`-th edge whose
// ends both have a position, from position × zoom + offset to the same of
// its target; the number drawn.
std::size_t draw_edge_layer(QImage& layer, std::span<const layout::Vec2> positions,
                            std::span<const std::pair<std::uint32_t, std::uint32_t>> edges,
                            std::size_t step, float zoom, layout::Vec2 offset,
                            const QColor& colour);

// One antialiased line of 1 px into the layer; exposed for its tests.
void draw_line(QImage& layer, float x0, float y0, float x1, float y1, const QColor& colour);

}  // namespace quarnel::app::screens
