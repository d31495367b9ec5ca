/*
 * Turns a left-button release inside the row, or Enter or Space, into a call of `on_activate`, and
 * paints the focus ring. Without a callback a click does nothing and those keys go to QWidget like
 * the others.
 */
#include "app/screens/crawl/activatable_row.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace quarnel::app::screens {

ActivatableRow::ActivatableRow(const ui::UiPalette& palette, QWidget* parent)
    : QWidget(parent), ring_(palette.foreground), radius_(4) {
  // Tab focus only: a click activates the row without taking the focus, so it brings up no ring.
  setFocusPolicy(Qt::TabFocus);
  setCursor(Qt::PointingHandCursor);
}

void ActivatableRow::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && on_activate) on_activate();
}

void ActivatableRow::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if ((key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space) && on_activate) {
    // The activation may rebuild the panel and delete this row: nothing of
    // it is touched afterwards.
    on_activate();
    return;
  }
  QWidget::keyPressEvent(event);
}

void ActivatableRow::paintEvent(QPaintEvent* event) {
  QWidget::paintEvent(event);
  if (!hasFocus()) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(ring_, 2));
  // The pen is 2 wide and centred on the path; the inset of 1 keeps its outer half inside the
  // widget.
  painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), radius_, radius_);
}

}  // namespace quarnel::app::screens
