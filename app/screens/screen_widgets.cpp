#include "app/screens/screen_widgets.h"

#include "app/ui/icons.h"
#include "app/ui/sized_label.h"

namespace quarnel::app::screens {

QLabel* colour_label(const QString& text, double rem_count, const QColor& colour, const ui::UiPalette& palette,
                     QWidget* parent) {
  QLabel* label = ui::sized_label(text, rem_count, palette, parent);
  set_label_colour(label, colour);
  return label;
}

void set_label_colour(QLabel* label, const QColor& colour) {
  label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(ui::css(colour)));
}

void set_weight(QLabel* label, QFont::Weight weight) {
  QFont font = label->font();
  font.setWeight(weight);
  label->setFont(font);
}

QPushButton* toggle_button(const QString& id, const QString& label, const ui::UiPalette& palette, QWidget* parent,
                           const QString& icon_path) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(id);
  button->setCheckable(true);
  button->setFocusPolicy(Qt::NoFocus);
  style_toggle(button, false, palette, icon_path);
  return button;
}

void style_toggle(QPushButton* button, bool selected, const ui::UiPalette& palette, const QString& icon_path) {
  button->setChecked(selected);
  const QColor text = selected ? palette.foreground : palette.muted_foreground;
  if (!icon_path.isEmpty()) button->setIcon(ui::icon(icon_path.toStdString(), text));
  const QColor fill = selected ? palette.muted : palette.background;
  const QColor edge = selected ? palette.muted_foreground : palette.border;
  button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; "
                                       "border-radius: %4px; padding: 4px 10px; font-weight: %5; }")
                            .arg(ui::css(fill), ui::css(text), ui::css(edge))
                            .arg(palette.corner_radius)
                            .arg(selected ? 600 : 400));
}

QPushButton* icon_button(const QString& id, const QString& icon_path, const QString& glyph, const QString& tooltip,
                         const ui::UiPalette& palette, QWidget* parent) {
  auto* button = new QPushButton(parent);
  button->setObjectName(id);
  button->setToolTip(tooltip);
  button->setFocusPolicy(Qt::NoFocus);
  if (ui::icon_svg(icon_path.toStdString())) button->setIcon(ui::icon(icon_path.toStdString(), palette.foreground));
  else button->setText(glyph);
  button->setFixedSize(28, 28);
  button->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: %4; border: 1px solid %1; "
                                       "border-radius: %2px; } QPushButton:hover { background: %3; }")
                            .arg(ui::css(palette.border))
                            .arg(palette.corner_radius)
                            .arg(ui::css(palette.accent))
                            .arg(ui::css(palette.foreground)));
  return button;
}

QString input_style(const ui::UiPalette& palette) {
  return QStringLiteral("background: %1; color: %2; border: 1px solid %3; border-radius: %4px; padding: 4px 6px;")
      .arg(ui::css(palette.background), ui::css(palette.foreground), ui::css(palette.border))
      .arg(palette.corner_radius);
}

}  // namespace quarnel::app::screens
