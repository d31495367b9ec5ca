/*
 * Runs two save flows from a button click to a toast. A click handler opens a dialog and returns;
 * the chosen path goes to a save function, which spawns a step on the screen's task runner. That
 * step does the backend and file work and returns a second step, which alone touches the screen.
 * The screen may be gone at any of these stages, so each one holds a QPointer and checks it before
 * use.
 */
#include "app/screens/crawl/detail/fix_with_ai.h"

#include <QDir>
#include <QFileDialog>

#include "app/exports/export_jobs.h"
#include "export/output_file.h"
#include "app/window/theme.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// As every output file: a failed write leaves no cut file under the name.
Failable<std::string> write_text(const std::string& path, const std::string& text) {
  // The system's own message is preferred; a zero code means the failure did not come from the
  // system, and the writer's message is used.
  if (auto written = exporting::write_output_file(path, text); !written) {
    const std::error_code code = written.error().system_error;
    return core::fail(code ? code.message() : written.error().message);
  }
  return path;
}

// The save dialog in the default folder with a suggested name; a cancel
// or a failure ends the flow without a word.
void ask_save_path(QWidget* window, const std::string& folder, std::string_view name,
                   std::function<void(const std::string&)> then) {
  auto* dialog = new QFileDialog(window);
  dialog->setObjectName(QStringLiteral("save-prompt"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDirectory(ui::qtext(folder));
  dialog->selectFile(ui::qtext(name));
  // open() returns at once, so `then` has to outlive this call: it is moved into the connection,
  // which ends with the dialog.
  QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [then = std::move(then)](const QString& file) {
    if (!file.isEmpty()) then(file.toStdString());
  });
  dialog->open();
}

}  // namespace

std::string default_save_folder(const KnownFolders& folders) {
  // The third slot, the temporary folder in `folders`, is replaced by the working directory, so
  // the search order of default_export_folder serves here too.
  KnownFolders with_working{folders.downloads, folders.home, [] { return QDir::currentPath().toStdString(); }};
  return default_export_folder(with_working);
}

void save_fix_brief(CrawlScreen& screen, const std::string& url, const std::string& path) {
  // The work step uses its own copies of the handle, URL and path and only passes `self` on,
  // without reading the screen.
  BackendHandle handle = screen.backend;
  QPointer<CrawlScreen> self(&screen);
  screen.tasks()->spawn(&screen, [handle, url, path, self]() -> ApplyStep {
    Failable<std::string> outcome = handle->ai_fix_prompt(url);
    // The outcome holds the prompt first and then the path or the write error, which is why the
    // success toast can take its path from it.
    if (outcome) outcome = write_text(path, *outcome);
    return [self, url, outcome = std::move(outcome)] {
      // The user may have moved to another URL meanwhile; the file stays written and only the
      // toast is dropped.
      if (!self || !self->detail || !self->detail->record || self->detail->address != url) return;
      if (!self->show_toast) return;
      if (outcome) self->show_toast(true, ui::tr_str("crawl.detail.fix_with_ai_saved", {arg("path", *outcome)}));
      else self->show_toast(false, ui::tr_str("crawl.detail.fix_with_ai_failed", {arg("err", outcome.error())}));
    };
  });
}

void save_fix_package(CrawlScreen& screen, const std::string& path) {
  BackendHandle handle = screen.backend;
  QPointer<CrawlScreen> self(&screen);
  screen.tasks()->spawn(&screen, [handle, path, self]() -> ApplyStep {
    Failable<ExportOutcome> outcome = handle->export_ai_fix_bundle(path);
    return [self, path, outcome = std::move(outcome)] {
      if (!self || !self->show_toast) return;
      // Reduces the outcome to its file list or its error, the form handed to
      // apply_ai_fix_outcome.
      auto files = [&]() -> Failable<std::vector<std::string>> {
        if (!outcome) return core::fail(outcome.error());
        return outcome->files;
      }();
      apply_ai_fix_outcome(path, files, [self](ui::ToastKind kind, const QString& text) {
        if (self && self->show_toast) self->show_toast(kind == ui::ToastKind::Success, text.toStdString());
      });
    };
  });
}

void fix_with_ai_clicked(CrawlScreen& screen, const std::string& url, QWidget* window) {
  QPointer<CrawlScreen> self(&screen);
  ask_save_path(window, default_save_folder(), kFixBriefName, [self, url](const std::string& path) {
    if (self) save_fix_brief(*self, url, path);
  });
}

void resolve_with_ai_clicked(CrawlScreen& screen, QWidget* window) {
  const ui::UiPalette palette = ui_palette();
  auto* dialog = new ui::KitDialog(ui::tr_key("crawl.issues.ai_export_title"), 440, palette, window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  QLabel* text = ui::text_block(ui::tr_key("crawl.issues.ai_export_description"), 0.875, palette, dialog);
  text->setWordWrap(true);
  dialog->body()->addWidget(text);
  QPushButton* cancel = dialog->add_footer_button(QStringLiteral("ai-cancel"), ui::tr_key("app.cancel"),
                                                  ui::ButtonStyle::Outline);
  QPushButton* ok = dialog->add_footer_button(QStringLiteral("ai-ok"), ui::tr_key("crawl.issues.ai_export_ok"),
                                              ui::ButtonStyle::Primary);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPointer<CrawlScreen> self(&screen);
  QPointer<QWidget> owner(window);
  // The confirmation deletes itself once closed, so the save dialog gets the window as its parent
  // instead. A window destroyed meanwhile leaves a null parent, which QFileDialog accepts.
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, self, owner] {
    dialog->accept();
    if (!self) return;
    ask_save_path(owner, default_export_folder(), kFixPackageName, [self](const std::string& path) {
      if (self) save_fix_package(*self, path);
    });
  });
  dialog->setObjectName(QStringLiteral("ai-export-dialog"));
  // The wrapped description's lines at the dialog's fixed width, every one whole.
  ui::fit_height(dialog);
  dialog->open();
}

}  // namespace quarnel::app::screens
