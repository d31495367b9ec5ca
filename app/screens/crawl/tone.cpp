/*
 * Turns a label's colour into a named property and builds the style sheet text that maps each name
 * back to its colour. Both directions read one table, so a name set on a label has its rule as
 * long as both calls get the same palette. The label builders set the font first and then pass
 * through the same tone step.
 */
#include "app/screens/crawl/tone.h"

#include <array>
#include <utility>

#include "app/screens/crawl/table/pages_delegate.h"
#include "app/ui/shared_rows.h"

namespace quarnel::app::screens {
namespace {

// The order counts, since set_tone takes the first equal colour: in the dark theme the bots colour
// is the primary, so such a label is tagged "primary" and "bots" is never reached for it.
std::array<std::pair<const char*, QColor>, 9> tones(const ui::UiPalette& p) {
  return {{{"fg", p.foreground},
           {"muted", p.muted_foreground},
           {"dimmed", dimmed_text_colour(p.dark)},
           {"danger", p.danger},
           {"warning", p.warning},
           {"success", p.success},
           {"info", p.info},
           {"primary", p.primary},
           {"bots", bots_colour(p)}}};
}

}  // namespace

QColor bots_colour(const ui::UiPalette& palette) { return palette.dark ? palette.primary : QColor(0x8a, 0x4b, 0x00); }

void set_tone(QLabel* label, const QColor& colour, const ui::UiPalette& palette) {
  for (const auto& [name, value] : tones(palette)) {
    if (value == colour) {
      label->setProperty("tone", QString::fromLatin1(name));
      return;
    }
  }
  // The exact class only, as set_label_colour: not the label's tooltip.
  label->setStyleSheet(QStringLiteral(".QLabel { color: %1; background: transparent; }").arg(ui::css(colour)));
}

// A plain QWidget paints no style sheet background without WA_StyledBackground, so the row rules
// would not show.
void set_row_look(QWidget* row, bool selected) {
  row->setAttribute(Qt::WA_StyledBackground);
  row->setProperty("row", selected ? QStringLiteral("selected") : QStringLiteral("hover"));
}

QString tone_rules(const ui::UiPalette& palette) {
  QString rules;
  // The names become attribute selectors below the screen's object name; a tagged label outside
  // that widget gets no colour from here.
  for (const auto& [name, value] : tones(palette)) {
    rules += QStringLiteral("QWidget#screen-crawl QLabel[tone=\"%1\"] { color: %2; background: transparent; }")
                 .arg(QString::fromLatin1(name), ui::css(value));
  }
  // Both looks use the muted colour; the selected one does not depend on the pointer.
  rules += QStringLiteral("QWidget#screen-crawl QWidget[row=\"hover\"]:hover { background: %1; border-radius: 4px; }"
                          "QWidget#screen-crawl QWidget[row=\"selected\"] { background: %1; border-radius: 4px; }")
               .arg(ui::css(palette.muted));
  // The panels' frames, in the one sheet too.
  const QString card = palette.dark ? QStringLiteral("#2B2B2B") : QStringLiteral("#F3EFE6");
  // One arg() call fills all five places in a single pass: %1 muted, %2 border, %3 background, %4
  // card, %5 radius.
  rules += QStringLiteral(
               "QWidget#right-panel { background: %1; border-left: 1px solid %2; }"
               "QWidget#overview-header { border-bottom: 1px solid %2; }"
               "QWidget#detail-panel { background: %3; border-top: 1px solid %2; }"
               "QWidget#detail-card { background: %4; border: 1px solid %2; border-radius: %5px; }"
               "QWidget#detail-card-header { border-bottom: 1px solid %2; }"
               "QWidget#tab-groups-bar { background: %4; border-bottom: 1px solid %2; }"
               "QWidget#tabs-bar { border-bottom: 1px solid %2; }")
               .arg(ui::css(palette.muted), ui::css(palette.border), ui::css(palette.background), card,
                    QString::number(palette.corner_radius));
  return rules;
}

namespace {

// Changes only size and weight of the label's own font, so its family stays; the tone rules set no
// font that would override it.
QLabel* styled(QLabel* label, double rem, const QColor& colour, const ui::UiPalette& palette, int weight) {
  QFont font = label->font();
  font.setPixelSize(ui::rem_px(palette, rem));
  font.setWeight(static_cast<QFont::Weight>(weight));
  label->setFont(font);
  set_tone(label, colour, palette);
  return label;
}

}  // namespace

QLabel* label_of(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette, QWidget* parent,
                 int weight) {
  return styled(new QLabel(text, parent), rem, colour, palette, weight);
}

QLabel* fixed_cell_of(const QString& text, int width, bool right_aligned, double rem, const QColor& colour,
                      const ui::UiPalette& palette, QWidget* parent) {
  return styled(ui::fixed_cell(text, width, right_aligned, parent), rem, colour, palette, QFont::Normal);
}

}  // namespace quarnel::app::screens
