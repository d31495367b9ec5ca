/*
 * Adds the broken-links entry and the error filters to a menu the caller passes in, and returns
 * that same menu. Each handler holds its own copies of the callback, the id and the guarded root
 * pointer, so `data` need not outlive this call, and a click after the root view is gone does
 * nothing.
 */
#include "app/window/broken_links_menu.h"

#include <QIcon>

#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"

namespace quarnel::app {

QMenu* build_broken_links_menu(const BrokenLinksMenuData& data, QMenu* menu) {
  if (data.broken_links != 0) {
    QAction* entry = menu->addAction(ui::icon("icons/unlink.svg"),
                                     ui::menu_text(ui::tr_key("app.status.broken_links",
                                                              {arg("count", ui::format_count(data.broken_links))})));
    entry->setObjectName(QStringLiteral("status-broken-links"));
    QObject::connect(entry, &QAction::triggered, menu, [root = data.root_view, show = data.show_broken_links] {
      if (root && show) show();
    });
  }
  // Looks at the menu itself rather than at the count, so entries the caller added earlier are set
  // apart too, and an empty menu does not start with a separator.
  const QList<QAction*> existing = menu->actions();
  if (!existing.isEmpty() && !existing.back()->isSeparator()) menu->addSeparator();
  for (const ErrorFilterEntry& error : data.errors) {
    QAction* entry = menu->addAction(ui::menu_text(error.label));
    entry->setObjectName(QString::fromStdString(error.filter_id));
    QObject::connect(entry, &QAction::triggered, menu,
                     [root = data.root_view, select = data.select_filter, id = error.filter_id] {
                       if (root && select) select(id);
                     });
  }
  return menu;
}

}  // namespace quarnel::app
