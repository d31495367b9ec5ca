// A line of a detail panel: a label of fixed width on the left and its value
// beside it. Lines built with the same width start their values at the same
// place, however long a label is.
#pragma once

#include <QString>
#include <QWidget>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

QWidget* label_value_row(const QString& label, const QString& value, float label_width, const UiPalette& palette,
                         QWidget* parent = nullptr);
// The value as a ready widget, taken over.
QWidget* label_value_row(const QString& label, QWidget* value, float label_width, const UiPalette& palette,
                         QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
