// An on/off switch: a checkable button drawn as a pill with a knob. Only a
// user's click or key press emits `toggled_by_user`; setting the state from
// a screen's state (`setChecked`) emits nothing a screen listens to.
#pragma once

#include <QAbstractButton>
#include <functional>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

class ToggleSwitch : public QAbstractButton {
 public:
  ToggleSwitch(const QString& id, bool on, const UiPalette& palette, QWidget* parent = nullptr);
  // The new state, after a user's change.
  std::function<void(bool)> on_change;
  // The theme's colours after a change of theme.
  void set_palette(const UiPalette& palette);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  UiPalette palette_;
};

}  // namespace quarnel::app::ui
