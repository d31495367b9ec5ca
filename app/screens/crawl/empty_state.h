// The empty state of an area with nothing to show: an icon, a title and a
// short body, centred, with room below for the caller's buttons.
#pragma once

#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

// Lays the state out in `box` (which must have no layout yet) and gives the
// column for further children. Texts are translated already; an empty body
// is left out.
QVBoxLayout* empty_state(QWidget* box, const QString& icon, const QString& title, const QString& body,
                         const ui::UiPalette& palette);
// A new box holding the state.
QWidget* empty_state_box(const QString& icon, const QString& title, const QString& body, const ui::UiPalette& palette,
                         QWidget* parent);

}  // namespace quarnel::app::screens
