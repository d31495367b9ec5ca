/*
 * Turns a theme choice into the colours the program draws with, and puts them on its windows. A
 * choice is resolved to a full set of role colours, from built-in defaults overlaid with the
 * program palette or from a JSON theme file, and stored as the active theme. Top-level windows
 * then get a widget palette and a style sheet built from it, and only after that are listeners
 * told. A mutex guards the shared registry of themes; it is not recursive, so helpers that lock it
 * must be called with it free.
 */
#include "app/window/theme.h"

#include <QApplication>
#include <QFile>
#include <QWidget>
#include <algorithm>
#include <cstdio>
#include <mutex>

#include "app/platform/system_appearance.h"
#include "app/ui/number_format.h"
#include "core/json/json.h"

namespace quarnel::app {
namespace {

// Entries are addressed by position, counted from 0, so both palettes must keep the same order:
// kOverlay picks theme roles out of entries 0 to 25, and chart_colour reads 25 to 29. The trailing
// number is the mode, which apply_palette takes as dark when it is 1.
constexpr ProgramPalette kDarkPalette = {
    {0x262626, 0x1e1e1e, 0x2b2b2b, 0x383838, 0x3a3a3a, 0x787878, 0xececec, 0xaeaeb2, 0x98989d, 0xffc857,
     0xffd679, 0xedb53d, 0x1e1e1e, 0xffc857, 0x4aa8ff, 0x6db8ff, 0x4ade9b, 0xff9a52, 0xff7385, 0x1a1a1a,
     0x3a3115, 0xc9a227, 0xffe9a8, 0xffc857, 0xff7a45, 0xffc857, 0x64d2ff, 0xff7a45, 0x6db8ff, 0x4ade9b},
    1};
constexpr ProgramPalette kLightPalette = {
    {0xf3efe6, 0xfbf9f4, 0xf3efe6, 0xe7e1d2, 0xd9d2c1, 0x857f6b, 0x12282d, 0x475b5e, 0x526668, 0x0e3b43,
     0x155360, 0x0a2d33, 0xf3efe6, 0xc2481a, 0x0a6577, 0x1559b0, 0x11704a, 0x995400, 0xb81f3b, 0xffffff,
     0xfff4cb, 0x7a5c00, 0x2b2200, 0x0e3b43, 0xe05b26, 0xb27300, 0x0e7c86, 0xd4531f, 0x2c6fd1, 0x1a8f5f},
    0};

// Where each overlaid palette entry goes, in the overlay's order; entry 9
// comes twice, the second time for the sidebar's accent text.
struct Overlay {
  std::size_t entry;
  ThemeRole role;
};
// Two roles have no row here, accent_foreground and sidebar_accent, so they keep the default
// theme's colour; in the dark theme sidebar_accent stays 0x262626.
constexpr Overlay kOverlay[] = {
    {0, ThemeRole::background},        {1, ThemeRole::sidebar},          {2, ThemeRole::secondary},
    {3, ThemeRole::muted},             {4, ThemeRole::border},           {5, ThemeRole::input},
    {6, ThemeRole::foreground},        {7, ThemeRole::muted_foreground}, {9, ThemeRole::primary},
    {10, ThemeRole::primary_hover},    {11, ThemeRole::primary_active},  {12, ThemeRole::primary_foreground},
    {13, ThemeRole::accent},           {14, ThemeRole::link},            {15, ThemeRole::info},
    {16, ThemeRole::success},          {17, ThemeRole::warning},         {18, ThemeRole::danger},
    {19, ThemeRole::popover},          {23, ThemeRole::ring},            {24, ThemeRole::tab_accent},
    {25, ThemeRole::warning_toast},    {9, ThemeRole::sidebar_accent_foreground},
};

// The position of a name is also the index of its colour in KitTheme::colours, so this order must
// match ThemeRole and the value lists of the two default themes. "border", for example, is index
// 4, which is 0xe5e5e5 in the light default.
constexpr const char* kRoleNames[kThemeRoleCount] = {
    "background", "foreground", "muted", "muted_foreground", "border", "input", "secondary", "accent",
    "accent_foreground", "primary", "primary_hover", "primary_active", "primary_foreground", "ring", "link",
    "info", "success", "warning", "danger", "popover", "sidebar", "sidebar_accent", "sidebar_accent_foreground",
    "tab_accent", "warning_toast",
};

// How much of the accent a hover or focus fill takes over the background.
constexpr double kAccentTint = 0.14;

// Splits 0xRRGGBB into its bytes and gives an opaque colour: 0xffc857 becomes red 255, green 200,
// blue 87.
QColor rgb(std::uint32_t value) { return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff); }

// Values fill the slots in the order given and are not checked against the number of slots, so a
// list must hold one colour for each role and no more.
KitTheme make_theme(const char* name, bool dark, std::initializer_list<std::uint32_t> colours) {
  KitTheme theme{name, dark, {}};
  std::size_t i = 0;
  for (std::uint32_t c : colours) theme.colours[i++] = rgb(c);
  return theme;
}

struct ThemeRegistry {
  std::mutex mutex;
  std::vector<KitTheme> themes{default_light_theme(), default_dark_theme()};
  // A copy, not a pointer into themes: the vector may reallocate, and redefining a registered
  // theme leaves the colours in use alone until a theme is applied again.
  KitTheme active = default_light_theme();
};

// Built on first use, so it does not depend on the order in which static objects of other source
// files are initialised.
ThemeRegistry& registry() {
  static ThemeRegistry r;
  return r;
}

// Reads one theme, or gives nothing if a required part is absent or malformed. The mode picks the
// default theme to start from, and listed colours replace single slots of it. A dark theme whose
// "colors" holds just "ring" is therefore the dark default with slot 13 changed, and one without
// "colors" is that default under a new name.
std::optional<KitTheme> theme_from_json(const core::json::Value& value) {
  if (!value.is_object()) return std::nullopt;
  const auto* name = value.as_object().find("name");
  const auto* mode = value.as_object().find("mode");
  if (!name || !name->is_string() || name->as_string().empty() || !mode || !mode->is_string()) return std::nullopt;
  if (mode->as_string() != "light" && mode->as_string() != "dark") return std::nullopt;
  const bool dark = mode->as_string() == "dark";
  KitTheme theme = dark ? default_dark_theme() : default_light_theme();
  theme.name = name->as_string();
  if (const auto* colours = value.as_object().find("colors")) {
    if (!colours->is_object()) return std::nullopt;
    for (const core::json::Member& member : colours->as_object()) {
      const auto role = std::find_if(std::begin(kRoleNames), std::end(kRoleNames),
                                     [&](const char* n) { return member.key == n; });
      if (role == std::end(kRoleNames)) continue;  // a colour this program does not draw
      // Unknown keys were passed over above whatever their value, but a known role with a bad
      // value rejects the theme, and with it the whole set in load_theme_set.
      if (!member.value.is_string()) return std::nullopt;
      const QColor colour(QString::fromStdString(member.value.as_string()));
      if (!colour.isValid()) return std::nullopt;
      theme.colours[static_cast<std::size_t>(role - std::begin(kRoleNames))] = colour;
    }
  }
  return theme;
}

std::string window_style_sheet(const KitTheme& t) {
  auto c = [&](ThemeRole role) { return css_colour(t[role]); };
  // An opaque sidebar accent ends up at alpha 0.8, so css_colour writes it in the rgba form and
  // the sidebar shows through the hover fill.
  QColor hover = t[ThemeRole::sidebar_accent];
  hover.setAlphaF(hover.alphaF() * 0.8f);
  std::string s;
  s += "QWidget#root { background: " + c(ThemeRole::background) + "; color: " + c(ThemeRole::foreground) + "; }\n";
  s += "QWidget#root QLabel { color: " + c(ThemeRole::foreground) + "; background: transparent; }\n";
  s += "QWidget#titlebar { background: " + c(ThemeRole::background) + "; border-bottom: 1px solid " +
       c(ThemeRole::border) + "; }\n";
  s += "QLabel#titlebar-title { color: " + c(ThemeRole::muted_foreground) + "; font-size: 12px; padding-right: 12px; }\n";
  s += "QPushButton[kind=\"ghost\"] { background: transparent; border: none; border-radius: 6px; padding: 4px 8px; color: " +
       c(ThemeRole::foreground) + "; }\n";
  s += "QPushButton[kind=\"ghost\"]:hover { background: " + c(ThemeRole::secondary) + "; }\n";
  // The :focus state makes these selectors more specific than the plain button rules, so the ring
  // border holds even though the nav and status-errors rules further down say "border: none".
  s += "QPushButton[kind=\"ghost\"]:focus, QPushButton[kind=\"nav\"]:focus, QPushButton#status-errors:focus { "
       "border: 1px solid " + c(ThemeRole::ring) + "; }\n";
  s += "QWidget#sidebar-column { background: " + c(ThemeRole::sidebar) + "; border-right: 1px solid " +
       c(ThemeRole::border) + "; }\n";
  s += "QWidget#sidebar-logo { border-radius: 6px; }\n";
  s += "QWidget#sidebar-logo:hover { background: " + css_colour(hover) + "; color: " +
       c(ThemeRole::sidebar_accent_foreground) + "; }\n";
  s += "QLabel#sidebar-name { font-weight: 600; font-size: 14px; }\n";
  s += "QLabel#sidebar-tagline, QLabel[kind=\"group\"] { color: " + c(ThemeRole::muted_foreground) +
       "; font-size: 12px; }\n";
  s += "QPushButton[kind=\"nav\"] { text-align: left; background: transparent; border: none; border-radius: 6px; "
       "padding: 6px 8px; color: " + c(ThemeRole::foreground) + "; }\n";
  s += "QPushButton[kind=\"nav\"]:hover { background: " + c(ThemeRole::muted) + "; }\n";
  // Qt matches property selectors when a widget is polished, so a button whose "selected" property
  // changes later has to be polished again to take on this look.
  s += "QPushButton[kind=\"nav\"][selected=\"true\"] { background: " + c(ThemeRole::muted) + "; color: " +
       c(ThemeRole::sidebar_accent_foreground) + "; font-weight: 500; }\n";
  s += "QWidget#statusbar { background: " + c(ThemeRole::background) + "; border-top: 1px solid " +
       c(ThemeRole::border) + "; }\n";
  s += "QWidget#statusbar QLabel { font-size: 12px; color: " + c(ThemeRole::muted_foreground) + "; }\n";
  s += "QLabel#status-state-label { color: " + c(ThemeRole::foreground) + "; font-weight: 500; }\n";
  s += "QPushButton#status-errors { background: transparent; border: none; color: " + c(ThemeRole::danger) +
       "; font-weight: 500; font-size: 12px; }\n";
  s += "QMenu { background: " + c(ThemeRole::popover) + "; color: " + c(ThemeRole::foreground) + "; border: 1px solid " +
       c(ThemeRole::border) + "; padding: 4px; }\n";
  s += "QMenu::item { padding: 4px 24px 4px 24px; border-radius: 4px; }\n";
  // The entry the arrows are on stands out as the text selection does.
  s += "QMenu::item:selected { background: " + c(ThemeRole::primary) + "; color: " + c(ThemeRole::primary_foreground) +
       "; }\n";
  s += "QMenu::item:disabled { color: " + c(ThemeRole::muted_foreground) + "; }\n";
  s += "QMenu::separator { height: 1px; background: " + c(ThemeRole::border) + "; margin: 4px 0; }\n";
  s += "QToolTip { background: " + c(ThemeRole::popover) + "; color: " + c(ThemeRole::foreground) +
       "; border: 1px solid " + c(ThemeRole::border) + "; }\n";
  if (t.dark) {
    // The style paints its scroll bars in the platform's light colours
    // whatever the window's palette: on a dark page they glare. A thin bar
    // over what it scrolls, its handle held to 3:1 against the page.
    QColor handle = t[ThemeRole::muted_foreground];
    handle.setAlphaF(0.6f);
    QColor hovered = t[ThemeRole::muted_foreground];
    s += "QScrollBar:vertical { background: transparent; width: 12px; margin: 0; border: none; }\n";
    s += "QScrollBar:horizontal { background: transparent; height: 12px; margin: 0; border: none; }\n";
    s += "QScrollBar::handle { background: " + css_colour(handle) + "; border-radius: 4px; margin: 2px; }\n";
    // Without a minimum length the handle would shrink to a sliver as the scrolled content grows.
    s += "QScrollBar::handle:vertical { min-height: 24px; }\n";
    s += "QScrollBar::handle:horizontal { min-width: 24px; }\n";
    s += "QScrollBar::handle:hover, QScrollBar::handle:pressed { background: " + css_colour(hovered) + "; }\n";
    s += "QScrollBar::add-line, QScrollBar::sub-line { width: 0; height: 0; border: none; background: none; }\n";
    s += "QScrollBar::add-page, QScrollBar::sub-page { background: none; }\n";
  }
  return s;
}

QPalette widget_palette(const KitTheme& t) {
  QPalette p;
  p.setColor(QPalette::Window, t[ThemeRole::background]);
  p.setColor(QPalette::WindowText, t[ThemeRole::foreground]);
  p.setColor(QPalette::Base, t[ThemeRole::popover]);
  p.setColor(QPalette::AlternateBase, t[ThemeRole::secondary]);
  p.setColor(QPalette::Text, t[ThemeRole::foreground]);
  p.setColor(QPalette::Button, t[ThemeRole::secondary]);
  p.setColor(QPalette::ButtonText, t[ThemeRole::foreground]);
  p.setColor(QPalette::Highlight, t[ThemeRole::primary]);
  p.setColor(QPalette::HighlightedText, t[ThemeRole::primary_foreground]);
  p.setColor(QPalette::PlaceholderText, t[ThemeRole::muted_foreground]);
  p.setColor(QPalette::ToolTipBase, t[ThemeRole::popover]);
  p.setColor(QPalette::ToolTipText, t[ThemeRole::foreground]);
  p.setColor(QPalette::Link, t[ThemeRole::link]);
  // The calls without a group set a role for the active, inactive and disabled groups alike, so
  // these disabled colours must come after them or they would be overwritten.
  p.setColor(QPalette::Disabled, QPalette::Text, t[ThemeRole::muted_foreground]);
  p.setColor(QPalette::Disabled, QPalette::ButtonText, t[ThemeRole::muted_foreground]);
  p.setColor(QPalette::Disabled, QPalette::WindowText, t[ThemeRole::muted_foreground]);
  return p;
}

// Stores the theme first, then restyles the windows, then emits changed(), so a listener finds
// both the active theme and the windows already up to date.
void set_active(KitTheme theme) {
  {
    // The inner block frees the mutex before any window is styled or listener runs; a listener
    // that called registered_theme_names() with it still held would lock it twice on one thread.
    ThemeRegistry& r = registry();
    std::lock_guard lock(r.mutex);
    r.active = std::move(theme);
  }
  // Before the application object exists there is nothing to restyle, so the theme is only stored
  // and changed() is not emitted.
  if (qApp == nullptr) return;
  // The application palette stays the platform's (it tells the system's
  // appearance); the theme goes on each window and reaches its popups.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    // Top-level widgets include dialogs and popups that have a parent; those are left to inherit
    // from the window they belong to.
    if (window->parentWidget() == nullptr) style_window(window);
  }
  Q_EMIT ThemeNotifier::instance().changed();
}

}  // namespace

const ProgramPalette& program_palette(bool dark) { return dark ? kDarkPalette : kLightPalette; }
// Chosen by the dark flag alone, so a custom theme also gets one of the two built-in palettes
// here, and with it the built-in chart colours.
const ProgramPalette& active_program_palette() { return program_palette(active_theme_is_dark()); }

KitTheme default_light_theme() {
  return make_theme("Default Light", false,
                    {0xffffff, 0x0a0a0a, 0xf5f5f5, 0x737373, 0xe5e5e5, 0xe5e5e5, 0xf5f5f5, 0xf5f5f5, 0x171717,
                     0x171717, 0x262626, 0x0a0a0a, 0xfafafa, 0xa3a3a3, 0x2563eb, 0x0284c7, 0x16a34a, 0xd97706,
                     0xdc2626, 0xffffff, 0xfafafa, 0xf5f5f5, 0x171717, 0x2563eb, 0xd97706});
}

KitTheme default_dark_theme() {
  return make_theme("Default Dark", true,
                    {0x0a0a0a, 0xfafafa, 0x262626, 0xa3a3a3, 0x262626, 0x262626, 0x262626, 0x262626, 0xfafafa,
                     0xfafafa, 0xe5e5e5, 0xd4d4d4, 0x171717, 0x525252, 0x60a5fa, 0x38bdf8, 0x4ade80, 0xfbbf24,
                     0xf87171, 0x171717, 0x171717, 0x262626, 0xfafafa, 0x60a5fa, 0xfbbf24});
}

// Overwrites the roles listed in kOverlay in place. apply_theme calls it for the light, dark and
// system choices but not for a custom theme, whose own colours it would replace.
void apply_palette(KitTheme& theme) {
  const ProgramPalette& palette = program_palette(theme.dark);
  theme.dark = palette.mode == 1;
  for (const Overlay& o : kOverlay) theme[o.role] = rgb(palette.colours[o.entry]);
}

const KitTheme& active_theme() {
  // The active theme is replaced only on the UI thread, where it is read.
  return registry().active;
}

bool active_theme_is_dark() { return active_theme().dark; }

std::vector<std::string> registered_theme_names() {
  ThemeRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> names;
  for (const KitTheme& t : r.themes) names.push_back(t.name);
  std::sort(names.begin(), names.end());
  return names;
}

// Adds a set of themes as a whole or not at all: everything is parsed into a local list before the
// registry is touched, so a false result leaves it unchanged. An empty "themes" array counts as a
// failure.
bool load_theme_set(const std::string& json_text) {
  auto parsed = core::json::parse(json_text);
  if (!parsed || !parsed->is_object()) return false;
  const auto* themes = parsed->as_object().find("themes");
  if (!themes || !themes->is_array() || themes->as_array().empty()) return false;
  std::vector<KitTheme> loaded;
  for (const core::json::Value& value : themes->as_array()) {
    auto theme = theme_from_json(value);
    if (!theme) return false;
    loaded.push_back(std::move(*theme));
  }
  ThemeRegistry& r = registry();
  std::lock_guard lock(r.mutex);
  for (KitTheme& theme : loaded) {
    // Searched afresh for each theme, so names stay unique even within one set, where the later of
    // two equal names wins. A redefined theme keeps its place and a new one goes to the end.
    auto same = std::find_if(r.themes.begin(), r.themes.end(), [&](const KitTheme& t) { return t.name == theme.name; });
    if (same != r.themes.end()) *same = std::move(theme);
    else r.themes.push_back(std::move(theme));
  }
  return true;
}

void apply_theme(ThemeMode choice, const std::optional<std::string>& custom_theme_path) {
  KitTheme theme;
  switch (choice) {
    case ThemeMode::Light: theme = default_light_theme(); apply_palette(theme); break;
    case ThemeMode::Dark: theme = default_dark_theme(); apply_palette(theme); break;
    case ThemeMode::System:
      // The system's appearance is read once per call; a later switch of it shows only when
      // apply_theme runs again.
      theme = platform::system_appearance() == platform::Appearance::dark ? default_dark_theme()
                                                                            : default_light_theme();
      apply_palette(theme);
      break;
    case ThemeMode::Custom: {
      // The fallback for a custom theme: an absent path, an unreadable file, text that is not
      // UTF-8 or a rejected set each leave the switch with this plain dark default, without the
      // program palette over it.
      theme = default_dark_theme();
      if (!custom_theme_path) break;
      QFile file(QString::fromStdString(*custom_theme_path));
      if (!file.open(QIODevice::ReadOnly)) break;
      const QByteArray bytes = file.readAll();
      const std::string text = bytes.toStdString();
      // Not UTF-8: QString's round trip changes the bytes.
      if (QString::fromUtf8(bytes).toUtf8() != bytes) break;
      // Must be taken before the load, since a theme counts as new only if its name is not in this
      // list.
      const std::vector<std::string> before = registered_theme_names();
      if (!load_theme_set(text)) break;
      ThemeRegistry& r = registry();
      // Locked only now, because registered_theme_names and load_theme_set take the same mutex
      // themselves. The braces of this case free it again before set_active locks it.
      std::lock_guard lock(r.mutex);
      // New themes are appended in file order, so this finds the first new one in the file. With
      // "Default Dark" redefined and then "A" and "B" added, it picks "A".
      auto fresh = std::find_if(r.themes.begin(), r.themes.end(), [&](const KitTheme& t) {
        return std::find(before.begin(), before.end(), t.name) == before.end();
      });
      if (fresh != r.themes.end()) {
        theme = *fresh;
      } else if (!r.themes.empty()) {
        // Only known names redefined: the first of the sorted list.
        theme = *std::min_element(r.themes.begin(), r.themes.end(),
                                  [](const KitTheme& a, const KitTheme& b) { return a.name < b.name; });
      }
      break;
    }
  }
  set_active(std::move(theme));
}

// Returns a snapshot, not a live view: a widget that keeps it must fetch it again after
// ThemeNotifier's changed().
ui::UiPalette ui_palette() {
  const KitTheme& t = active_theme();
  ui::UiPalette p;
  p.dark = t.dark;
  p.background = t[ThemeRole::background];
  p.foreground = t[ThemeRole::foreground];
  p.muted = t[ThemeRole::muted];
  p.muted_foreground = t[ThemeRole::muted_foreground];
  p.border = t[ThemeRole::border];
  // The widgets fill a hovered or keyboard-focused control with the accent;
  // at full strength it is as bright as the labels on it (orange under dark
  // text in the light theme, yellow under white in the dark), so they get a
  // tint of it that keeps every label at 4.5:1.
  p.accent = ui::placed_over(t[ThemeRole::background], ui::with_alpha_times(t[ThemeRole::accent], kAccentTint));
  p.primary = t[ThemeRole::primary];
  p.primary_foreground = t[ThemeRole::primary_foreground];
  p.ring = t[ThemeRole::ring];
  p.secondary = t[ThemeRole::secondary];
  p.success = t[ThemeRole::success];
  p.warning = t[ThemeRole::warning];
  p.danger = t[ThemeRole::danger];
  p.info = t[ThemeRole::info];
  return p;
}

// The palette colours what widgets paint from their palette, the style sheet the parts it selects
// by name, type or property. Setting the sheet replaces any other one put on the window itself, so
// extra rules do not outlast a theme change.
void style_window(QWidget* window) {
  const KitTheme& t = active_theme();
  window->setAttribute(Qt::WA_WindowPropagation);
  window->setPalette(widget_palette(t));
  window->setStyleSheet(QString::fromStdString(window_style_sheet(t)));
  window->update();
}

ThemeNotifier& ThemeNotifier::instance() {
  static ThemeNotifier* notifier = new ThemeNotifier;  // lives to the end of the process
  return *notifier;
}

// Charts count their colours from 1, and a number outside 1 to 5 is clamped to the nearest end: 0
// and 1 both give entry 25, while 5 and 9 both give entry 29.
QColor chart_colour(std::size_t number) {
  const std::size_t entry = 24 + std::clamp<std::size_t>(number, 1, 5);
  const std::uint32_t value = active_program_palette().colours[entry];
  return QColor::fromRgb((value >> 16) & 0xff, (value >> 8) & 0xff, value & 0xff);
}

// The #rrggbb form has no room for alpha, so it serves opaque colours only; the others are written
// as rgba with the alpha as a fraction to three decimals.
std::string css_colour(const QColor& colour) {
  if (colour.alpha() == 255) return colour.name(QColor::HexRgb).toStdString();
  // A decimal comma would void the whole style sheet.
  return "rgba(" + std::to_string(colour.red()) + ", " + std::to_string(colour.green()) + ", " +
         std::to_string(colour.blue()) + ", " + ui::format_fixed(colour.alphaF(), 3) + ")";
}

}  // namespace quarnel::app
