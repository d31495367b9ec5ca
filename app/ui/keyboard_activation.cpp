#include "app/ui/keyboard_activation.h"

#include <QKeyEvent>
#include <QWidget>

namespace quarnel::app::ui {

EnterOrSpaceActivation::EnterOrSpaceActivation(QWidget* item, std::function<void()> select)
    : QObject(item), select_(std::move(select)) {
  item->installEventFilter(this);
}

bool EnterOrSpaceActivation::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return QObject::eventFilter(watched, event);
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter && key != Qt::Key_Space) return false;
  // The action may rebuild the item; the filter is its child and goes with it.
  if (select_) select_();
  return true;
}

void activate_on_enter_or_space(QWidget* item, std::function<void()> select) {
  new EnterOrSpaceActivation(item, std::move(select));
}

}  // namespace quarnel::app::ui
