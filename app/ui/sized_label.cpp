/*
 * Makes a label with its font size in pixels from the palette's rem, keeping the font's other
 * properties.
 */
#include "app/ui/sized_label.h"

namespace quarnel::app::ui {

QLabel* sized_label(const QString& text, double rem_count, const UiPalette& palette, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  QFont font = label->font();
  font.setPixelSize(rem_px(palette, rem_count));
  label->setFont(font);
  return label;
}

}  // namespace quarnel::app::ui
