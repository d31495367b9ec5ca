// Whether a popup the user holds open belongs to a widget: a menu opened
// from it (or a menu nested in that one), its combo box's list, a modal
// dialog parented to it. A view that must replace a widget waits while this
// holds: the popup's event loop still runs the code of the widget it came
// from, and its menu's actions still point into it.
#pragma once

class QWidget;

namespace quarnel::app::ui {

bool holds_open_popup(const QWidget* widget);

}  // namespace quarnel::app::ui
