/*
 * Marks bars with a dynamic property and finds them again among the screen's descendants, so no
 * list of bars is kept.
 */
#include "app/ui/toast_clearance.h"

#include <QWidget>
#include <algorithm>

namespace quarnel::app::ui {
namespace {

constexpr const char* kProperty = "keeps_toasts_above";

}  // namespace

void keep_toasts_above(QWidget* bar) { bar->setProperty(kProperty, true); }

int toast_floor(const QWidget* window, const QWidget* screen, int bottom) {
  if (window == nullptr || screen == nullptr || !screen->isVisible()) return bottom;
  int floor = bottom;
  for (const QWidget* bar : screen->findChildren<QWidget*>()) {
    if (!bar->property(kProperty).toBool() || !bar->isVisible()) continue;
    // mapTo() needs `window` to be an ancestor of the bar.
    floor = std::min(floor, bar->mapTo(window, QPoint(0, 0)).y());
  }
  return floor;
}

}  // namespace quarnel::app::ui
