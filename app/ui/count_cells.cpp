/*
 * Builds labels for figures, with colours written into each label's style sheet. count_cells
 * passes every new cell through set_count_cell, so a fresh cell and one updated later get their
 * text and colour by the same path. stat_tile stacks a caption and a figure in a column and
 * returns the tile. What is built belongs to the given parent; without one, the caller has to take
 * it over.
 */
#include "app/ui/count_cells.h"

#include <QVBoxLayout>

#include "app/ui/number_format.h"
#include "app/ui/sized_label.h"
#include "app/ui/tabular_figures.h"

namespace quarnel::app::ui {

std::array<QLabel*, 4> count_cells(const std::array<std::uint64_t, 4>& counts, const UiPalette& palette,
                                   QWidget* parent) {
  std::array<QLabel*, 4> cells{};
  for (std::size_t i = 0; i < 4; ++i) {
    auto* cell = new QLabel(parent);
    cell->setObjectName(QStringLiteral("count-cell"));
    cell->setFixedWidth(44);
    cell->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    use_tabular_figures(cell);
    set_count_cell(cell, counts[i], palette);
    cells[i] = cell;
  }
  return cells;
}

void set_count_cell(QLabel* cell, std::uint64_t count, const UiPalette& palette) {
  cell->setText(QString::fromStdString(format_count(count)));
  const QColor colour = count == 0 ? palette.muted_foreground : palette.foreground;
  const QString sheet = QStringLiteral("color: %1;").arg(css(colour));
  // A new style sheet makes Qt style the widget again, so it is set only when the colour changes:
  // 5 to 9 leaves it alone, 5 to 0 replaces it.
  if (cell->styleSheet() != sheet) cell->setStyleSheet(sheet);
}

QWidget* stat_tile(const QString& label, const QString& value, const UiPalette& palette, QWidget* parent,
                   const StatTileLook& look) {
  auto* tile = new QWidget(parent);
  tile->setObjectName(QStringLiteral("stat-tile"));
  tile->setMinimumWidth(look.min_width);
  auto* column = new QVBoxLayout(tile);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(rem_px(palette, 0.125));
  auto* caption = sized_label(label, 0.75, palette, tile);
  caption->setObjectName(QStringLiteral("stat-label"));
  caption->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(palette.muted_foreground)));
  column->addWidget(caption);
  auto* figure = sized_label(value, look.value_rem, palette, tile);
  figure->setObjectName(QStringLiteral("stat-value"));
  // Starts from the label's own font and changes only the weight, so the other font settings made
  // by sized_label carry over.
  QFont font = figure->font();
  font.setWeight(look.value_weight);
  figure->setFont(tabular_figures(font));
  if (look.value_colour.isValid()) {
    figure->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(look.value_colour)));
  }
  column->addWidget(figure);
  return tile;
}

}  // namespace quarnel::app::ui
