// Small look helpers the secondary screens share: text in a theme colour, a
// button of a pair that shows whether it is the chosen one, and the frame of
// text inputs and tables. Each can be applied again after a theme change.
#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QString>
#include <QVBoxLayout>
#include <QWidget>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {
class ScreenHeader;
}

namespace quarnel::app::screens {

// The column of a screen, the header at its top, and, when asked for, the
// header's row of action buttons (the caller adds the buttons).
struct ScreenFrame {
  QVBoxLayout* column = nullptr;
  ui::ScreenHeader* header = nullptr;
  QWidget* actions = nullptr;
  QHBoxLayout* action_row = nullptr;
};
ScreenFrame screen_frame(QWidget* screen, const QString& id, const ui::UiPalette& palette,
                         bool with_actions);

// A label at `rem_count` rem in `colour`.
QLabel* colour_label(const QString& text, double rem_count, const QColor& colour,
                     const ui::UiPalette& palette, QWidget* parent);
void set_label_colour(QLabel* label, const QColor& colour);
// The text cut with "…" to `width` pixels in the label's font; the whole
// text becomes the tooltip when it had to be cut.
void set_elided_text(QLabel* label, const QString& text, int width);
// The text cut with "…" to whatever width the label is given, again at
// every resize: for labels that share a row's remaining width.
void elide_to_width(QLabel* label, const QString& text);
// A label that gives way first in a narrow row: it takes the room the row
// leaves it and cuts its text with "…" there, so the figures beside it stay
// whole.
void shrink_with_ellipsis(QLabel* label);
void set_weight(QLabel* label, QFont::Weight weight);

// A choice of a pair or group: filled when chosen, outlined otherwise; its
// "selected" property tells which.
QPushButton* toggle_button(const QString& id, const QString& label, const ui::UiPalette& palette,
                           QWidget* parent, const QString& icon_path = {});
void style_toggle(QPushButton* button, bool selected, const ui::UiPalette& palette,
                  const QString& icon_path = {});

// A choice button with its menu: outlined, room kept for the menu's arrow.
void style_picker(QPushButton* button, const ui::UiPalette& palette);

// An icon-only button with a tooltip; `glyph` stands in while the icon set
// lacks the icon.
QPushButton* icon_button(const QString& id, const QString& icon_path, const QString& glyph,
                         const QString& tooltip, const ui::UiPalette& palette, QWidget* parent);
void style_icon_button(QPushButton* button, const QString& icon_path, const ui::UiPalette& palette);

// An on/off switch: a rounded track with a knob, the track in the primary
// colour while on. Checkable; `toggled` reports a change.
class ToggleSwitch : public QAbstractButton {
 public:
  ToggleSwitch(const QString& id, const ui::UiPalette& palette, QWidget* parent);
  void set_palette(const ui::UiPalette& palette);
  QSize sizeHint() const override { return {34, 18}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  ui::UiPalette palette_;
};

// A vertically scrolling area without a frame that shows the screen's
// background through it; its content widget is resized to its width.
QScrollArea* scroll_area(const QString& id, QWidget* parent);

// The border, background and radius of a text input.
QString input_style(const ui::UiPalette& palette);

}  // namespace quarnel::app::screens
