/*
 * Draws a checkable button as a pill with a round knob, in colours from its own copy of the
 * palette. The base class flips the checked state on a click, and the handler connected in the
 * constructor passes the new state to on_change if one is set.
 */
#include "app/ui/toggle_switch.h"

#include <QPainter>

namespace quarnel::app::ui {

ToggleSwitch::ToggleSwitch(const QString& id, bool on, const UiPalette& palette, QWidget* parent)
    : QAbstractButton(parent), palette_(palette) {
  setObjectName(id);
  setCheckable(true);
  setChecked(on);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::StrongFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  // `clicked` follows the user (mouse, Space); setChecked stays silent.
  connect(this, &QAbstractButton::clicked, this, [this](bool state) {
    if (on_change) on_change(state);
  });
}

void ToggleSwitch::set_palette(const UiPalette& palette) {
  palette_ = palette;
  update();
}

QSize ToggleSwitch::sizeHint() const { return {36, 20}; }

void ToggleSwitch::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // The half-pixel inset keeps the 1 px ring inside the widget: at 36 by 20 its outer edge runs
  // exactly from 0 to 36.
  const QRectF track(0.5, 0.5, width() - 1.0, height() - 1.0);
  QColor fill = isChecked() ? palette_.primary : ui::with_alpha_times(palette_.muted_foreground, 0.45);
  if (!isEnabled()) fill = with_alpha_times(fill, 0.45);
  painter.setPen(hasFocus() ? QPen(palette_.ring, 1) : Qt::NoPen);
  painter.setBrush(fill);
  painter.drawRoundedRect(track, track.height() / 2, track.height() / 2);
  const double knob = height() - 4.0;
  // At 36 by 20 the knob is 16 wide, so x is 2 when off and 36 - 16 - 2 = 18 when on.
  const double x = isChecked() ? width() - knob - 2.0 : 2.0;
  painter.setPen(Qt::NoPen);
  painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(0xf4, 0xf4, 0xf5));
  painter.drawEllipse(QRectF(x, 2.0, knob, knob));
}

}  // namespace quarnel::app::ui
