#include "app/window/theme.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QPushButton>
#include <QRadioButton>
#include <memory>

#include "app/dialogs/export_format_dialog.h"
#include "app/ui/kit_dialog.h"
#include "testing/temp_dir.h"

namespace quarnel::app {
namespace {

QColor rgb(std::uint32_t v) { return QColor((v >> 16) & 0xff, (v >> 8) & 0xff, v & 0xff); }

TEST(Theme, LightAndDarkCarryTheProgramPalette) {
  apply_theme(ThemeMode::Dark, std::nullopt);
  EXPECT_TRUE(active_theme_is_dark());
  EXPECT_EQ(active_theme()[ThemeRole::background], rgb(0x262626));
  EXPECT_EQ(active_theme()[ThemeRole::primary], rgb(0xffc857));
  EXPECT_EQ(&active_program_palette(), &program_palette(true));
  apply_theme(ThemeMode::Light, std::nullopt);
  EXPECT_FALSE(active_theme_is_dark());
  EXPECT_EQ(active_theme()[ThemeRole::background], rgb(0xf3efe6));
  EXPECT_EQ(active_theme()[ThemeRole::foreground], rgb(0x12282d));
  EXPECT_EQ(program_palette(false).mode, 0);
  EXPECT_EQ(program_palette(true).mode, 1);
}

TEST(Theme, CustomThemeFiles) {
  testing::TempDir dir;
  // No path, a missing file, a file that is no theme set: the kit's dark
  // theme without the program palette.
  for (const std::optional<std::string>& path :
       {std::optional<std::string>{}, std::optional<std::string>((dir.path() / "missing.json").string())}) {
    apply_theme(ThemeMode::Custom, path);
    EXPECT_TRUE(active_theme_is_dark());
    EXPECT_EQ(active_theme()[ThemeRole::background], default_dark_theme()[ThemeRole::background]);
    EXPECT_NE(active_theme()[ThemeRole::background], rgb(0x262626));
  }
  const std::string broken = (dir.path() / "broken.json").string();
  std::ofstream(broken) << R"({"name": "x", "themes": [{"name": "Bad", "mode": "sepia"}]})";
  apply_theme(ThemeMode::Custom, broken);
  EXPECT_EQ(active_theme().name, "Default Dark");

  const std::string file = (dir.path() / "ocean.json").string();
  std::ofstream(file) << R"({"name": "Ocean", "themes": [{"name": "Ocean Light", "mode": "light",
                             "colors": {"background": "#e0f0ff", "primary": "#0050a0"}}]})";
  apply_theme(ThemeMode::Custom, file);
  EXPECT_EQ(active_theme().name, "Ocean Light");
  EXPECT_FALSE(active_theme_is_dark());
  EXPECT_EQ(active_theme()[ThemeRole::background], QColor("#e0f0ff"));
  // The same file again only redefines a known name: the first of the sorted list.
  apply_theme(ThemeMode::Custom, file);
  EXPECT_EQ(active_theme().name, registered_theme_names().front());
}

}  // namespace
}  // namespace quarnel::app

namespace quarnel::app {
namespace {

// Radio labels and the primary button's text stay readable: 4.5:1 against
// what they are drawn on, in both program palettes, computed from the tables.
TEST(Theme, TextOnDialogsAndPrimaryButtonsMeetsTheContrastMinimum) {
  for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    apply_theme(mode, std::nullopt);
    const ui::UiPalette palette = ui_palette();
    EXPECT_GE(ui::contrast_ratio(palette.primary_foreground, palette.primary), 4.5) << palette.dark;
    EXPECT_GE(ui::contrast_ratio(palette.foreground, palette.background), 4.5) << palette.dark;
    // What the widgets actually draw with.
    ExportFormatDialog dialog(nullptr, [](Format) {}, palette);
    dialog.ensurePolished();
    auto* radio = dialog.findChild<QRadioButton*>(QStringLiteral("csv"));
    ASSERT_NE(radio, nullptr);
    radio->ensurePolished();
    EXPECT_GE(ui::contrast_ratio(radio->palette().color(QPalette::WindowText), palette.background), 4.5)
        << palette.dark;
    std::unique_ptr<QPushButton> button(
        ui::kit_button(QStringLiteral("b"), QStringLiteral("Go"), ui::ButtonStyle::Primary, palette, nullptr));
    button->ensurePolished();
    EXPECT_GE(ui::contrast_ratio(button->palette().color(QPalette::ButtonText), palette.primary), 4.5)
        << palette.dark;
  }
  apply_theme(ThemeMode::Light, std::nullopt);
}

}  // namespace
}  // namespace quarnel::app
