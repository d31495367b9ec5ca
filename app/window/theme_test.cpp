#include "app/window/theme.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QFocusEvent>
#include <QImage>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <memory>

#include "app/dialogs/export_format_dialog.h"
#include "app/screens/crawl/tone.h"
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

namespace quarnel::app {
namespace {

// How the middle of a checked indicator stands out from the same spot
// unchecked: the mark of the selected state on what it is drawn on.
double added_contrast(const QImage& checked, const QImage& unchecked) {
  double best = 1.0;
  for (int y = checked.height() / 4; y < checked.height() * 3 / 4; ++y) {
    for (int x = checked.width() / 4; x < checked.width() * 3 / 4; ++x) {
      best = std::max(best, ui::contrast_ratio(checked.pixelColor(x, y), unchecked.pixelColor(x, y)));
    }
  }
  return best;
}

QImage indicator_image(QRadioButton* radio, const QColor& background) {
  QStyleOptionButton option;
  option.initFrom(radio);
  const QRect box = radio->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, radio);
  QImage image(radio->size(), QImage::Format_ARGB32);
  image.fill(background);
  radio->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  return image.copy(box);
}

// Focus and selection keep their labels readable and their marks visible in
// both program palettes: 4.5:1 for a text on the fill of its state, 3:1 for
// a focus ring or a selection mark against what it is drawn on.
TEST(Theme, FocusAndSelectionStatesMeetTheContrastMinimum) {
  for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    apply_theme(mode, std::nullopt);
    const ui::UiPalette p = ui_palette();
    const QColor hover = p.accent;  // a hovered or keyboard-focused tab, row or ghost button
    const QColor selected = ui::selection_fill(p);
    QWidget window;
    style_window(&window);
    const QPalette qt = window.palette();
    struct Pair {
      const char* what;
      QColor fore, back;
      double minimum;
    } pairs[] = {
        {"tab label, hovered or focused", p.foreground, hover, 4.5},
        {"bot tab label, hovered or focused", screens::bots_colour(p), hover, 4.5},
        {"selected row: text", p.foreground, selected, 4.5},
        {"selected row: muted text", p.muted_foreground, selected, 4.5},
        {"selected row: 2xx", p.success, selected, 4.5},
        {"selected row: 3xx and 4xx", p.warning, selected, 4.5},
        {"selected row: 5xx", p.danger, selected, 4.5},
        {"selected row: links", p.info, selected, 4.5},
        {"menu entry under the arrows", active_theme()[ThemeRole::primary_foreground],
         active_theme()[ThemeRole::primary], 4.5},
        {"selected text of an input", qt.color(QPalette::HighlightedText), qt.color(QPalette::Highlight), 4.5},
        {"focus ring on the background", p.ring, p.background, 3.0},
        {"focus ring on a focused fill", p.ring, hover, 3.0},
        {"focus ring inside a primary button", p.primary_foreground, p.primary, 3.0},
    };
    for (const Pair& pair : pairs) {
      EXPECT_GE(ui::contrast_ratio(pair.fore, pair.back), pair.minimum) << pair.what << (p.dark ? " (dark)" : " (light)");
    }
    // The chosen radio of the export dialog, as drawn.
    ExportFormatDialog dialog(nullptr, [](Format) {}, p);
    dialog.resize(460, 400);
    dialog.ensurePolished();
    auto* checked = dialog.findChild<QRadioButton*>(QStringLiteral("csv"));
    auto* unchecked = dialog.findChild<QRadioButton*>(QStringLiteral("xlsx"));
    ASSERT_TRUE(checked && unchecked);
    ASSERT_TRUE(checked->isChecked());
    ASSERT_FALSE(unchecked->isChecked());
    EXPECT_GE(added_contrast(indicator_image(checked, p.background), indicator_image(unchecked, p.background)), 3.0)
        << "chosen radio" << (p.dark ? " (dark)" : " (light)");
  }
  apply_theme(ThemeMode::Light, std::nullopt);
}


// A focused primary button of a dialog shows its focus inside the fill, in
// both themes (the fill's own edge lies on the dark page's colour).
TEST(Theme, AFocusedPrimaryDialogButtonShowsItsRing) {
  for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
    apply_theme(mode, std::nullopt);
    const ui::UiPalette p = ui_palette();
    QWidget page;
    page.resize(200, 80);
    auto* button = ui::kit_button(QStringLiteral("b"), QStringLiteral("Go"), ui::ButtonStyle::Primary, p, &page);
    button->setGeometry(20, 20, 120, 32);
    page.show();
    const auto drawn = [&] {
      QImage image(button->size(), QImage::Format_ARGB32);
      image.fill(p.background);
      button->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
      return image;
    };
    const auto ring_contrast = [&](const QImage& image) {
      double best = 1.0;
      const int y = image.height() / 2;
      for (int x = 1; x < 6; ++x) best = std::max(best, ui::contrast_ratio(image.pixelColor(x, y), p.primary));
      return best;
    };
    const double unfocused = ring_contrast(drawn());
    QFocusEvent focus_in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(button, &focus_in);
    EXPECT_GE(ring_contrast(drawn()), 3.0) << (p.dark ? "dark" : "light");
    EXPECT_LT(unfocused, 3.0) << (p.dark ? "dark" : "light");
  }
  apply_theme(ThemeMode::Light, std::nullopt);
}


// A scroll bar on a dark page is dark too, its handle still seen (3:1).
TEST(Theme, ScrollBarsOfADarkWindowAreDark) {
  apply_theme(ThemeMode::Dark, std::nullopt);
  const ui::UiPalette p = ui_palette();
  QWidget window;
  style_window(&window);
  window.resize(200, 300);
  auto* bar = new QScrollBar(Qt::Vertical, &window);
  bar->setRange(0, 1000);
  bar->setPageStep(100);
  bar->setGeometry(0, 0, 12, 300);
  window.show();
  QImage image(bar->size(), QImage::Format_ARGB32);
  image.fill(p.background);
  bar->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
  // The groove, far below the handle at the top.
  EXPECT_LT(ui::contrast_ratio(image.pixelColor(6, 250), p.background), 1.5);
  double handle = 1.0;
  for (int y = 0; y < 40; ++y) handle = std::max(handle, ui::contrast_ratio(image.pixelColor(6, y), p.background));
  EXPECT_GE(handle, 3.0);
  apply_theme(ThemeMode::Light, std::nullopt);
}

}  // namespace
}  // namespace quarnel::app
