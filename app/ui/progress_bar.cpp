/*
 * Rounds a progress bar's ends to half its height and colours it through a style sheet.
 */
#include "app/ui/progress_bar.h"

#include <algorithm>

namespace quarnel::app::ui {

void style_progress_bar(QProgressBar* bar, const UiPalette& palette) {
  // QWIDGETSIZE_MAX is Qt's value for no maximum set; only then does the size hint stand in.
  const int height = bar->maximumHeight() < QWIDGETSIZE_MAX ? bar->maximumHeight() : bar->sizeHint().height();
  const int radius = std::max(height / 2, 1);
  const QString style = QStringLiteral(
                            "QProgressBar { background: %1; border: none; border-radius: %3px; }"
                            "QProgressBar::chunk { background: %2; border-radius: %3px; }")
                            .arg(css(palette.border), css(palette.primary))
                            .arg(radius);
  // Setting a sheet makes Qt restyle the bar, so an equal one is skipped.
  if (bar->styleSheet() != style) bar->setStyleSheet(style);
}

}  // namespace quarnel::app::ui
