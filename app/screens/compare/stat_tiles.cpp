/*
 * Builds a row of label-and-value tiles from plain figures and later gives the same row new
 * figures without rebuilding it. The strip builder makes the frame and fills it through the tile
 * builder. The updater then works on that strip and reads the tiles back from its layout, so no
 * separate list of them is kept. Both paths write the same style rule for a tile, so a change to
 * one has to be made in the other too.
 */
#include "app/screens/compare/stat_tiles.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLayout>

#include "app/ui/count_cells.h"
#include "app/ui/element_id.h"

namespace quarnel::app::compare {

std::vector<QWidget*> build_stat_tiles(const std::vector<StatTile>& tiles, const ui::UiPalette& palette,
                                       QWidget* parent) {
  std::vector<QWidget*> out;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    // A figure without a colour of its own takes the text colour.
    const ui::StatTileLook look{1.25, QFont::DemiBold, tiles[i].colour.value_or(palette.foreground), 150};
    QWidget* tile = ui::stat_tile(tiles[i].label, tiles[i].value, palette, parent, look);
    // The name is set before the style sheet is put together, since the rule selects the tile by
    // it. Selecting by name also keeps the border off the labels inside.
    tile->setObjectName(ui::element_id(QStringLiteral("stat-card"), i));
    tile->setAttribute(Qt::WA_StyledBackground);
    const bool last = i + 1 == tiles.size();
    // The border separates a tile from the next one.
    const QString border =
        last ? QString() : QStringLiteral("border-right: 1px solid %1;").arg(ui::css(palette.border));
    tile->setStyleSheet(
        QStringLiteral("#%1 { border: none; %2 background: transparent; }").arg(tile->objectName(), border));
    tile->layout()->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.75),
                                       ui::rem_px(palette, 0.5));
    out.push_back(tile);
  }
  return out;
}

QWidget* build_stat_tile_strip(const std::vector<StatTile>& tiles, const ui::UiPalette& palette, QWidget* parent) {
  auto* strip = new QWidget(parent);
  strip->setObjectName(QStringLiteral("stat-strip"));
  strip->setAttribute(Qt::WA_StyledBackground);
  strip->setStyleSheet(QStringLiteral("#stat-strip { background: %1; border: 1px solid %2; border-radius: %3px; }")
                           .arg(ui::css(palette.secondary), ui::css(palette.border))
                           .arg(ui::rem_px(palette, 0.5)));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.25), ui::rem_px(palette, 0.25),
                          ui::rem_px(palette, 0.25));
  row->setSpacing(0);
  for (QWidget* tile : build_stat_tiles(tiles, palette, strip)) row->addWidget(tile);
  // The stretch takes the spare width and stays the last item, so a tile's position in the layout
  // equals its position in the list.
  row->addStretch(1);
  return strip;
}

void set_stat_tiles(QWidget* strip, const std::vector<StatTile>& tiles, const ui::UiPalette& palette) {
  auto* row = static_cast<QHBoxLayout*>(strip->layout());
  std::vector<QWidget*> kept;
  for (int i = 0; i < row->count(); ++i) {
    // The stretch has no widget and is passed over; hidden tiles are kept and can be used again.
    if (QWidget* w = row->itemAt(i)->widget()) kept.push_back(w);
  }
  // The tiles a strip lacks are added before its closing stretch.
  while (kept.size() < tiles.size()) {
    const std::vector<StatTile> one{tiles[kept.size()]};
    // Built from a list of one, the tile is named for position 0 and has no border; the loop below
    // sets both right. With 3 tiles kept and 5 wanted, the new ones go in at 3 and 4.
    QWidget* tile = build_stat_tiles(one, palette, strip).front();
    row->insertWidget(static_cast<int>(kept.size()), tile);
    kept.push_back(tile);
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    QWidget* tile = kept[i];
    tile->setVisible(i < tiles.size());
    // A hidden tile keeps its old texts. Going from 3 figures to 2 hides tile 2, and tile 1 loses
    // its border as the new last one.
    if (i >= tiles.size()) continue;
    tile->setObjectName(ui::element_id(QStringLiteral("stat-card"), i));
    const bool last = i + 1 == tiles.size();
    const QString border =
        last ? QString() : QStringLiteral("border-right: 1px solid %1;").arg(ui::css(palette.border));
    const QString style =
        QStringLiteral("#%1 { border: none; %2 background: transparent; }").arg(tile->objectName(), border);
    if (tile->styleSheet() != style) tile->setStyleSheet(style);
    if (auto* label = tile->findChild<QLabel*>(QStringLiteral("stat-label"))) label->setText(tiles[i].label);
    if (auto* value = tile->findChild<QLabel*>(QStringLiteral("stat-value"))) {
      value->setText(tiles[i].value);
      const QString colour = QStringLiteral("color: %1; background: transparent;")
                                 .arg(ui::css(tiles[i].colour.value_or(palette.foreground)));
      if (value->styleSheet() != colour) value->setStyleSheet(colour);
    }
  }
}

}  // namespace quarnel::app::compare
