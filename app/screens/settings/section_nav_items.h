// Two element builders of the settings screen: the items of its section
// list and the four theme choice rows. Each item is chosen by a click or by
// Enter or Space while it has focus; the screen does what choosing means.
#pragma once

#include <QWidget>
#include <array>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::settings {

struct SectionEntry {
  std::string_view id;  // also the element id
  std::string_view label_key;
  std::string_view icon;
};
// The eight sections in display order.
const std::array<SectionEntry, 8>& settings_sections();

// One item per section; the current one selected.
std::vector<QWidget*> build_section_nav_items(std::size_t current, std::function<void(std::size_t)> select,
                                              const ui::UiPalette& palette, QWidget* parent = nullptr);

struct ThemeChoice {
  std::string_view id;
  std::string_view label_key;
  std::string_view icon;
  std::uint8_t value;  // light 0, dark 1, match system 2, custom file 3
};
// The four rows in the order the screen shows them.
const std::array<ThemeChoice, 4>& theme_choices();

// The row of `choice`, selected with a check mark when it is the current theme.
QWidget* build_theme_choice_row(const ThemeChoice& choice, std::uint8_t current,
                                std::function<void(std::uint8_t)> set_theme, const ui::UiPalette& palette,
                                QWidget* parent = nullptr);

}  // namespace quarnel::app::settings
