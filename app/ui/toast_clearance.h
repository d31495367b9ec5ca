// Bars at a screen's bottom edge that hold its actions (the settings' Reset
// and Apply): the window places its toasts above them instead of over them.
#pragma once

class QWidget;

namespace quarnel::app::ui {

// Marks `bar` as one the toasts must leave uncovered while it is shown.
void keep_toasts_above(QWidget* bar);
// The lowest y, in `window`'s coordinates, at which the toasts may end: the
// top of the highest marked bar shown inside `screen`, else `bottom`.
int toast_floor(const QWidget* window, const QWidget* screen, int bottom);

}  // namespace quarnel::app::ui
