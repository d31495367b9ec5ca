/*
 * Decides whether quitting has to ask, puts the question together and builds the confirmation
 * forms. The deciding functions work on a crawl state and a few flags; the quit form reads these
 * from the backend once, while it is built. In every form the confirm button leads to confirm(),
 * which closes the dialog and then runs the stored callback, while Cancel just rejects. The three
 * builders differ in their texts and callbacks and all put Cancel first.
 */
#include "app/dialogs/confirmation_dialogs.h"

#include <QLabel>
#include <QStringList>
#include <algorithm>

#include "app/ui/ui_text.h"

namespace quarnel::app {

bool crawl_in_progress(CrawlState state) {
  return state == CrawlState::running || state == CrawlState::paused || state == CrawlState::analysing;
}

bool crawl_in_progress(CrawlState state, bool stopped) {
  // The flag counts only together with paused: a running crawl stays in progress even with
  // `stopped` set.
  return crawl_in_progress(state) && !(stopped && state == CrawlState::paused);
}

std::string_view quit_question_key(CrawlState state) {
  return state == CrawlState::paused ? "app.quit.body_paused" : "app.quit.body";
}

bool download_running(Backend& backend) {
  const std::vector<MirrorJobRow> jobs = backend.list_mirrors();
  // One matching job is enough, and an empty list gives false.
  return std::any_of(jobs.begin(), jobs.end(), [](const MirrorJobRow& job) { return job.state == 1; });
}

bool quit_needs_confirmation(CrawlState state, bool stopped, bool exporting, bool downloading, bool confirm_on_quit) {
  // With confirm_on_quit off nothing asks, not even a running crawl.
  return confirm_on_quit && (exporting || downloading || crawl_in_progress(state, stopped));
}

QString quit_question_text(CrawlState state, bool stopped, bool exporting, bool downloading) {
  QStringList paragraphs;
  // The second half keeps the question from being empty: a finished crawl with no export or
  // download still gets the crawl paragraph. A finished crawl with a download gets the download
  // paragraph alone.
  if (crawl_in_progress(state, stopped) || (!exporting && !downloading)) {
    paragraphs.push_back(ui::tr_key(quit_question_key(state)));
  }
  if (exporting) paragraphs.push_back(ui::tr_key("app.quit.body_export"));
  if (downloading) paragraphs.push_back(ui::tr_key("app.quit.body_download"));
  return paragraphs.join(QStringLiteral("\n\n"));
}

ConfirmationDialog::ConfirmationDialog(const QString& title, const QString& description,
                                       const QString& confirm_label, std::function<void()> on_confirm,
                                       const ui::UiPalette& palette, QWidget* parent, bool cancel_first)
    : ui::KitDialog(title, 448, palette, parent), on_confirm_(std::move(on_confirm)) {
  auto* text = ui::text_block(description, 0.875, palette, this, palette.muted_foreground);
  text->setObjectName(QStringLiteral("confirm-description"));
  body()->addWidget(text);
  auto* cancel = add_footer_button(QStringLiteral("confirm-cancel"), ui::tr_key("gui.Dialog.cancel"),
                                   ui::ButtonStyle::Outline);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* ok = add_footer_button(QStringLiteral("confirm-ok"), confirm_label, ui::ButtonStyle::Primary);
  connect(ok, &QPushButton::clicked, this, &ConfirmationDialog::confirm);
  if (cancel_first) {
    // An auto-default button becomes the default when it gains focus, so both flags are cleared or
    // Enter could still confirm.
    ok->setDefault(false);
    ok->setAutoDefault(false);
    cancel->setDefault(true);
    // Focus given to the dialog itself goes on to Cancel.
    setFocusProxy(cancel);
  }
}

void ConfirmationDialog::confirm() {
  // The dialog is already closed with the result Accepted when the callback runs, even if that
  // callback then does nothing.
  accept();
  if (on_confirm_) on_confirm_();
}

ConfirmationDialog* render_quit_confirmation(BackendHandle backend, bool exporting, std::function<void()> quit_app,
                                             const ui::UiPalette& palette, QWidget* parent) {
  // Read before the backend moves into the confirmation below.
  const QString question =
      backend ? quit_question_text(backend->crawl_state(), backend->crawl_stopped(), exporting, download_running(*backend))
              : ui::tr_key("app.quit.body");
  return new ConfirmationDialog(
      ui::tr_key("app.quit.title"), question, ui::tr_key("app.quit.confirm"),
      [backend = std::move(backend), quit_app = std::move(quit_app)] {
        // The backend stops the crawl and saves the settings before the toolkit quits.
        if (backend) backend->shutdown();
        if (quit_app) quit_app();
      },
      palette, parent, true);
}

ConfirmationDialog* render_new_crawl_confirmation(QPointer<QObject> root_view, std::function<void()> new_crawl,
                                                  const ui::UiPalette& palette, QWidget* parent) {
  return new ConfirmationDialog(
      ui::tr_key("app.new_crawl.running_title"), ui::tr_key("app.new_crawl.running_body"),
      ui::tr_key("app.new_crawl.confirm"),
      [root_view = std::move(root_view), new_crawl = std::move(new_crawl)] {
        // The QPointer turns null when the root view is deleted, so a dialog that outlives it
        // closes without starting a crawl. A root view that was null from the start has the same
        // effect.
        if (root_view && new_crawl) new_crawl();
      },
      palette, parent, true);
}

ConfirmationDialog* render_replace_crawl_confirmation(ReplaceCrawl what, std::function<void()> confirmed,
                                                      const ui::UiPalette& palette, QWidget* parent) {
  // Any other value gets the start texts, whose confirm label is shared with the new-crawl
  // question.
  const bool open = what == ReplaceCrawl::open;
  auto* dialog = new ConfirmationDialog(
      ui::tr_key(open ? "app.replace_crawl.open_title" : "app.replace_crawl.start_title"),
      ui::tr_key("app.replace_crawl.body"),
      ui::tr_key(open ? "app.replace_crawl.open_confirm" : "app.new_crawl.confirm"), std::move(confirmed), palette,
      parent, true);
  // The question is the title: a long one goes on to a second line.
  if (auto* title = dialog->findChild<QLabel*>(QStringLiteral("dialog-title"))) title->setWordWrap(true);
  return dialog;
}

}  // namespace quarnel::app
