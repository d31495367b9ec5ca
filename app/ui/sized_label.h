// A text label at a size in rem of the window's base font.
#pragma once

#include <QLabel>
#include <QString>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

QLabel* sized_label(const QString& text, double rem_count, const UiPalette& palette, QWidget* parent);

}  // namespace quarnel::app::ui
