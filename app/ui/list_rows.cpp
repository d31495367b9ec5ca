/*
 * Builds the small widgets that lists are made of: text lines, bullets, code chips and shortcut
 * rows. Each function returns a new widget owned by the parent it is given, or by the caller when
 * that is null. Most take their text size in rem from the palette, while the coloured line follows
 * its parent's font.
 */
#include "app/ui/list_rows.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

QWidget* render_text_line(const QString& text, const UiPalette& palette, QWidget* parent) {
  auto* label = sized_label(text, 0.875, palette, parent);
  // Plain text shows markup as typed: "<b>" appears as three characters instead of turning the
  // rest bold.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QWidget* render_small_line(const QString& text, const QString& family, const QColor& colour, const UiPalette& palette,
                           QWidget* parent) {
  auto* label = sized_label(text, 0.75, palette, parent);
  QFont font = label->font();
  // An empty family keeps the one the label already has.
  if (!family.isEmpty()) font.setFamily(family);
  label->setFont(font);
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(css(colour)));
  return label;
}

QWidget* render_bullet_line(const QString& text, const UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(rem_px(palette, 0.5));
  auto* holder = new QWidget(row);
  holder->setObjectName(QStringLiteral("bullet-holder"));
  // The dot is placed by hand inside a fixed holder, since a layout would move it. It spans 7 to
  // 11 px from the top, the holder's last 4 px, which lowers it towards the middle of the first
  // text line. A radius of 2 on a 4 px square makes it round.
  holder->setFixedSize(4, 11);
  auto* dot = new QWidget(holder);
  dot->setObjectName(QStringLiteral("bullet"));
  dot->setGeometry(0, 7, 4, 4);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(css(palette.muted_foreground)));
  layout->addWidget(holder, 0, Qt::AlignTop);
  auto* label = sized_label(text, 0.875, palette, row);
  label->setWordWrap(true);
  label->setMinimumWidth(0);
  // Ignoring the text's preferred width lets the label shrink and wrap, so a long bullet cannot
  // force the list wider.
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(label, 1, Qt::AlignTop);
  return row;
}

QWidget* render_code_chip(const QString& text, const UiPalette& palette, QWidget* parent) {
  auto* label = sized_label(text, 0.75, palette, parent);
  QFont font = label->font();
  font.setFamily(palette.mono_family);
  label->setFont(font);
  label->setObjectName(QStringLiteral("code-chip"));
  // The selector matches the object name set above; change both together or the chip loses its
  // look.
  label->setStyleSheet(QStringLiteral("#code-chip { background: %1; border-radius: %2px; padding: %3px %4px; }")
                           .arg(css(palette.muted))
                           .arg(rem_px(palette, 0.25))
                           .arg(rem_px(palette, 0.125))
                           .arg(rem_px(palette, 0.375)));
  return label;
}

QWidget* render_shortcut_row(const QString& label, const QString& keystroke, const UiPalette& palette,
                             QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName(QStringLiteral("shortcut-row"));
  row->setFixedHeight(24);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* left = sized_label(label, 0.875, palette, row);
  left->setObjectName(QStringLiteral("shortcut-label"));
  left->setMinimumWidth(0);
  // The label gives up width first, so a long one cannot push the keystroke out of the row.
  left->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  layout->addWidget(left, 1, Qt::AlignVCenter);
  auto* keys = sized_label(keystroke, 0.75, palette, row);
  keys->setObjectName(QStringLiteral("shortcut-keys"));
  QFont font = keys->font();
  font.setFamily(palette.mono_family);
  keys->setFont(font);
  // The two-argument call fills %1 and %2 at once; the later calls then fill %3 and %4 in turn, so
  // their order matters.
  keys->setStyleSheet(QStringLiteral("#shortcut-keys { background: %1; border: 1px solid %2; border-radius: %3px; "
                                     "padding: 0 %4px; }")
                          .arg(css(palette.muted), css(palette.border))
                          .arg(rem_px(palette, 0.25))
                          .arg(rem_px(palette, 0.375)));
  layout->addWidget(keys, 0, Qt::AlignVCenter | Qt::AlignRight);
  return row;
}

// Does not wrap, so a long text asks for its full width on one line.
QWidget* render_colored_line(const QString& text, const QColor& colour, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Set, not left to propagation, so the window's style sheet cannot give
  // the line another size than its list's.
  if (parent != nullptr) label->setFont(parent->font());
  label->setTextFormat(Qt::PlainText);
  label->setStyleSheet(QStringLiteral("color: %1;").arg(css(colour)));
  return label;
}

}  // namespace quarnel::app::ui
