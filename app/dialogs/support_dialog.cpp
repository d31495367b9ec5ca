/*
 * Shows the support address and subject in a dialog and copies the address on request. The address
 * is a build-time constant, while the subject is translated at each call. The Copy button runs
 * copy_support_address, which fills the clipboard first and then hands the translated toast text
 * to the caller's callback.
 */
#include "app/dialogs/support_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>

#include "app/i18n/translate.h"
#include "app/ui/ui_text.h"

#ifndef QUARNEL_SUPPORT_EMAIL
#error "the build passes QUARNEL_SUPPORT_EMAIL"
#endif

namespace quarnel::app {

std::string support_address() { return QUARNEL_SUPPORT_EMAIL; }

std::string support_subject() { return translate("app.support.subject").str(); }

// Needs a running QApplication for the clipboard. An empty callback is allowed: the address is
// still copied, without a report.
void copy_support_address(const std::function<void(const QString&)>& on_copied) {
  QApplication::clipboard()->setText(QString::fromStdString(support_address()));
  if (on_copied) on_copied(ui::tr_key("app.support.copied"));
}

ui::KitDialog* render_support_dialog(std::function<void(const QString&)> on_copied, const ui::UiPalette& palette,
                                     QWidget* parent) {
  auto* dialog = new ui::KitDialog(ui::tr_key("app.support.title"), 480, palette, parent);
  dialog->set_body_spacing(0.75);
  const std::string address = support_address();
  auto* body = ui::text_block(
      ui::tr_key("app.support.body", {arg("email", address), arg("subject", support_subject())}), 0.875,
      palette, dialog);
  body->setObjectName(QStringLiteral("support-body"));
  dialog->body()->addWidget(body);
  auto* box = new QLabel(QString::fromStdString(address), dialog);
  box->setObjectName(QStringLiteral("support-address"));
  // The address can also be selected by hand, without the Copy button.
  box->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QFont mono = box->font();
  mono.setFamily(palette.mono_family);
  box->setFont(mono);
  // The object name in the selector keeps the style to this label. Each arg() fills the lowest
  // marker left, so the calls must stay in this order: colour, radius, vertical padding,
  // horizontal padding.
  box->setStyleSheet(QStringLiteral("#support-address { background: %1; border-radius: %2px; padding: %3px %4px; }")
                         .arg(ui::css(palette.secondary))
                         .arg(palette.corner_radius)
                         .arg(ui::rem_px(palette, 0.5))
                         .arg(ui::rem_px(palette, 0.75)));
  dialog->body()->addWidget(box);
  auto* close = dialog->add_footer_button(QStringLiteral("support-close"), ui::tr_key("app.support.close"),
                                          ui::ButtonStyle::Outline);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* copy = dialog->add_footer_button(QStringLiteral("support-copy"), ui::tr_key("app.support.copy"),
                                         ui::ButtonStyle::Primary, QStringLiteral("icons/copy.svg"));
  // The connection keeps its own callback, so the caller's may be gone by the time of a click.
  // Nothing here closes the dialog, so the address can be copied again.
  QObject::connect(copy, &QPushButton::clicked, dialog, [on_copied = std::move(on_copied)] { copy_support_address(on_copied); });
  return dialog;
}

}  // namespace quarnel::app
