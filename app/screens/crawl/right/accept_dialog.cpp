/*
 * Turns the answer of a small dialog, or a click on restore, into one backend call and brings the
 * screen up to date afterwards. The confirm button leads through confirm_accept, which trims the
 * note, to run_accept_task; restoring joins the path there. That helper splits the work in two: a
 * task that talks to the backend, and the step it returns, which touches the screen. The screen
 * can go away while the dialog is open or the task runs, so both hold it through a QPointer and
 * check it before use.
 */
#include "app/screens/crawl/right/accept_dialog.h"

#include <QLineEdit>
#include <QPointer>

#include "app/screens/crawl/detail/finding_labels.h"
#include "app/window/theme.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {
namespace {

// Both calls end alike: what changed is shown again, or why nothing did.
void run_accept_task(CrawlScreen& screen, std::function<Failable<void>(Backend&)> call) {
  BackendHandle handle = screen.backend;
  QPointer<CrawlScreen> self(&screen);
  // The outer lambda uses its own handle and call, not the screen; just the returned step does
  // that. Keep the two apart when adding work, and keep the check of self first in the step.
  screen.tasks()->spawn(&screen, [handle, call = std::move(call), self]() -> ApplyStep {
    Failable<void> outcome = call(*handle);
    return [self, outcome = std::move(outcome)] {
      if (!self) return;
      if (!outcome) {
        if (self->show_toast) self->show_toast(false, ui::tr_str("crawl.accepted.failed", {arg("err", outcome.error())}));
        return;
      }
      self->refresh_once();
      self->pages_table()->reload(false);
      self->reload_findings();
      // The detail on show lists the finding as accepted, or not, again.
      if (self->detail) self->load_url_detail(self->detail->address);
    };
  });
}

}  // namespace

std::string accept_dialog_body(const std::string& rule, const std::optional<std::string>& url) {
  const std::string name = finding_display_name(rule);
  if (!url) return ui::tr_str("crawl.accepted.dialog.body_all", {arg("name", name)});
  return ui::tr_str("crawl.accepted.dialog.body_url", {arg("name", name), arg("url", core::iri_form(*url))});
}

void open_accept_dialog(CrawlScreen& screen, const std::string& rule, const std::optional<std::string>& url,
                        QWidget* window) {
  const ui::UiPalette palette = ui_palette();
  auto* dialog = new ui::KitDialog(ui::tr_key("crawl.accepted.dialog.title"), 520, palette, window);
  dialog->setObjectName(QStringLiteral("accept-dialog"));
  // The dialog deletes itself once closed, so its pointer and those of its children must not be
  // kept beyond that.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->set_body_spacing(0.75);
  QLabel* body = ui::text_block(ui::qtext(accept_dialog_body(rule, url)), 0.875, palette, dialog);
  body->setWordWrap(true);
  dialog->body()->addWidget(body);
  // A fresh input each time: the note of a cancelled dialog is gone at the next.
  auto* note = new QLineEdit(dialog);
  note->setObjectName(QStringLiteral("accept-note"));
  ui::style_dialog_input(note, palette);
  note->setPlaceholderText(ui::tr_key("crawl.accepted.dialog.note_placeholder"));
  dialog->body()->addWidget(note);
  QPushButton* cancel = dialog->add_footer_button(QStringLiteral("accept-cancel"), ui::tr_key("app.cancel"),
                                                  ui::ButtonStyle::Outline);
  QPushButton* ok = dialog->add_footer_button(QStringLiteral("accept-ok"), ui::tr_key("crawl.accepted.dialog.ok"),
                                              ui::ButtonStyle::Primary);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPointer<CrawlScreen> self(&screen);
  QObject::connect(ok, &QPushButton::clicked, dialog, [dialog, note, self, rule, url] {
    // The note is read before accept() closes the dialog. rule and url are held by value, since
    // the click comes long after this function has returned: open() below does not wait.
    const std::string text = note->text().toStdString();
    dialog->accept();
    if (self) confirm_accept(*self, rule, url, text);
  });
  dialog->open();
  note->setFocus();
}

void confirm_accept(CrawlScreen& screen, const std::string& rule, const std::optional<std::string>& url,
                    const std::string& note) {
  // The task outlives the caller's string, so it captures its own trimmed copy. A note of blanks
  // becomes empty, and the accepted finding's line then leaves it out.
  const std::string trimmed(core::text::trim_white_space(note));
  run_accept_task(screen, [rule, url, trimmed](Backend& backend) { return backend.accept_finding(rule, url, trimmed); });
}

void restore_accepted(CrawlScreen& screen, const std::string& rule, const std::optional<std::string>& url) {
  run_accept_task(screen, [rule, url](Backend& backend) { return backend.unaccept_finding(rule, url); });
}

}  // namespace quarnel::app::screens
