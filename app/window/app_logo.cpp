/*
 * Paints the logo with QPainter, keeps one full-size pixmap for each theme mode and gives every
 * label its own scaled copy. Since QPixmap needs a running QGuiApplication, the first call has to
 * come after the application object exists.
 */
#include "app/window/app_logo.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace quarnel::app {

namespace {

QPixmap draw_logo(bool dark) {
  QPixmap image(245, 256);
  // A new pixmap has undefined contents, and the area outside the rounded square is not painted
  // below.
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  const QColor disc = dark ? QColor(0xFF, 0x7A, 0x45) : QColor(0xE0, 0x5B, 0x26);
  const QColor mark = dark ? QColor(0x1c, 0x1c, 0x1e) : QColor(0xff, 0xff, 0xff);
  painter.setPen(Qt::NoPen);
  painter.setBrush(disc);
  painter.drawRoundedRect(QRectF(4, 8, 237, 240), 56, 56);
  // A ring with a tail: the letter Q as a magnifier over a page.
  QPen pen(mark, 26, Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  painter.drawEllipse(QPointF(112, 116), 58, 58);
  painter.drawLine(QPointF(150, 156), QPointF(190, 198));
  return image;
}

}  // namespace

const QPixmap& logo_image(bool dark) {
  if (dark) {
    static const QPixmap dark_image = draw_logo(true);
    return dark_image;
  }
  static const QPixmap light_image = draw_logo(false);
  return light_image;
}

QLabel* app_logo(int height, bool dark, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setObjectName(QStringLiteral("app-logo"));
  // Rounded to the nearest pixel: a height of 71 gives 68, and 32 gives 30.65, so 31.
  const int width = static_cast<int>(std::lround(height * 68.0 / 71.0));
  // 245:256 and 68:71 differ slightly, so the ratio is ignored to fill the label's fixed size
  // exactly.
  label->setPixmap(logo_image(dark).scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
  label->setFixedSize(width, height);
  return label;
}

}  // namespace quarnel::app
