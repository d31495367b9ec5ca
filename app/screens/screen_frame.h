// The frame pieces that screens share: the header bar with a title over a
// subtitle and an element at its right end, and the centred empty state of
// a list with nothing in it.
#pragma once

#include <QString>
#include <QWidget>
#include <string_view>

#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

// At least 64 px high; the title side is "hdr-drag", its subtitle "hdr-drag-sub".
QWidget* screen_header_bar(const QString& title, const QString& subtitle, QWidget* trailing,
                           const ui::UiPalette& palette, QWidget* parent);
// Fills the widget with the colour: scroll areas' contents draw none of their own.
void fill_background(QWidget* widget, const QColor& colour);
QWidget* empty_state_panel(std::string_view icon, const QString& title, const QString& body,
                           const ui::UiPalette& palette, QWidget* parent);

}  // namespace quarnel::app::screens
