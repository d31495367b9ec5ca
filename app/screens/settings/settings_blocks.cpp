/*
 * Builds the widgets the settings sections are put together from. row_layout and column_layout
 * install a layout on a widget, text_at and icon_label make the leaf labels, and the heading, card
 * and row functions nest these. Sizes are given in rem and turned into pixels by ui::rem_px, and
 * colours are read from the palette at build time, so a widget keeps both until someone sets them
 * again. Nothing is stored here: each widget made goes under the parent passed in, and the small
 * structs hand back plain pointers for the caller to fill further.
 */
#include "app/screens/settings/settings_blocks.h"

#include <QHBoxLayout>

#include "app/ui/icons.h"
#include "app/ui/shared_rows.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::screens {

// The constructor installs the layout on `owner`, which must not have one yet, since Qt keeps one
// layout per widget. Margins start at zero instead of the style's default; a caller that wants
// padding sets it afterwards.
QHBoxLayout* row_layout(QWidget* owner, const ui::UiPalette& palette, double gap_rem) {
  auto* layout = new QHBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(ui::rem_px(palette, gap_rem));
  return layout;
}

QVBoxLayout* column_layout(QWidget* owner, const ui::UiPalette& palette, double gap_rem) {
  auto* layout = new QVBoxLayout(owner);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(ui::rem_px(palette, gap_rem));
  return layout;
}

// The rule is appended to the button's sheet, so call this after the button has got its style: a
// later setStyleSheet() would drop it. The selector matches QPushButton only.
void fade_when_disabled(QWidget* button, const ui::UiPalette& palette) {
  button->setStyleSheet(button->styleSheet() +
                        QStringLiteral(" QPushButton:disabled { background: %1; color: %2; border: 1px solid %3; }")
                            .arg(ui::css(palette.muted), ui::css(palette.muted_foreground), ui::css(palette.border)));
}

QLabel* text_at(const QString& text, double rem_count, const ui::UiPalette& palette, QWidget* parent,
                const QColor& colour, QFont::Weight weight, bool wrap) {
  QLabel* label = ui::sized_label(text, rem_count, palette, parent);
  if (weight != QFont::Normal) {
    // The font is changed on a copy, so the size picked by sized_label stays and only the weight
    // differs.
    QFont font = label->font();
    font.setWeight(weight);
    label->setFont(font);
  }
  label->setWordWrap(wrap);
  // An invalid colour, which is the default argument, means the palette's foreground. The call
  // replaces the label's whole sheet, so a caller that sets another one must name the colour
  // again.
  label->setStyleSheet(QStringLiteral("color: %1;").arg(ui::css(colour.isValid() ? colour : palette.foreground)));
  return label;
}

QLabel* mono_text(const QString& text, const ui::UiPalette& palette, QWidget* parent, const QColor& colour) {
  QLabel* label = text_at(text, 0.75, palette, parent, colour);
  QFont font = label->font();
  font.setFamily(palette.mono_family);
  label->setFont(font);
  return label;
}

QLabel* icon_label(std::string_view icon, double rem_count, const QColor& colour, const ui::UiPalette& palette,
                   QWidget* parent) {
  auto* label = new QLabel(parent);
  // One pixel size serves both the pixmap and the fixed label, so a row cannot stretch or squeeze
  // the icon.
  const int side = ui::rem_px(palette, rem_count);
  label->setPixmap(ui::icon_pixmap(icon, side, colour));
  label->setFixedSize(side, side);
  return label;
}

SectionHeading section_heading(const QString& title, const std::optional<QString>& hint, const ui::UiPalette& palette,
                               QWidget* parent) {
  SectionHeading heading;
  heading.widget = new QWidget(parent);
  heading.layout = column_layout(heading.widget, palette, 0.5);
  // Must come after column_layout, which has just set the margins to zero.
  heading.layout->setContentsMargins(0, 0, 0, ui::rem_px(palette, 1));
  // Title and hint sit in a widget of their own, so they stay 0.125 rem apart while what the
  // caller appends keeps the outer 0.5 rem gap.
  auto* titles = new QWidget(heading.widget);
  auto* titles_layout = column_layout(titles, palette, 0.125);
  titles_layout->addWidget(text_at(title, 0.875, palette, titles, QColor(), QFont::DemiBold));
  if (hint) titles_layout->addWidget(text_at(*hint, 0.75, palette, titles, palette.muted_foreground));
  heading.layout->addWidget(titles);
  return heading;
}

SectionCard section_card(const ui::UiPalette& palette, QWidget* parent, const QColor& background) {
  SectionCard card;
  card.widget = new QWidget(parent);
  // The sheet selects by this name, so the border and background stay on the card and are not
  // inherited by the widgets inside it. Renaming one means renaming the other.
  card.widget->setObjectName(QStringLiteral("section-card"));
  card.widget->setAttribute(Qt::WA_StyledBackground);
  // The first arg() fills %1 and %2 in one pass; the second then fills %3, the lowest marker left.
  card.widget->setStyleSheet(QStringLiteral("#section-card { background: %1; border: 1px solid %2; border-radius: %3px; }")
                                 .arg(ui::css(background.isValid() ? background : palette.background),
                                      ui::css(palette.border))
                                 .arg(ui::rem_px(palette, 0.5)));
  card.layout = column_layout(card.widget, palette, 0.5);
  const int pad = ui::rem_px(palette, 1);
  card.layout->setContentsMargins(pad, pad, pad, pad);
  return card;
}

StatusRow status_row(std::string_view icon, const QColor& icon_colour, const QString& title,
                     const std::optional<QString>& line, const QColor& line_colour, QWidget* trailing,
                     const ui::UiPalette& palette, QWidget* parent) {
  StatusRow out;
  out.widget = new QWidget(parent);
  QHBoxLayout* items = row_layout(out.widget, palette, 1);
  auto* left = new QWidget(out.widget);
  QHBoxLayout* left_row = row_layout(left, palette, 0.75);
  left_row->addWidget(icon_label(icon, 1.25, icon_colour, palette, left));
  auto* texts = new QWidget(left);
  QVBoxLayout* text_column = column_layout(texts, palette, 0.125);
  out.title = text_at(title, 0.875, palette, texts, QColor(), QFont::DemiBold);
  text_column->addWidget(out.title);
  // std::nullopt leaves out.line null, while an empty string still makes a label that can be
  // filled later.
  if (line) {
    out.line = text_at(*line, 0.75, palette, texts, line_colour);
    text_column->addWidget(out.line);
  }
  left_row->addWidget(texts, 1);
  items->addWidget(left, 1);
  // `trailing` may be null. Otherwise the row becomes its parent and so its owner, and it keeps
  // its own width because only `left` has a stretch factor.
  if (trailing) {
    trailing->setParent(out.widget);
    items->addWidget(trailing);
  }
  return out;
}

QWidget* switch_row(const QString& label, const std::optional<QString>& hint, QWidget* control,
                    const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("switch-row"));
  auto* layout = row_layout(row, palette, 1);
  layout->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25));
  auto* labels = new QWidget(row);
  auto* column = column_layout(labels, palette, 0.125);
  column->addWidget(text_at(label, 0.875, palette, labels));
  if (hint) column->addWidget(text_at(*hint, 0.75, palette, labels, palette.muted_foreground));
  layout->addWidget(labels, 1);
  // A null control gives a row of labels only. The vertical centring keeps the control at its own
  // height beside a two-line label.
  if (control) {
    control->setParent(row);
    layout->addWidget(control, 0, Qt::AlignVCenter);
  }
  return row;
}

QWidget* hinted_setting_row(const QString& label, const std::optional<QString>& hint, QWidget* control,
                            const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  auto* column = column_layout(box, palette, 0.25);
  column->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25));
  // The hint is withheld from setting_row and added to the column below, so it can use the full
  // width of the box. The row's own margins are then cleared, because the box already adds 0.25
  // rem above and below.
  QWidget* row = ui::setting_row(label, std::nullopt, control, palette, box);
  row->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(row);
  if (hint) column->addWidget(text_at(*hint, 0.75, palette, box, palette.muted_foreground));
  return box;
}

}  // namespace quarnel::app::screens
