#include "app/ui/vertical_scroll_area.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

namespace quarnel::app::ui {

VerticalScrollArea::VerticalScrollArea(QWidget* parent) : QScrollArea(parent) {
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFocusPolicy(Qt::NoFocus);
  viewport()->installEventFilter(this);
  // A control inside that gets the focus from outside (Tab from the panel's
  // tabs, a rebuilt panel's restored focus) is scrolled into view too, not
  // only one reached by Tab from within.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    if (now != nullptr && widget() != nullptr && widget()->isAncestorOf(now)) ensureWidgetVisible(now, 0, 8);
  });
}

void VerticalScrollArea::set_content(QWidget* content) {
  setWidget(content);
  fit_width();
}

bool VerticalScrollArea::eventFilter(QObject* watched, QEvent* event) {
  if (watched == viewport() && event->type() == QEvent::Resize) fit_width();
  return QScrollArea::eventFilter(watched, event);
}

void VerticalScrollArea::scrollContentsBy(int, int dy) { QScrollArea::scrollContentsBy(0, dy); }

void VerticalScrollArea::fit_width() {
  QWidget* content = widget();
  if (content == nullptr) return;
  // A fixed width wins over the minimum the content's layout asks for.
  const int width = viewport()->width();
  if (content->minimumWidth() != width || content->maximumWidth() != width) content->setFixedWidth(width);
  horizontalScrollBar()->setValue(0);
}

}  // namespace quarnel::app::ui
