// The header line at the top of a desktop screen: its title, a one-line
// explanation under it, and the screen's own actions at the other end. The
// title block takes the width the actions leave, so long texts never push
// the actions out. Stateless: all behaviour is in the actions passed in.
#pragma once

#include <QString>
#include <QWidget>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// Takes over `actions` (may be null); an empty subtitle still keeps its line.
QWidget* screen_header(const QString& title, const QString& subtitle, QWidget* actions, const UiPalette& palette,
                       QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
