/*
 * Paints a 4 px rounded track with the fill over it, vertically centred in a fixed 8 px height;
 * set() stores the values and paintEvent reads them.
 */
#include "app/screens/crawl/right/share_bar.h"

#include <QPainter>

namespace quarnel::app::screens {

ShareBar::ShareBar(int width, QWidget* parent) : QWidget(parent) { setFixedSize(width, 8); }

void ShareBar::set(double share, const QColor& fill, const QColor& track) {
  // Unchanged values skip the repaint.
  if (share == share_ && fill == fill_ && track == track_) return;
  share_ = share;
  fill_ = fill;
  track_ = track;
  update();
}

void ShareBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(track_);
  painter.drawRoundedRect(QRectF(0, 2, width(), 4), 2, 2);
  painter.setBrush(fill_);
  // Drawn after the track to cover its left part: share 0.5 of 46 px fills 23 px.
  painter.drawRoundedRect(QRectF(0, 2, width() * share_, 4), 2, 2);
}

}  // namespace quarnel::app::screens
