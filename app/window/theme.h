// The window's theme: the kit theme in force (a set of colours by role over
// a light or dark mode), the program palette laid over the default light and
// dark themes, and the registry of named themes that custom theme files add
// to. Qt Widgets has no theme of this kind, so the active kit theme becomes
// the application's QPalette and one generated style sheet.
#pragma once

#include <QColor>
#include <QObject>
#include <QWidget>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/desktop_settings.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app {

// The colour roles the program's widgets are styled with.
enum class ThemeRole : std::uint8_t {
  background, foreground, muted, muted_foreground, border, input, secondary, accent, accent_foreground,
  primary, primary_hover, primary_active, primary_foreground, ring, link, info, success, warning, danger,
  popover, sidebar, sidebar_accent, sidebar_accent_foreground, tab_accent, warning_toast,
};
inline constexpr std::size_t kThemeRoleCount = 25;

struct KitTheme {
  std::string name;
  bool dark = false;
  std::array<QColor, kThemeRoleCount> colours;
  const QColor& operator[](ThemeRole role) const { return colours[static_cast<std::size_t>(role)]; }
  QColor& operator[](ThemeRole role) { return colours[static_cast<std::size_t>(role)]; }
};

// One of the two program palettes: 30 colours (RGB) and the mode (0 light, 1 dark).
struct ProgramPalette {
  std::array<std::uint32_t, 30> colours;
  std::uint8_t mode;
};
const ProgramPalette& program_palette(bool dark);
// The palette of the kit theme's current mode; screens read colours by index.
const ProgramPalette& active_program_palette();
// The active theme's chart colours 1 to 5 (the palette's last five entries);
// above 5 the fifth.
QColor chart_colour(std::size_t number);

// The kit's built-in defaults, before any palette overlay.
KitTheme default_light_theme();
KitTheme default_dark_theme();
// Lays the palette of the theme's mode over its colours.
void apply_palette(KitTheme& theme);

// The kit theme in force.
const KitTheme& active_theme();
bool active_theme_is_dark();

// The registry's names, sorted.
std::vector<std::string> registered_theme_names();
// Adds the themes of a theme-set file's text; false when it is not a theme
// set (nothing is added then).
bool load_theme_set(const std::string& json_text);

// The system's appearance, as the platform reports it.
enum class SystemAppearance : std::uint8_t { light, dark };

// Makes the settings' choice the active theme and redraws every window.
// Never fails: a custom file that cannot be used leaves the default dark
// theme without the program palette.
void apply_theme(ThemeMode choice, const std::optional<std::string>& custom_theme_path);

// The colours the shared widgets and dialogs draw with, from the active theme.
ui::UiPalette ui_palette();

// Gives a new top-level window the active theme.
void style_window(QWidget* window);

// Notifies the views when the active theme changes.
class ThemeNotifier : public QObject {
  Q_OBJECT
 public:
  static ThemeNotifier& instance();
 Q_SIGNALS:
  void changed();
};

// "#rrggbb" or "rgba(r, g, b, a)" for a style sheet.
std::string css_colour(const QColor& colour);

}  // namespace quarnel::app
