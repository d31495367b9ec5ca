// Two element builders of the settings screen: the items of its section
// list and the four theme choice rows. Each item is chosen by a click or by
// Enter or Space while it has focus; the screen does what choosing means.
#pragma once

#include <QWidget>
#include <array>
#include <functional>
#include <string_view>
#include <vector>

#include "app/backend/desktop_settings.h"
#include "app/screens/settings/settings_sections.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::settings {

using screens::SettingsSection;

// One item per section, in list order, the current one selected. Choosing
// the current section again calls `select` again.
std::vector<QWidget*> build_section_nav_items(SettingsSection current, std::function<void(SettingsSection)> select,
                                              const ui::UiPalette& palette, QWidget* parent = nullptr);
// The same items, built once, shown with another section current.
void set_current_nav_item(const std::vector<QWidget*>& items, SettingsSection current, const ui::UiPalette& palette);

struct ThemeChoice {
  std::string_view id;  // also the element id
  std::string_view label_key;
  std::string_view icon;
  ThemeMode value;
};
// The four rows in the order the screen shows them.
const std::array<ThemeChoice, 4>& theme_choices();

// The row of `choice`, selected with a check mark when it is the current
// theme; choosing it calls `set_theme` even when it is.
QWidget* build_theme_choice_row(const ThemeChoice& choice, ThemeMode current, std::function<void(ThemeMode)> set_theme,
                                const ui::UiPalette& palette, QWidget* parent = nullptr);
// A row of build_theme_choice_row shown with another current theme.
void set_current_theme_row(QWidget* row, const ThemeChoice& choice, ThemeMode current, const ui::UiPalette& palette);

}  // namespace quarnel::app::settings
