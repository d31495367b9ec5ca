// Small builders for counters: four fixed count cells for tables of
// counters, and a stat tile (a small label above a figure) for summary
// cards. The figures of both are drawn in tabular digits.
#pragma once

#include <QColor>
#include <QFont>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// Grouped, right-aligned, 44 px; a zero is muted.
std::array<QLabel*, 4> count_cells(const std::array<std::uint64_t, 4>& counts, const UiPalette& palette,
                                   QWidget* parent = nullptr);
// One of those cells given a new count in place.
void set_count_cell(QLabel* cell, std::uint64_t count, const UiPalette& palette);

// How a screen's tiles show their figure; the default is the plain tile.
struct StatTileLook {
  double value_rem = 0.875;
  QFont::Weight value_weight = QFont::Normal;
  QColor value_colour;  // invalid: the inherited text colour
  int min_width = 92;
};
// A column: the label at 0.75 rem in muted foreground, 0.125 rem above the
// value. The tile is "stat-tile", its label "stat-label", its value "stat-value".
QWidget* stat_tile(const QString& label, const QString& value, const UiPalette& palette, QWidget* parent = nullptr,
                   const StatTileLook& look = {});

}  // namespace quarnel::app::ui
