/*
 * Does the colour arithmetic for the widgets: scaling alpha, flattening one colour onto another,
 * writing style-sheet text and measuring contrast. The functions keep no state, and selection_fill
 * chains the first two.
 */
#include "app/ui/ui_palette.h"

#include <algorithm>
#include <cmath>

namespace quarnel::app::ui {

QColor with_alpha_times(const QColor& colour, double factor) {
  QColor out = colour;
  out.setAlphaF(static_cast<float>(colour.alphaF() * factor));
  return out;
}

QColor placed_over(const QColor& bottom, const QColor& top) {
  const double a = top.alphaF();
  // With a = 0.75, an upper channel of 0.2 over a lower one of 1 gives 0.15 + 0.25 = 0.4.
  auto mix = [a](double under, double over) { return over * a + under * (1 - a); };
  QColor out = QColor::fromRgbF(static_cast<float>(mix(bottom.redF(), top.redF())),
                                static_cast<float>(mix(bottom.greenF(), top.greenF())),
                                static_cast<float>(mix(bottom.blueF(), top.blueF())));
  out.setAlphaF(bottom.alphaF());
  return out;
}

QString css(const QColor& colour) {
  return QStringLiteral("rgba(%1, %2, %3, %4)")
      .arg(colour.red())
      .arg(colour.green())
      .arg(colour.blue())
      .arg(colour.alphaF(), 0, 'f', 3);
}

QColor selection_fill(const UiPalette& palette) {
  return placed_over(palette.background, with_alpha_times(palette.muted, 0.75));
}

double contrast_ratio(const QColor& a, const QColor& b) {
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  const double la = luminance(a);
  const double lb = luminance(b);
  // The lighter colour is on top whichever argument it was, so order does not matter; black and
  // white give 1.05 / 0.05 = 21. Alpha is ignored.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

}  // namespace quarnel::app::ui
