// Small builders that give the same look to the same kind of thing across
// screens: the labelled setting row, the selectable preset card, the text
// link, the choice button with its menu, and three layout helpers.
#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// Hue, saturation, lightness (fractions) and alpha 1 of an sRGB colour.
struct Hsla {
  float h = 0, s = 0, l = 0, a = 1;
};
Hsla hsla_of(std::uint8_t r, std::uint8_t g, std::uint8_t b);
// The fixed link colour of the theme mode.
QColor text_link_colour(bool dark);

QWidget* setting_row(const QString& title, const std::optional<QString>& description, QWidget* control,
                     const UiPalette& palette, QWidget* parent = nullptr);
// The caller connects its click; `clicked` is the card's signal source.
class PresetCard : public QWidget {
 public:
  PresetCard(std::size_t index, const QIcon& icon, const QString& title, const QString& summary, bool selected,
             const UiPalette& palette, QWidget* parent = nullptr);
  std::function<void()> on_click;
  bool selected() const { return selected_; }
  // The same card told new texts or its choice, in place.
  void set_state(const QString& title, const QString& summary, bool selected, const UiPalette& palette);

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  bool selected_;
  QLabel* name_ = nullptr;
  QLabel* mark_ = nullptr;
  QLabel* text_ = nullptr;
};

QPushButton* text_link(const QString& id, const QString& label, std::function<void()> on_click,
                       const UiPalette& palette, QWidget* parent = nullptr);

// The label of a choice button chosen by index: the selected choice, else the placeholder.
QString choice_label(const std::optional<std::size_t>& selected, const QString& placeholder,
                     const std::vector<QString>& choices);
QPushButton* choice_button(const QString& id, std::optional<std::size_t> selected, const QString& placeholder,
                           const std::vector<QString>& choices, std::function<void(std::size_t)> on_choose,
                           QWidget* parent = nullptr);
// Every item whose text equals the current value is checked.
QPushButton* choice_button_by_value(const QString& id, const QString& current, const std::vector<QString>& choices,
                                    std::function<void(std::size_t)> on_choose, QWidget* parent = nullptr);

QWidget* tip_host(const QString& name, const std::function<QWidget*(QWidget*)>& build, QWidget* parent = nullptr);
QLabel* fixed_cell(const QString& text, int width_px, bool right_aligned, QWidget* parent = nullptr);
QLabel* panel_caption(const QString& text, const UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
