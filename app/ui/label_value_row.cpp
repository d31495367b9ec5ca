/*
 * Builds one row of a detail panel. A text value is first put in a wrapping, selectable label and
 * then handed to the overload that takes a widget, so both kinds share one layout.
 */
#include "app/ui/label_value_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <cmath>

namespace quarnel::app::ui {

// `value` must not be null; the row becomes its parent and deletes it with itself. A fractional
// `label_width` goes to the nearest pixel: 119.5 gives 120.
QWidget* label_value_row(const QString& label, QWidget* value, float label_width, const UiPalette& palette,
                         QWidget* parent) {
  auto* row = new QWidget(parent);
  row->setObjectName("label-value-row");
  auto* layout = new QHBoxLayout(row);
  const int vertical = rem_px(palette, 0.125);
  layout->setContentsMargins(0, vertical, 0, vertical);
  layout->setSpacing(rem_px(palette, 0.75));
  auto* label_cell = new QLabel(label, row);
  label_cell->setObjectName("lv-label");
  QFont font = label_cell->font();
  font.setPixelSize(rem_px(palette, 0.875));
  label_cell->setFont(font);
  label_cell->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.muted_foreground)));
  // Exactly the width asked, never shrunk and never widened by its text.
  label_cell->setFixedWidth(static_cast<int>(std::lround(label_width)));
  // Top alignment keeps the label beside the first line when the value wraps.
  layout->addWidget(label_cell, 0, Qt::AlignTop);
  value->setParent(row);
  layout->addWidget(value, 1);
  return row;
}

QWidget* label_value_row(const QString& label, const QString& value, float label_width, const UiPalette& palette,
                         QWidget* parent) {
  // Made without a parent because the row does not exist yet; the call below supplies it.
  auto* cell = new QLabel(value);
  cell->setObjectName("lv-value");
  QFont font = cell->font();
  font.setPixelSize(rem_px(palette, 0.875));
  cell->setFont(font);
  cell->setWordWrap(true);
  cell->setTextInteractionFlags(Qt::TextSelectableByMouse);
  cell->setStyleSheet(QStringLiteral("color: %1;").arg(css(palette.foreground)));
  return label_value_row(label, cell, label_width, palette, parent);
}

}  // namespace quarnel::app::ui
