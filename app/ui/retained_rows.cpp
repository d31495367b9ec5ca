#include "app/ui/retained_rows.h"

#include <QApplication>
#include <QMenu>

namespace quarnel::app::ui {

bool holds_open_popup(const QWidget* widget) {
  if (widget == nullptr) return false;
  for (const QWidget* w = QApplication::activePopupWidget(); w != nullptr; w = w->parentWidget()) {
    if (w == widget) return true;
  }
  return false;
}

void retire_row(QWidget* row) {
  if (row == nullptr) return;
  row->hide();
  if (!holds_open_popup(row)) {
    row->deleteLater();
    return;
  }
  // Asked again once the popup is gone.
  QPointer<QWidget> held(row);
  auto* popup = QApplication::activePopupWidget();
  QObject::connect(popup, &QObject::destroyed, row, [held] { retire_row(held); }, Qt::QueuedConnection);
  if (auto* menu = qobject_cast<QMenu*>(popup)) {
    QObject::connect(menu, &QMenu::aboutToHide, row, [held] { retire_row(held); }, Qt::QueuedConnection);
  }
}

}  // namespace quarnel::app::ui
