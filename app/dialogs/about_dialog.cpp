/*
 * Builds the About form as one row in the body of a KitDialog: the logo on the left, a column of
 * texts with the licence button on the right. The inner widgets all hang below the dialog, so Qt
 * deletes them with it. The object names are how the tests find the texts.
 */
#include "app/dialogs/about_dialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/window/app_logo.h"
#include "app/ui/ui_text.h"
#include "core/config/crawl_config.h"

namespace quarnel::app {

QString product_version_line() { return QStringLiteral("Quarnel ") + ui::qtext(core::program_version()); }

ui::KitDialog* render_about_dialog(const std::string& backend_kind, std::function<void()> open_licences,
                                   const ui::UiPalette& palette, QWidget* parent) {
  // With a null parent nothing in Qt's object tree deletes the dialog, so the caller has to.
  auto* dialog = new ui::KitDialog(ui::tr_key("app.about.title"), 420, palette, parent);
  auto* row = new QWidget(dialog);
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(ui::rem_px(palette, 1));
  layout->addWidget(app_logo(64, palette.dark, row), 0, Qt::AlignVCenter);
  auto* column_widget = new QWidget(row);
  auto* column = new QVBoxLayout(column_widget);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.25));
  auto* name = ui::text_block(product_version_line(), 1.125, palette, column_widget);
  name->setObjectName(QStringLiteral("about-version"));
  // font() gives a const reference, so the weight is set on a copy that keeps the block's other
  // font settings.
  QFont bold = name->font();
  bold.setWeight(QFont::DemiBold);
  name->setFont(bold);
  column->addWidget(name);
  auto* tagline = ui::text_block(ui::tr_key("app.about.tagline"), 0.875, palette, column_widget);
  tagline->setObjectName(QStringLiteral("about-tagline"));
  column->addWidget(tagline);
  auto* backend = ui::text_block(ui::tr_key("app.about.backend", {arg("backend", backend_kind)}), 0.875, palette,
                                 column_widget, palette.muted_foreground);
  backend->setObjectName(QStringLiteral("about-backend"));
  column->addWidget(backend);
  auto* button_row = new QHBoxLayout();
  button_row->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, 0);
  auto* licences = ui::kit_button(QStringLiteral("about-licenses"), ui::tr_key("settings.licenses.open"),
                                  ui::ButtonStyle::Ghost, palette, column_widget, QStringLiteral("icons/file-text.svg"));
  QObject::connect(licences, &QPushButton::clicked, dialog, [open_licences = std::move(open_licences)] {
    // Calling an empty std::function throws, and callers may pass none.
    if (open_licences) open_licences();
  });
  button_row->addWidget(licences);
  // The stretch takes the spare width, which leaves the button at the leading edge.
  button_row->addStretch(1);
  column->addLayout(button_row);
  layout->addWidget(column_widget, 1);
  dialog->body()->addWidget(row);
  return dialog;
}

}  // namespace quarnel::app
