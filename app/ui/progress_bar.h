// The kit's progress bar: a track and its filled part in the theme's colours.
#pragma once

#include <QProgressBar>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// Draws `bar` in the palette's colours; called again on a theme change. Left
// to the style, the track stayed white in the dark theme, so a bar at any
// value looked full.
void style_progress_bar(QProgressBar* bar, const UiPalette& palette);

}  // namespace quarnel::app::ui
