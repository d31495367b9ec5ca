/*
 * Turns lists of choices into flat menu entries and shows them as a popup under a button. The
 * builders tag each entry with the index of its choice, and that index is what a click hands back,
 * so the caller looks it up in its own list. A click on the button calls `build`, fills a new menu
 * and runs it modally; a timer calls `build` again while it is open. The chosen index is only
 * reported once the menu has closed.
 */
#include "app/screens/crawl/choice_menus.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

// A `current` that matches no code leaves every entry unchecked, and a code that occurs twice
// checks both.
std::vector<MenuEntry> coded_menu(const std::vector<CodedChoice>& choices, std::uint8_t current) {
  std::vector<MenuEntry> out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    out.push_back(MenuEntry{MenuEntry::Kind::item, choices[i].label, choices[i].code == current, i});
  }
  return out;
}

std::vector<MenuEntry> keyed_menu(const std::vector<KeyedChoice>& choices) {
  std::vector<MenuEntry> out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    out.push_back(MenuEntry{MenuEntry::Kind::item, choices[i].label, choices[i].checked, i});
  }
  return out;
}

std::vector<MenuEntry> grouped_menu(const std::vector<GroupedChoice>& choices) {
  std::vector<MenuEntry> out;
  for (std::size_t i = 0; i < choices.size(); ++i) {
    if (choices[i].header) {
      // The empty check keeps a leading header from getting a separator above it. With headers on
      // choices 0 and 2 of three, the result is header 0, item 0, item 1, separator 2, header 2,
      // item 2.
      if (!out.empty() && out.back().kind != MenuEntry::Kind::separator) {
        out.push_back(MenuEntry{MenuEntry::Kind::separator, {}, false, i});
      }
      out.push_back(MenuEntry{MenuEntry::Kind::header, *choices[i].header, false, i});
    }
    out.push_back(MenuEntry{MenuEntry::Kind::item, choices[i].label, choices[i].checked, i});
  }
  return out;
}

void fill_menu(QMenu* menu, const std::vector<MenuEntry>& entries, int min_width,
               const std::function<void(std::size_t)>& on_choose) {
  menu->setMinimumWidth(min_width);
  for (const MenuEntry& entry : entries) {
    switch (entry.kind) {
      // Each kind adds exactly one action, so action i belongs to entry i; the refresh of an open
      // menu relies on this.
      case MenuEntry::Kind::separator: menu->addSeparator(); break;
      case MenuEntry::Kind::header: {
        QAction* header = menu->addAction(ui::menu_text(entry.label));
        header->setEnabled(false);
        break;
      }
      case MenuEntry::Kind::item: {
        QAction* action = menu->addAction(ui::menu_text(entry.label));
        action->setCheckable(true);
        action->setChecked(entry.checked);
        const std::size_t choice = entry.choice;
        QObject::connect(action, &QAction::triggered, menu, [on_choose, choice] {
          if (on_choose) on_choose(choice);
        });
        break;
      }
    }
  }
}

namespace {

// An open menu follows what it shows (a running crawl's counts move on): its
// texts and checks are read again while it is open. Entries that came or went
// leave it as it is, so nothing moves under the pointer.
void follow_while_open(QMenu* menu, std::vector<MenuEntry> shown, std::function<std::vector<MenuEntry>()> build) {
  // The timer is a child of the menu, so it stops for good when the menu is deleted.
  auto* timer = new QTimer(menu);
  timer->setInterval(250);
  QObject::connect(timer, &QTimer::timeout, menu, [menu, shown = std::move(shown), build = std::move(build)]() mutable {
    std::vector<MenuEntry> now = build();
    const QList<QAction*> actions = menu->actions();
    // The sizes are checked before anything is indexed. On a mismatch `shown` keeps the old list,
    // so updates resume once `build` gives the same structure again.
    if (now.size() != shown.size() || static_cast<qsizetype>(now.size()) != actions.size()) return;
    for (std::size_t i = 0; i < now.size(); ++i) {
      if (now[i].kind != shown[i].kind || now[i].choice != shown[i].choice) return;
    }
    for (std::size_t i = 0; i < now.size(); ++i) {
      // Only entries that differ are touched; an unchanged one keeps its action as it is.
      if (now[i] == shown[i]) continue;
      QAction* action = actions[static_cast<qsizetype>(i)];
      action->setText(ui::menu_text(now[i].label));
      if (now[i].kind == MenuEntry::Kind::item) action->setChecked(now[i].checked);
    }
    shown = std::move(now);
  });
  timer->start();
}

}  // namespace

QPushButton* dropdown_button(const QString& id, const QString& label, const QString& tooltip, int min_width,
                             std::function<std::vector<MenuEntry>()> build, std::function<void(std::size_t)> on_choose,
                             QWidget* parent) {
  auto* button = new QPushButton(label, parent);
  button->setObjectName(id);
  if (!tooltip.isEmpty()) button->setToolTip(tooltip);
  return as_dropdown(button, min_width, std::move(build), std::move(on_choose));
}

QPushButton* as_dropdown(QPushButton* button, int min_width, std::function<std::vector<MenuEntry>()> build,
                         std::function<void(std::size_t)> on_choose) {
  QObject::connect(button, &QPushButton::clicked, button, [button, min_width, build, on_choose] {
    // The menu is built when it opens and follows the values while open.
    // What the menu's event loop may take away (the button, this closure)
    // is copied or guarded first: only the guarded menu is touched after it.
    const auto choose = on_choose;
    const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
    // The menu is the button's child, so deleting the button while the menu is open deletes the
    // menu too; the QPointer is then null.
    QPointer<QMenu> menu = new QMenu(button);
    std::optional<std::size_t> chosen;
    const std::vector<MenuEntry> entries = build();
    // The click only records the index. `chosen` outlives the menu's event loop, and stays empty
    // when the menu is dismissed, in which case no callback runs.
    fill_menu(menu, entries, min_width, [&chosen](std::size_t choice) { chosen = choice; });
    follow_while_open(menu, entries, build);
    menu->exec(at);
    if (menu) menu->deleteLater();
    if (chosen && choose) choose(*chosen);
  });
  return button;
}

}  // namespace quarnel::app::screens
