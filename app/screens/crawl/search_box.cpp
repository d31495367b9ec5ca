/*
 * Keeps a short text at the right end of a line edit: set_count stores it and reserves a right
 * margin, and paintEvent draws it there after the base field has painted itself.
 */
#include "app/screens/crawl/search_box.h"

#include <QPainter>

namespace quarnel::app::screens {

namespace {

constexpr int kCountPadding = 8;

}  // namespace

void SearchBox::set_count(const QString& text, const QColor& colour) {
  if (text == count_ && colour == colour_) return;
  count_ = text;
  colour_ = colour;
  // The typed text ends before the count.
  QMargins margins = textMargins();
  // A count 30 pixels wide reserves 38; an empty one gives the space back.
  margins.setRight(count_.isEmpty() ? 0 : fontMetrics().horizontalAdvance(count_) + kCountPadding);
  setTextMargins(margins);
  update();
}

void SearchBox::paintEvent(QPaintEvent* event) {
  QLineEdit::paintEvent(event);
  if (count_.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(colour_);
  painter.setFont(font());
  const QRect area = rect().adjusted(0, 0, -kCountPadding, 0);
  painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter, count_);
}

}  // namespace quarnel::app::screens
