// The two questions asked before a running, paused or analysing crawl is
// thrown away: quitting the program and starting a new crawl. Both are the
// confirmation form: title, description, the kit's cancel button, then the
// confirm button; cancelling or closing changes nothing.
#pragma once

#include <QPointer>
#include <functional>
#include <string_view>

#include "app/backend/backend.h"
#include "app/dialogs/replace_crawl.h"
#include "app/ui/kit_dialog.h"

namespace quarnel::app {

// Running, paused or analysing.
bool crawl_in_progress(CrawlState state);
// The same, but not a crawl stopped short (paused with no job running).
bool crawl_in_progress(CrawlState state, bool stopped);
// The quit question's text key: a paused crawl is told as paused.
std::string_view quit_question_key(CrawlState state);
// Whether a website download of the backend is running now: read from the
// backend's mirror of its jobs, without waiting.
bool download_running(Backend& backend);
// Whether quitting asks first: not for a stopped crawl, which has nothing
// running to end; an export still being written asks as well (quitting
// cuts it short and removes its unfinished file), and so does a running
// website download (quitting interrupts it).
bool quit_needs_confirmation(CrawlState state, bool stopped, bool exporting, bool downloading, bool confirm_on_quit);
// The question: one paragraph for each of the crawl, the export and the
// download that quitting would end, in this order.
QString quit_question_text(CrawlState state, bool stopped, bool exporting, bool downloading);

class ConfirmationDialog : public ui::KitDialog {
 public:
  // `cancel_first`: Cancel is the default button and holds the focus, so an
  // Enter that was meant for something else cancels.
  ConfirmationDialog(const QString& title, const QString& description, const QString& confirm_label,
                     std::function<void()> on_confirm, const ui::UiPalette& palette, QWidget* parent = nullptr,
                     bool cancel_first = false);
  void confirm();

 private:
  std::function<void()> on_confirm_;
};

// Confirm shuts the backend down, then asks the toolkit to quit (`quit_app`).
// The question names the backend's crawl state and downloads of now, and
// the exports.
ConfirmationDialog* render_quit_confirmation(BackendHandle backend, bool exporting, std::function<void()> quit_app,
                                             const ui::UiPalette& palette, QWidget* parent = nullptr);
// Confirm runs the root view's new-crawl operation while the root view lives.
ConfirmationDialog* render_new_crawl_confirmation(QPointer<QObject> root_view, std::function<void()> new_crawl,
                                                  const ui::UiPalette& palette, QWidget* parent = nullptr);

// The question asked before it happens, Cancel first: a stray Enter in the
// address bar must not end an hour-long crawl. Confirm runs `confirmed`.
ConfirmationDialog* render_replace_crawl_confirmation(ReplaceCrawl what, std::function<void()> confirmed,
                                                      const ui::UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app
