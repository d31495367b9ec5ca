#include "app/screens/compare/stat_tiles.h"

#include <QLabel>
#include <QVBoxLayout>

namespace quarnel::app::compare {

std::vector<QWidget*> build_stat_tiles(const std::vector<StatTile>& tiles, const ui::UiPalette& palette,
                                       QWidget* parent) {
  std::vector<QWidget*> out;
  for (std::size_t i = 0; i < tiles.size(); ++i) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("cmp-tile"));
    tile->setAttribute(Qt::WA_StyledBackground);
    tile->setMinimumWidth(150);
    const bool last = i + 1 == tiles.size();
    tile->setStyleSheet(last ? QStringLiteral("QWidget#cmp-tile { border: none; }")
                             : QStringLiteral("QWidget#cmp-tile { border: none; border-right: 1px solid %1; }")
                                   .arg(ui::css(palette.border)));
    auto* column = new QVBoxLayout(tile);
    column->setContentsMargins(ui::rem_px(palette, 0.75), ui::rem_px(palette, 0.5), ui::rem_px(palette, 0.75),
                               ui::rem_px(palette, 0.5));
    column->setSpacing(ui::rem_px(palette, 0.125));
    auto* label = new QLabel(tiles[i].label, tile);
    label->setObjectName(QStringLiteral("cmp-tile-label"));
    QFont small = label->font();
    small.setPixelSize(ui::rem_px(palette, 0.75));
    label->setFont(small);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(palette.muted_foreground)));
    column->addWidget(label);
    auto* value = new QLabel(tiles[i].value, tile);
    value->setObjectName(QStringLiteral("cmp-tile-value"));
    QFont big = value->font();
    big.setPixelSize(ui::rem_px(palette, 1.25));
    big.setWeight(QFont::DemiBold);
    value->setFont(big);
    // A figure without a colour of its own takes the text colour.
    value->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(tiles[i].colour.value_or(palette.foreground))));
    column->addWidget(value);
    out.push_back(tile);
  }
  return out;
}

}  // namespace quarnel::app::compare
