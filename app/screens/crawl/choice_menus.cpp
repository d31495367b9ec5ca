#include "app/screens/crawl/choice_menus.h"

#include <QMenu>
#include <QPointer>
#include <QPushButton>

#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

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
      case MenuEntry::Kind::separator: menu->addSeparator(); break;
      case MenuEntry::Kind::header: {
        QAction* header = menu->addAction(ui::qtext(entry.label));
        header->setEnabled(false);
        break;
      }
      case MenuEntry::Kind::item: {
        QAction* action = menu->addAction(ui::qtext(entry.label));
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
    // The menu is built when it opens, so it shows the values of that moment.
    // What the menu's event loop may take away (the button, this closure)
    // is copied or guarded first: only the guarded menu is touched after it.
    const auto choose = on_choose;
    const QPoint at = button->mapToGlobal(QPoint(0, button->height()));
    QPointer<QMenu> menu = new QMenu(button);
    std::optional<std::size_t> chosen;
    fill_menu(menu, build(), min_width, [&chosen](std::size_t choice) { chosen = choice; });
    menu->exec(at);
    if (menu) menu->deleteLater();
    if (chosen && choose) choose(*chosen);
  });
  return button;
}

}  // namespace quarnel::app::screens
