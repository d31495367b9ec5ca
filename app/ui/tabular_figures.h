// Digits that keep one width where figures must line up: tab-strip count
// badges, status-bar counters, numeric grid columns, count cells and stat
// tiles. Every such place takes its font from here, so the one feature list
// of `tabular_number_features` decides how they look.
#pragma once

#include <QFont>
#include <QWidget>

namespace quarnel::app::ui {

// `font` with the features of `tabular_number_features` set. The toolkit
// sets OpenType features on a font from Qt 6.7; before that the font keeps
// its default figures, and the pinned fonts (DejaVu Sans and DejaVu Sans
// Mono, which also draw the digits of CJK text) draw every digit at one
// width by default.
QFont tabular_figures(QFont font);
// The widget's own font with those features.
void use_tabular_figures(QWidget* widget);

}  // namespace quarnel::app::ui
