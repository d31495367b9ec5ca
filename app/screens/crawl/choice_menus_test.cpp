/*
 * Checks the menu builders as plain data by comparing whole entry lists, then fills a real QMenu
 * to check what the entries become as actions. The small helpers build the expected entries, so a
 * wrong label, check, kind or choice index fails the comparison.
 */
#include "app/screens/crawl/choice_menus.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace quarnel::app::screens {
namespace {

using Kind = MenuEntry::Kind;

MenuEntry item(std::string label, bool checked, std::size_t choice) {
  return MenuEntry{Kind::item, std::move(label), checked, choice};
}
MenuEntry header(std::string label, std::size_t choice) { return MenuEntry{Kind::header, std::move(label), false, choice}; }
// A separator carries the index of the choice whose header follows it, so the expected lists give
// both the same number.
MenuEntry separator(std::size_t choice) { return MenuEntry{Kind::separator, {}, false, choice}; }

// The cases cover the places where a separator could be missing or surplus: an empty list, a
// header at the very start, a header after a group, no headers at all, and a header after
// ungrouped items.
TEST(GroupedMenu, HeadersOpenGroupsAndOneSeparatorDividesThem) {
  struct Case {
    const char* name;
    std::vector<GroupedChoice> choices;
    std::vector<MenuEntry> expected;
  };
  const std::vector<Case> cases = {
      {"empty", {}, {}},
      {"first choice with a header starts with the header",
       {{"all", "All", "Pages", true, 0}, {"html", "HTML", std::nullopt, false, 0}},
       {header("Pages", 0), item("All", true, 0), item("HTML", false, 1)}},
      {"two groups, one separator before the second header",
       {{"all", "All", "Pages", false, 0},
        {"html", "HTML", std::nullopt, false, 0},
        {"img", "Images", "Media", true, 3},
        {"pdf", "PDFs", std::nullopt, false, 3}},
       {header("Pages", 0), item("All", false, 0), item("HTML", false, 1), separator(2), header("Media", 2),
        item("Images", true, 2), item("PDFs", false, 3)}},
      {"no headers, no separators",
       {{"a", "A", std::nullopt, false, 0}, {"b", "B", std::nullopt, true, 0}},
       {item("A", false, 0), item("B", true, 1)}},
      {"a group after plain items is still divided once",
       {{"a", "A", std::nullopt, false, 0}, {"b", "B", "Group", false, 1}, {"c", "C", "Other", false, 1}},
       {item("A", false, 0), separator(1), header("Group", 1), item("B", false, 1), separator(2), header("Other", 2),
        item("C", false, 2)}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grouped_menu(c.choices), c.expected) << c.name;
  }
}

TEST(CodedMenu, ChecksTheItemWhoseCodeIsCurrentAndNoOtherItem) {
  const std::vector<CodedChoice> choices = {{0, "All"}, {1, "Hit by AI bots"}, {5, "Bot got an error"}};
  struct Case {
    std::uint8_t current;
    std::vector<bool> checked;
  };
  const std::vector<Case> cases = {
      {0, {true, false, false}},
      {5, {false, false, true}},
      {2, {false, false, false}},  // matches no choice
      {255, {false, false, false}},
  };
  for (const Case& c : cases) {
    const std::vector<MenuEntry> menu = coded_menu(choices, c.current);
    // Stops the test on a wrong size, because the loop below indexes `choices` and `c.checked` by
    // the menu's positions.
    ASSERT_EQ(menu.size(), choices.size());
    for (std::size_t i = 0; i < menu.size(); ++i) {
      EXPECT_EQ(menu[i], item(choices[i].label, c.checked[i], i)) << "current " << int(c.current) << ", entry " << i;
    }
  }
  EXPECT_TRUE(coded_menu({}, 0).empty());
}

// Two of the three choices are checked, which shows that a keyed menu may have several checks at
// once and does not reduce them to one.
TEST(KeyedMenu, CopiesEachChecksFlagInListOrder) {
  const std::vector<KeyedChoice> choices = {
      {std::nullopt, "All bots", false}, {"googlebot", "Googlebot", true}, {"gptbot", "GPTBot", true}};
  EXPECT_EQ(keyed_menu(choices),
            (std::vector<MenuEntry>{item("All bots", false, 0), item("Googlebot", true, 1), item("GPTBot", true, 2)}));
  EXPECT_TRUE(keyed_menu({}).empty());
}

TEST(FillMenu, HeadersAreNotClickableAndItemsReportTheirChoice) {
  // QMenu is a widget, so this test needs a QApplication to exist.
  QMenu menu;
  std::vector<std::size_t> chosen;
  fill_menu(&menu,
            grouped_menu({{"all", "All", "Pages", false, 0}, {"img", "Images", "Media", true, 3}}), 260,
            [&chosen](std::size_t choice) { chosen.push_back(choice); });
  const QList<QAction*> actions = menu.actions();
  // Two choices become five actions: header Pages, item All, a separator, header Media, item
  // Images.
  ASSERT_EQ(actions.size(), 5);
  EXPECT_FALSE(actions[0]->isEnabled());
  EXPECT_TRUE(actions[2]->isSeparator());
  EXPECT_FALSE(actions[3]->isEnabled());
  EXPECT_TRUE(actions[4]->isChecked());
  EXPECT_FALSE(actions[1]->isChecked());
  EXPECT_EQ(menu.minimumWidth(), 260);
  // Triggering a checkable action also toggles its check, so the checks are read before this
  // point.
  actions[4]->trigger();
  actions[1]->trigger();
  // Actions 4 and 1 report choices 1 and 0, in the order they were triggered: the index into the
  // choice list, not the position in the menu.
  EXPECT_EQ(chosen, (std::vector<std::size_t>{1, 0}));
}

}  // namespace
}  // namespace quarnel::app::screens
