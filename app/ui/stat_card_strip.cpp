/*
 * Builds the strip once from the cards it is given: a styled frame holds a row of columns, and
 * nothing here keeps the cards or updates the labels later.
 */
#include "app/ui/stat_card_strip.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/element_id.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

// Qt parentage owns every widget and layout made here, so deleting the strip frees them all; with
// a null parent the caller must do that. No cards still gives an empty framed strip, not null.
QWidget* stat_card_strip(const std::vector<StatCard>& cards, const UiPalette& palette,
                         QWidget* parent) {
  auto* strip = new QWidget(parent);
  strip->setObjectName(QStringLiteral("stat-strip"));
  // A plain QWidget paints a style sheet's background and border only with this attribute set.
  strip->setAttribute(Qt::WA_StyledBackground);
  // The id selector keeps the border off the child widgets, which a bare rule would reach too.
  strip->setStyleSheet(
      QStringLiteral("#stat-strip { background: %1; border: 1px solid %2; border-radius: %3px; }")
          .arg(css(palette.secondary), css(palette.border))
          .arg(rem_px(palette, 0.5)));
  auto* row = new QHBoxLayout(strip);
  row->setContentsMargins(rem_px(palette, 1), rem_px(palette, 0.75), rem_px(palette, 1),
                          rem_px(palette, 0.75));
  row->setSpacing(rem_px(palette, 1.5));
  for (std::size_t i = 0; i < cards.size(); ++i) {
    auto* card = new QWidget(strip);
    card->setObjectName(element_id(QStringLiteral("stat-card"), i));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rem_px(palette, 0.125));
    auto* label = sized_label(cards[i].label, 0.75, palette, card);
    label->setObjectName(QStringLiteral("stat-label"));
    label->setStyleSheet(
        QStringLiteral("color: %1; background: transparent;").arg(css(palette.muted_foreground)));
    column->addWidget(label);
    auto* value = sized_label(cards[i].value, 1.25, palette, card);
    value->setObjectName(QStringLiteral("stat-value"));
    QFont font = value->font();
    font.setWeight(QFont::DemiBold);
    value->setFont(font);
    // An untinted card's colour is ignored, so it may stay the default invalid QColor.
    const QColor colour = cards[i].tinted ? cards[i].colour : palette.foreground;
    value->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(css(colour)));
    column->addWidget(value);
    row->addWidget(card);
  }
  // Takes the spare width, so the cards stay packed at the row's leading edge.
  row->addStretch(1);
  return strip;
}

}  // namespace quarnel::app::ui
