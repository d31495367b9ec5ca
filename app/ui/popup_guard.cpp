#include "app/ui/popup_guard.h"

#include <QApplication>
#include <QWidget>

namespace quarnel::app::ui {
namespace {

// Across window boundaries, which QWidget::isAncestorOf does not cross: a
// menu is a window of its own whose parent is the button that opened it.
bool descends_from(const QWidget* widget, const QWidget* ancestor) {
  for (const QWidget* up = widget; up != nullptr; up = up->parentWidget()) {
    if (up == ancestor) return true;
  }
  return false;
}

}  // namespace

bool holds_open_popup(const QWidget* widget) {
  if (widget == nullptr) return false;
  // Every open popup, not only the active one: a menu stays open beneath
  // the nested menu it opened.
  for (const QWidget* window : QApplication::topLevelWidgets()) {
    if (!window->isVisible()) continue;
    const bool popup = window->windowType() == Qt::Popup;
    if ((popup || window->isModal()) && descends_from(window, widget)) return true;
  }
  return false;
}

}  // namespace quarnel::app::ui
