// The statistic tiles of the compare screen: one tile per figure, in order,
// each with its label above its value; tiles but the last are separated by
// a border. A strip frames a row of them.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::compare {

struct StatTile {
  QString label;
  QString value;  // already formatted
  std::optional<QColor> colour;
};

// The tiles are named "stat-card-" and their position; their labels
// "stat-label", their values "stat-value".
std::vector<QWidget*> build_stat_tiles(const std::vector<StatTile>& tiles, const ui::UiPalette& palette,
                                       QWidget* parent = nullptr);
// The tiles side by side on the panel background, "stat-strip".
QWidget* build_stat_tile_strip(const std::vector<StatTile>& tiles, const ui::UiPalette& palette,
                               QWidget* parent = nullptr);
// A strip of build_stat_tile_strip told other figures: its tiles change
// their texts in place, tiles are added when more are given and hidden
// when fewer are.
void set_stat_tiles(QWidget* strip, const std::vector<StatTile>& tiles, const ui::UiPalette& palette);

}  // namespace quarnel::app::compare
