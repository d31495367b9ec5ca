// The block a view shows when it has nothing to show: an icon, a title and a
// line of explanation, centred. The first form fills its parent (a screen's
// content); the second is the compact block of a dock.
#pragma once

#include <QString>
#include <QWidget>
#include <string_view>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

QWidget* empty_state_view(std::string_view icon_path, const QString& title, const QString& body,
                          const UiPalette& palette, QWidget* parent = nullptr);
QWidget* render_empty_state(std::string_view icon_path, const QString& title, const QString& body,
                            const UiPalette& palette, QWidget* parent = nullptr);

// A column with a 1 px border and rounded corners on the theme's panel
// background; the caller fills its layout.
QWidget* bordered_panel(const UiPalette& palette, QWidget* parent = nullptr);

// The loader icon turning for as long as it is shown.
QWidget* loading_spinner(const QColor& colour, int side, QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
