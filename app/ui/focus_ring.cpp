/*
 * Covers a button with a child widget that draws a rounded outline. The event filter installed on
 * the button drives it: a resize refits it, and focus shows or hides it.
 */
#include "app/ui/focus_ring.h"

#include <QEvent>
#include <QPainter>

namespace quarnel::app::ui {

FocusRing::FocusRing(QWidget* button) : QWidget(button), colour_(button->palette().buttonText().color()) {
  setObjectName(QStringLiteral("focus-ring"));
  // The ring covers the whole button, so clicks have to pass through it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  setGeometry(button->rect());
  button->installEventFilter(this);
  hide();
}

void FocusRing::set_colour(const QColor& colour) {
  colour_ = colour;
  update();
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  auto* button = static_cast<QWidget*>(watched);
  switch (event->type()) {
    case QEvent::Resize: setGeometry(button->rect()); break;
    case QEvent::FocusIn: setVisible(true); raise(); break;
    case QEvent::FocusOut: hide(); break;
    default: break;
  }
  // False lets the button handle the event as well.
  return false;
}

void FocusRing::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(colour_, 1.5));
  // Inset by 2.5 px, the 1.5 px pen covers 1.75 to 3.25 px from the edge.
  painter.drawRoundedRect(QRectF(rect()).adjusted(2.5, 2.5, -2.5, -2.5), 4, 4);
}

}  // namespace quarnel::app::ui
