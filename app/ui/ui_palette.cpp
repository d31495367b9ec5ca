#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

QColor with_alpha_times(const QColor& colour, double factor) {
  QColor out = colour;
  out.setAlphaF(static_cast<float>(colour.alphaF() * factor));
  return out;
}

QColor placed_over(const QColor& bottom, const QColor& top) {
  const double a = top.alphaF();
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

}  // namespace quarnel::app::ui
