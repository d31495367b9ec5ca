#include "app/screens/compare/stat_tiles.h"

#include <QHBoxLayout>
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
  row->addStretch(1);
  return strip;
}

}  // namespace quarnel::app::compare
