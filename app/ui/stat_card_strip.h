// A strip of stat cards side by side on the panel background: each a label
// over its value; a tinted card shows its value in its colour.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

struct StatCard {
  QString label;
  QString value;
  bool tinted = false;
  QColor colour;
};

// The cards are named "stat-card" and their position; their value labels "stat-value".
QWidget* stat_card_strip(const std::vector<StatCard>& cards, const UiPalette& palette,
                         QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
