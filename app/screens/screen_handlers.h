// Small handlers that other views install on their own elements: the cancel
// check a server-log import is handed, and the "Keep as a draft" switch row
// of the scenario form. They hold only what the table says and touch no
// screen of their own.
#pragma once

#include <QWidget>
#include <atomic>
#include <functional>
#include <memory>

#include "app/ui/ui_palette.h"
#include "service/imports/import_records.h"

namespace quarnel::app::screens {

// Cleared when an import starts, set by the dialog's Cancel; every check
// handed out shares it, so a Cancel between two imports never stops the next.
class LogImportCancelFlag {
 public:
  void import_started() { flag_->exchange(false); }
  void cancel_requested() { flag_->exchange(true); }
  bool requested() const { return flag_->load(); }
  // log_import_cancel_requested: answers true once Cancel was clicked.
  service::LogCancel check() const {
    return [flag = flag_] { return flag->load(); };
  }

 private:
  std::shared_ptr<std::atomic<bool>> flag_ = std::make_shared<std::atomic<bool>>(false);
};

// The labelled switch row "sf-draft": its change writes the flag through
// `on_change` and saves nothing.
QWidget* draft_switch_row(bool draft, std::function<void(bool)> on_change, const ui::UiPalette& palette,
                          QWidget* parent = nullptr);

}  // namespace quarnel::app::screens
