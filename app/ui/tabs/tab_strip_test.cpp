#include "app/ui/tabs/tab_strip.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include "app/i18n/translate.h"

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

struct Built {
  QWidget* strip;
  std::vector<std::size_t> selected;
  int renders = 0;
};

TabStripSpec spec_of(std::vector<TabItem> tabs, std::size_t active, float width) {
  TabStripSpec spec;
  spec.id = QStringLiteral("tabs");
  spec.tabs = std::move(tabs);
  spec.active = active;
  spec.width_cell = std::make_shared<float>(width);
  return spec;
}

TEST(TabStripWidget, OverflowMenuListsEveryTabWithTheActiveChecked) {
  std::vector<std::size_t> selected;
  TabStripSpec spec = spec_of({{"Internal", 1234, {}, {}}, {"External", 0, {}, {}}, {"Images", {}, {}, {}}}, 1, 0);
  spec.on_select = [&](std::size_t i) { selected.push_back(i); };
  std::unique_ptr<QWidget> strip(render_tab_strip(spec, UiPalette{}));
  auto* button = strip->findChild<QToolButton*>(QStringLiteral("tabs-10000"));
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->text().toStdString(), translate("ui.tabs.all").str());
  // Only the active tab fits beside the button.
  EXPECT_EQ(strip->findChild<QWidget*>(QStringLiteral("tabs-0")), nullptr);
  ASSERT_NE(strip->findChild<QWidget*>(QStringLiteral("tabs-1")), nullptr);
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

TEST(TabStripWidget, ClicksAndKeysSelectAlsoTheActiveTab) {
  std::vector<std::size_t> selected;
  TabStripSpec spec = spec_of({{"One", {}, {}, {}}, {"Two", 0, {}, QColor(Qt::red)}}, 0, 2000);
  spec.on_select = [&](std::size_t i) { selected.push_back(i); };
  std::unique_ptr<QWidget> strip(render_tab_strip(spec, UiPalette{}));
  strip->resize(2000, 40);
  strip->show();
  EXPECT_EQ(strip->findChild<QToolButton*>(QStringLiteral("tabs-10000")), nullptr);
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
  EXPECT_NE(first->findChild<QWidget*>(QStringLiteral("tab-underline")), nullptr);
  EXPECT_EQ(second->findChild<QWidget*>(QStringLiteral("tab-underline")), nullptr);
}

TEST(TabStripWidget, TheProbeAsksForARenderOnlyBeyondTwoPixels) {
  struct Case {
    float cell;
    int width;
    bool renders;
  };
  for (const Case c : {Case{500, 502, false}, Case{500, 498, false}, Case{500.0f, 503, true}, Case{500.5f, 503, true}}) {
    int renders = 0;
    TabStripSpec spec = spec_of({{"One", {}, {}, {}}}, 0, c.cell);
    spec.request_render = [&] { ++renders; };
    std::unique_ptr<QWidget> strip(render_tab_strip(spec, UiPalette{}));
    strip->resize(c.width, 40);
    strip->show();
    QApplication::processEvents();
    EXPECT_EQ(renders > 0, c.renders) << c.cell << " " << c.width;
    EXPECT_EQ(*spec.width_cell, c.renders ? static_cast<float>(c.width) : c.cell);
  }
}

}  // namespace
}  // namespace quarnel::app::ui
