#include "app/ui/retained_rows.h"

#include <QTimer>

#include "app/ui/popup_guard.h"

namespace quarnel::app::ui {

void retire_row(QWidget* row) {
  if (row == nullptr) return;
  row->hide();
  if (!holds_open_popup(row)) {
    row->deleteLater();
    return;
  }
  // Asked again until the popup is gone.
  QTimer::singleShot(200, row, [held = QPointer<QWidget>(row)] { retire_row(held); });
}

}  // namespace quarnel::app::ui
