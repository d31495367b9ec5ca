#include "app/screens/crawl/tone.h"

#include <QStyle>
#include <array>
#include <utility>

#include "app/i18n/translate.h"
#include "app/screens/crawl/table/pages_delegate.h"
#include "app/ui/shared_rows.h"

namespace quarnel::app::screens {
namespace {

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
  QString tone;
  for (const auto& [name, value] : tones(palette)) {
    if (value == colour) {
      tone = QString::fromLatin1(name);
      break;
    }
  }
  // The exact class only, as set_label_colour: not the label's tooltip.
  const QString sheet =
      tone.isEmpty() ? QStringLiteral(".QLabel { color: %1; background: transparent; }").arg(ui::css(colour)) : QString();
  if (label->property("tone").toString() == tone && label->styleSheet() == sheet) return;
  if (label->styleSheet() != sheet) label->setStyleSheet(sheet);
  if (label->property("tone").toString() != tone) {
    label->setProperty("tone", tone.isEmpty() ? QVariant() : QVariant(tone));
    // A label already drawn takes its new tone from the sheet only when polished again.
    if (label->testAttribute(Qt::WA_WState_Polished)) {
      label->style()->unpolish(label);
      label->style()->polish(label);
    }
  }
}

void set_row_look(QWidget* row, bool selected) {
  const QString look = selected ? QStringLiteral("selected") : QStringLiteral("hover");
  if (row->property("row").toString() == look) return;
  row->setAttribute(Qt::WA_StyledBackground);
  row->setProperty("row", look);
  if (row->testAttribute(Qt::WA_WState_Polished)) {
    row->style()->unpolish(row);
    row->style()->polish(row);
    row->update();
  }
}

QString look_key(const ui::UiPalette& palette) {
  return QStringLiteral("%1|%2|%3|%4|%5")
      .arg(QString::fromStdString(current_locale()), palette.dark ? QStringLiteral("dark") : QStringLiteral("light"))
      .arg(palette.foreground.rgba())
      .arg(palette.background.rgba())
      .arg(palette.rem);
}

QString tone_rules(const ui::UiPalette& palette) {
  QString rules;
  for (const auto& [name, value] : tones(palette)) {
    rules += QStringLiteral("QWidget#screen-crawl QLabel[tone=\"%1\"] { color: %2; background: transparent; }")
                 .arg(QString::fromLatin1(name), ui::css(value));
  }
  rules += QStringLiteral("QWidget#screen-crawl QWidget[row=\"hover\"]:hover { background: %1; border-radius: 4px; }"
                          "QWidget#screen-crawl QWidget[row=\"selected\"] { background: %1; border-radius: 4px; }")
               .arg(ui::css(palette.muted));
  // The panels' frames, in the one sheet too.
  const QString card = palette.dark ? QStringLiteral("#2B2B2B") : QStringLiteral("#F3EFE6");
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

void set_label_font(QLabel* label, double rem, int weight, const ui::UiPalette& palette) {
  QFont font = label->font();
  font.setPixelSize(ui::rem_px(palette, rem));
  font.setWeight(static_cast<QFont::Weight>(weight));
  if (!label->testAttribute(Qt::WA_SetFont) || label->font() != font) label->setFont(font);
}

QLabel* label_of(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette, QWidget* parent,
                 int weight) {
  auto* label = new QLabel(parent);
  // Texts as written: a finding's description names elements ("<title>",
  // "<head>") that rich text would take for markup and swallow.
  label->setTextFormat(Qt::PlainText);
  label->setText(text);
  set_label_font(label, rem, weight, palette);
  set_tone(label, colour, palette);
  return label;
}

QLabel* fixed_cell_of(const QString& text, int width, bool right_aligned, double rem, const QColor& colour,
                      const ui::UiPalette& palette, QWidget* parent) {
  QLabel* cell = ui::fixed_cell(QString(), width, right_aligned, parent);
  cell->setTextFormat(Qt::PlainText);
  cell->setText(text);
  set_label_font(cell, rem, QFont::Normal, palette);
  set_tone(cell, colour, palette);
  return cell;
}

}  // namespace quarnel::app::screens
