// The two questions asked before a running, paused or analysing crawl is
// thrown away: quitting the program and starting a new crawl. Both are the
// confirmation form: title, description, the kit's cancel button, then the
// confirm button; cancelling or closing changes nothing.
#pragma once

#include <QPointer>
#include <functional>

#include "app/backend/backend.h"
#include "app/ui/kit_dialog.h"

namespace quarnel::app {

// Running, paused or analysing.
bool crawl_in_progress(CrawlState state);
// Whether quitting asks first.
bool quit_needs_confirmation(CrawlState state, bool confirm_on_quit);

class ConfirmationDialog : public ui::KitDialog {
 public:
  ConfirmationDialog(const QString& title, const QString& description, const QString& confirm_label,
                     std::function<void()> on_confirm, const ui::UiPalette& palette, QWidget* parent = nullptr);
  void confirm();

 private:
  std::function<void()> on_confirm_;
};

// Confirm shuts the backend down, then asks the toolkit to quit (`quit_app`).
ConfirmationDialog* render_quit_confirmation(BackendHandle backend, std::function<void()> quit_app,
                                             const ui::UiPalette& palette, QWidget* parent = nullptr);
// Confirm runs the root view's new-crawl operation while the root view lives.
ConfirmationDialog* render_new_crawl_confirmation(QPointer<QObject> root_view, std::function<void()> new_crawl,
                                                  const ui::UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app
