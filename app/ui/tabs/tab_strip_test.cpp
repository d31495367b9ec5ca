#include "app/ui/tabs/tab_strip.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QKeySequence>

#include "app/i18n/translate.h"
#include "app/i18n/translation_store.h"
#include "app/ui/popup_guard.h"

namespace quarnel::app::ui {
namespace {

TEST(TabStripFit, WhichTabsTheRowShows) {
  struct Case {
    std::vector<float> widths;
    std::size_t active;
    float available;
    TabFit expected;
  };
  const std::vector<float> four = {100, 80, 120, 90};
  const Case cases[] = {
      {four, 3, 400, {{0, 1, 2, 3}, false}},
      {four, 3, 390, {{0, 1, 2, 3}, false}},  // exactly the sum: no button
      {four, 0, 389, {{0, 1}, true}},         // one pixel less: the button takes 108
      {four, 3, 300, {{0, 3}, true}},
      {four, 3, 150, {{3}, true}},
      {four, 1, 0, {{1}, true}},              // width cell at 0
      {four, 7, 0, {{}, true}},               // active outside the list
      {{}, 0, 0, {{}, false}},
      {{50, 300}, 1, 200, {{1}, true}},       // the active tab shows even when wider than the budget
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tab_strip_widths(c.widths, c.active, c.available, 108), c.expected) << c.available;
  }
}

TEST(TabStripFit, HeightsAndButtonWidth) {
  EXPECT_EQ(tab_strip_height(32), 34);
  EXPECT_EQ(tab_height(tab_strip_height(32)), 24);
  EXPECT_EQ(tab_height(tab_strip_height(40)), 30);
  EXPECT_GE(overflow_button_width(13), 108);
  // A tab that ends exactly at the budget fits.
  EXPECT_EQ(tab_strip_widths({50, 50, 10}, 0, 100, 0), (TabFit{{0, 1}, true}));
  // No narrower later tab is tried after the first misfit.
  EXPECT_EQ(tab_strip_widths({40, 60, 10}, 9, 100, 10), (TabFit{{0}, true}));
}

std::unique_ptr<TabStrip> strip_of(const std::vector<TabItem>& tabs, std::size_t active, float width) {
  auto strip = std::make_unique<TabStrip>(QStringLiteral("tabs"), 13, 34);
  strip->set_width_cell(std::make_shared<float>(width));
  strip->set_tabs(tabs, active, UiPalette{});
  return strip;
}

TEST(TabStripWidget, OverflowMenuListsEveryTabWithTheActiveChecked) {
  std::vector<std::size_t> selected;
  auto strip = strip_of({{"Internal", 1234, {}, {}}, {"External", 0, {}, {}}, {"Images", {}, {}, {}}}, 1, 0);
  strip->on_select = [&](std::size_t i) { selected.push_back(i); };
  auto* button = strip->findChild<QToolButton*>(QStringLiteral("tabs-10000"));
  ASSERT_NE(button, nullptr);
  EXPECT_TRUE(button->isVisibleTo(strip.get()));
  EXPECT_EQ(button->text().toStdString(), translate("ui.tabs.all").str());
  // Only the active tab fits beside the button.
  EXPECT_TRUE(strip->findChild<QWidget*>(QStringLiteral("tabs-0"))->isHidden());
  EXPECT_FALSE(strip->findChild<QWidget*>(QStringLiteral("tabs-1"))->isHidden());
  const QList<QAction*> entries = button->menu()->actions();
  ASSERT_EQ(entries.size(), 3);
  EXPECT_EQ(entries[0]->text().toStdString(), "Internal  (1,234)");
  EXPECT_EQ(entries[1]->text().toStdString(), "External  (0)");
  EXPECT_EQ(entries[2]->text().toStdString(), "Images");
  EXPECT_FALSE(entries[0]->isChecked());
  EXPECT_TRUE(entries[1]->isChecked());
  entries[2]->trigger();
  EXPECT_EQ(selected, (std::vector<std::size_t>{2}));
}

// A "&" in a tab's name shows as itself in the "All tabs" menu, in every
// language: Qt would take it as the marker of an Alt key and show the next
// letter underlined ("Find & extract" read "Find _extract").
TEST(TabStripWidget, AnAmpersandOfATabShowsAsItselfInTheMenu) {
  register_translations();
  for (const char* locale : {"en", "de", "es", "fr", "it", "ja", "ko", "nl", "pl", "pt-BR", "pt-PT", "tr"}) {
    SCOPED_TRACE(locale);
    ASSERT_TRUE(set_current_locale(locale));
    const std::string label = translate("config.section.custom").str();
    auto strip = strip_of({{"Scope", {}, {}, {}}, {label, 3, {}, {}}}, 0, 0);
    const QList<QAction*> entries = strip->overflow_menu()->actions();
    ASSERT_EQ(entries.size(), 2);
    const QString text = entries[1]->text();
    EXPECT_TRUE(QKeySequence::mnemonic(text).isEmpty()) << text.toStdString();
    QString shown = text;
    shown.replace(QStringLiteral("&&"), QStringLiteral("&"));
    EXPECT_EQ(shown.toStdString(), label + "  (3)");
  }
  set_current_locale("en");
  EXPECT_NE(translate("config.section.custom").str().find('&'), std::string::npos) << "the case this test is for";
}

// On the dark theme the "All tabs" button keeps its white text readable
// while the pointer is on it and while its menu is open: its fill is the
// theme's, not the light style's.
TEST(TabStripWidget, TheAllTabsButtonIsReadableOnTheDarkThemeWhenPointedAtAndOpen) {
  register_translations();
  set_current_locale("de");
  UiPalette dark;
  dark.dark = true;
  dark.background = QColor(0x1c, 0x1c, 0x1e);
  dark.foreground = QColor(0xf5, 0xf5, 0xf7);
  dark.accent = QColor(0x2c, 0x2c, 0x2e);
  auto strip = std::make_unique<TabStrip>(QStringLiteral("tabs"), 13, 34);
  strip->set_width_cell(std::make_shared<float>(0.0f));
  // More tabs than the strip's width holds: the button shows.
  strip->set_tabs({{"Eigenschaften", {}, {}, {}}, {"Bot-Zugriffe", {}, {}, {}}, {"Suchvorschau", {}, {}, {}},
                   {"Eingehende Links", {}, {}, {}}, {"Ausgehende Links", {}, {}, {}}, {"Inhaltsbewertung", {}, {}, {}}},
                  0, dark);
  // The panel's dark fill under the strip, as the window's sheet gives it.
  QPalette panel = strip->palette();
  panel.setColor(QPalette::Window, dark.background);
  strip->setPalette(panel);
  strip->setAutoFillBackground(true);
  strip->resize(400, 40);
  strip->show();
  auto* button = strip->findChild<QToolButton*>(QStringLiteral("tabs-10000"));
  ASSERT_NE(button, nullptr);
  ASSERT_TRUE(button->isVisibleTo(strip.get()));
  // The fill beside the caption, where no letter is drawn.
  auto fill_of = [&] { return button->grab().toImage().pixelColor(2, button->height() / 2); };
  EXPECT_GE(contrast_ratio(fill_of(), dark.foreground), 4.5) << "at rest";
  button->setDown(true);
  EXPECT_GE(contrast_ratio(fill_of(), dark.foreground), 4.5) << "pressed";
  button->setDown(false);
  button->setAttribute(Qt::WA_UnderMouse, true);
  EXPECT_GE(contrast_ratio(fill_of(), dark.foreground), 4.5) << "pointed at";
  set_current_locale("en");
}

TEST(TabStripWidget, ClicksAndKeysSelectAlsoTheActiveTab) {
  std::vector<std::size_t> selected;
  auto strip = strip_of({{"One", {}, {}, {}}, {"Two", 0, {}, QColor(Qt::red)}}, 0, 2000);
  strip->on_select = [&](std::size_t i) { selected.push_back(i); };
  strip->resize(2000, 40);
  strip->show();
  EXPECT_FALSE(strip->findChild<QToolButton*>(QStringLiteral("tabs-10000"))->isVisibleTo(strip.get()));
  auto* first = strip->findChild<QWidget*>(QStringLiteral("tabs-0"));
  auto* second = strip->findChild<QWidget*>(QStringLiteral("tabs-1"));
  ASSERT_TRUE(first && second);
  QTest::mouseClick(first, Qt::LeftButton);
  QTest::keyClick(second, Qt::Key_Space);
  QTest::keyClick(second, Qt::Key_Return);
  EXPECT_EQ(selected, (std::vector<std::size_t>{0, 1, 1}));
  // A count of 0 shows, and the tab's own colour does not reach its count.
  auto* count = second->findChild<QLabel*>(QStringLiteral("tab-count"));
  ASSERT_NE(count, nullptr);
  EXPECT_EQ(count->text(), QStringLiteral("0"));
  EXPECT_FALSE(count->styleSheet().contains(QStringLiteral("255, 0, 0")));
  EXPECT_TRUE(second->findChild<QLabel*>(QStringLiteral("tab-label"))->styleSheet().contains(QStringLiteral("255, 0, 0")));
  EXPECT_TRUE(first->findChild<QWidget*>(QStringLiteral("tab-underline"))->isVisibleTo(first));
  EXPECT_FALSE(second->findChild<QWidget*>(QStringLiteral("tab-underline"))->isVisibleTo(second));
  EXPECT_FALSE(first->findChild<QLabel*>(QStringLiteral("tab-count"))->isVisibleTo(first));
}

TEST(TabStripWidget, ItFitsAgainOnlyWhenItsWidthMovedBeyondTwoPixels) {
  struct Case {
    float cell;
    int width;
    bool fits_again;
  };
  for (const Case c : {Case{500, 502, false}, Case{500, 498, false}, Case{500.0f, 503, true}, Case{500.5f, 503, true}}) {
    auto cell = std::make_shared<float>(c.cell);
    TabStrip strip(QStringLiteral("tabs"), 13, 34);
    strip.set_width_cell(cell);
    strip.set_tabs({{"One", {}, {}, {}}}, 0, UiPalette{});
    strip.resize(c.width, 40);
    strip.show();
    QApplication::processEvents();
    EXPECT_EQ(*cell, c.fits_again ? static_cast<float>(c.width) : c.cell) << c.cell << " " << c.width;
    EXPECT_EQ(strip.fitted_width(), *cell);
  }
  // A narrower strip shows fewer tabs and the button, a wider one all tabs, in place.
  QWidget window;
  window.resize(2000, 60);
  auto* strip = new TabStrip(QStringLiteral("tabs"), 13, 34, &window);
  strip->set_tabs({{"Internal", {}, {}, {}}, {"External", {}, {}, {}}, {"Imported data", {}, {}, {}}}, 0, UiPalette{});
  strip->setGeometry(0, 0, 2000, 34);
  window.show();
  QApplication::processEvents();
  auto* overflow = strip->findChild<QToolButton*>(QStringLiteral("tabs-10000"));
  EXPECT_EQ(strip->fit().visible.size(), 3u);
  EXPECT_FALSE(overflow->isVisibleTo(strip));
  strip->setGeometry(0, 0, 200, 34);
  QApplication::processEvents();
  EXPECT_TRUE(strip->fit().overflow);
  EXPECT_LT(strip->fit().visible.size(), 3u);
  EXPECT_TRUE(overflow->isVisibleTo(strip));
  strip->setGeometry(0, 0, 2000, 34);
  QApplication::processEvents();
  EXPECT_EQ(strip->fit().visible.size(), 3u);
  EXPECT_FALSE(overflow->isVisibleTo(strip));
}

// An update changes the tabs in place: no tab widget is made again, the
// focused tab keeps the focus, and an open "All tabs" menu stays open with
// the new entries and answers a choice.
TEST(TabStripWidget, AnUpdateKeepsTheWidgetsTheFocusAndAnOpenMenu) {
  QWidget window;
  window.resize(400, 60);
  auto* strip = new TabStrip(QStringLiteral("tabs"), 13, 34, &window);
  auto* other = new QWidget(&window);
  strip->set_width_cell(std::make_shared<float>(260));
  strip->setGeometry(0, 0, 260, 34);
  std::vector<std::size_t> selected;
  strip->on_select = [&](std::size_t i) { selected.push_back(i); };
  std::vector<TabItem> tabs = {{"Internal", 10, {}, {}}, {"External", 2, {}, {}}, {"Images", {}, {}, {}},
                               {"Scripts", {}, {}, {}}};
  strip->set_tabs(tabs, 1, UiPalette{});
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
  ASSERT_TRUE(strip->fit().overflow);
  QWidget* focused = strip->findChild<QWidget*>(QStringLiteral("tabs-1"));
  focused->setFocus(Qt::TabFocusReason);
  QList<QPointer<QObject>> before;
  for (QObject* child : strip->findChildren<QObject*>()) before.push_back(child);
  const auto count_before = before.size();

  tabs[0].count = 11;
  tabs[1].label = "Outside";
  strip->set_tabs(tabs, 1, UiPalette{});
  for (const QPointer<QObject>& child : before) EXPECT_FALSE(child.isNull());
  EXPECT_EQ(strip->findChildren<QObject*>().size(), count_before);
  EXPECT_EQ(QApplication::focusWidget(), focused);
  EXPECT_EQ(focused->findChild<QLabel*>(QStringLiteral("tab-label"))->text(), QStringLiteral("Outside"));

  auto* button = strip->findChild<QToolButton*>(QStringLiteral("tabs-10000"));
  QMenu* menu = strip->overflow_menu();
  bool was_open = false;
  bool guarded = false;
  QTimer::singleShot(50, &window, [&] {
    was_open = menu->isVisible();
    guarded = holds_open_popup(strip) && holds_open_popup(button) && !holds_open_popup(other);
    // The crawl goes on while the menu is open: a new count, a fifth tab,
    // and a width at which every tab would fit.
    tabs[0].count = 12;
    tabs.push_back({"Links", {}, {}, {}});
    strip->set_tabs(tabs, 1, UiPalette{});
    strip->resize(2000, 34);
    QApplication::processEvents();
    EXPECT_TRUE(menu->isVisible());
    EXPECT_TRUE(button->isVisible());  // kept while its menu is open
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 5);
    EXPECT_EQ(entries[0]->text().toStdString(), "Internal  (12)");
    EXPECT_EQ(entries[4]->text().toStdString(), "Links");
    menu->setActiveAction(entries[4]);
    QTest::keyClick(menu, Qt::Key_Return);
  });
  button->showMenu();
  EXPECT_TRUE(was_open);
  EXPECT_TRUE(guarded);
  EXPECT_EQ(selected, (std::vector<std::size_t>{4}));
  EXPECT_FALSE(holds_open_popup(strip));
  // Closed, the menu gives its button back to the fit.
  strip->set_tabs(tabs, 1, UiPalette{});
  EXPECT_FALSE(strip->fit().overflow);
  EXPECT_FALSE(button->isVisibleTo(strip));
}

}  // namespace
}  // namespace quarnel::app::ui
