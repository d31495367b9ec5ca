/*
 * Drives the section items and theme rows with mouse and key events, then compares what their
 * callbacks recorded with what the widgets show. Each test parents the built widgets to a local
 * `host`, which deletes them at the end, and its callbacks append to a local vector captured by
 * reference. The current item is read from the `selected` property, and for theme rows also from
 * the label named `check`.
 */
#include "app/screens/settings/section_nav_items.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QLabel>
#include <QTest>
#include <memory>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"

namespace quarnel::app::settings {
namespace {

class SettingsItems : public ::testing::Test {
 protected:
  void SetUp() override {
    register_translations();
    set_current_locale("en");
  }
};

// Sends the key straight to `item`, so no focus or shown window is needed. Delivery is
// synchronous: the callback has already run when this returns.
bool press(QWidget* item, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QKeyEvent event(QEvent::KeyPress, key, modifiers);
  QApplication::sendEvent(item, &event);
  return event.isAccepted();
}

TEST_F(SettingsItems, SectionsAreChosenByClickEnterOrSpace) {
  std::vector<SettingsSection> chosen;
  QWidget host;
  const auto items = build_section_nav_items(
      SettingsSection::About, [&](SettingsSection s) { chosen.push_back(s); }, ui::UiPalette{}, &host);
  // Stops the test here on a wrong count, because the lines below index up to `items[7]`.
  ASSERT_EQ(items.size(), 8u);
  EXPECT_EQ(items.front()->objectName(), QStringLiteral("appearance"));
  EXPECT_EQ(items.back()->objectName(), QStringLiteral("about and updates"));
  EXPECT_TRUE(items[7]->property("selected").toBool());
  EXPECT_FALSE(items[0]->property("selected").toBool());
  QTest::mouseClick(items[2], Qt::LeftButton);
  press(items[3], Qt::Key_Return, Qt::ShiftModifier);
  press(items[7], Qt::Key_Space, Qt::ControlModifier);  // the current one again
  // Items 2, 3 and 7 were chosen, so this also pins which section stands at each of those
  // positions.
  EXPECT_EQ(chosen,
            (std::vector<SettingsSection>{SettingsSection::Mcp, SettingsSection::Cli, SettingsSection::About}));
  press(items[4], Qt::Key_Tab);
  press(items[4], Qt::Key_Down);
  EXPECT_EQ(chosen.size(), 3u) << "other keys pass through";
}

TEST_F(SettingsItems, OnlyTheCurrentThemeRowCarriesTheCheckMark) {
  std::vector<ThemeMode> set;
  QWidget host;
  std::vector<QWidget*> rows;
  for (const ThemeChoice& choice : theme_choices()) {
    rows.push_back(build_theme_choice_row(
        choice, ThemeMode::Dark, [&](ThemeMode v) { set.push_back(v); }, ui::UiPalette{}, &host));
  }
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0]->objectName(), QStringLiteral("th-sys"));
  // `isHidden` is asked rather than `isVisible`, which would be false for every row because `host`
  // is never shown.
  auto marked = [&] {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (!rows[i]->findChild<QLabel*>("check")->isHidden()) out.push_back(i);
    }
    return out;
  };
  EXPECT_EQ(marked(), std::vector<std::size_t>{2});  // th-dark
  // Chosen elsewhere, the same rows move the mark.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    set_current_theme_row(rows[i], theme_choices()[i], ThemeMode::Light, ui::UiPalette{});
  }
  EXPECT_EQ(marked(), std::vector<std::size_t>{1});
  EXPECT_TRUE(rows[1]->property("selected").toBool());
  EXPECT_FALSE(rows[2]->property("selected").toBool());
  press(rows[0], Qt::Key_Enter);
  QTest::mouseClick(rows[2], Qt::LeftButton);
  EXPECT_EQ(set, (std::vector<ThemeMode>{ThemeMode::System, ThemeMode::Dark})) << "the current theme is set again";
}

}  // namespace
}  // namespace quarnel::app::settings
