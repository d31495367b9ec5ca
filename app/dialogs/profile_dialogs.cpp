/*
 * Builds the dialogs that load, delete and save configuration profiles and connects their buttons
 * to the backend. The render functions return a dialog without showing it; the work happens later
 * in click handlers, which carry their own copies of the profile name or configuration and of the
 * context. Each handler makes one backend call, reports the outcome through the toast sink and
 * accepts the dialog only on success.
 */
#include "app/dialogs/profile_dialogs.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/ui/element_id.h"
#include "app/ui/ui_text.h"
#include "core/text/ascii.h"
#include "service/settings/profiles.h"

namespace quarnel::app {

namespace {

void toast(const ProfileDialogContext& context, ui::ToastKind kind, const QString& text) {
  // The sink is optional; calling an empty std::function would throw.
  if (context.toast) context.toast(kind, text);
}

}  // namespace

// The dialog may be null, in which case the profile is still loaded and reported and only the
// closing is skipped.
void load_profile_clicked(const std::string& name, ui::KitDialog* dialog, const ProfileDialogContext& context) {
  auto loaded = context.backend->load_profile(name);
  if (!loaded) {
    toast(context, ui::ToastKind::Error, ui::tr_key("app.profile.load.failed", {arg("err", loaded.error())}));
    return;
  }
  // The root view is tested at the moment of the click, so the callback is not run once that
  // object has been destroyed.
  if (context.root_view && context.apply_config) context.apply_config(*loaded);
  toast(context, ui::ToastKind::Success, ui::tr_key("app.profile.load.loaded", {arg("name", name)}));
  if (dialog) dialog->accept();
}

void delete_profile_clicked(const std::string& name, ui::KitDialog* dialog, const ProfileDialogContext& context) {
  auto deleted = context.backend->delete_profile(name);
  if (!deleted) {
    // The backend's message as it reads.
    toast(context, ui::ToastKind::Error, QString::fromStdString(deleted.error()));
    return;
  }
  toast(context, ui::ToastKind::Success, ui::tr_key("app.profile.load.deleted", {arg("name", name)}));
  // The rows were built once from a list of names, so closing the dialog also takes the deleted
  // profile's row off the screen.
  if (dialog) dialog->accept();
}

bool is_builtin_profile_name(std::string_view name) {
  for (std::string_view builtin : service::kBuiltinProfileNames) {
    // Only the letters A to Z are folded, so names that differ in the case of an accented letter
    // count as different.
    if (core::text::ascii_iequals(name, builtin)) return true;
  }
  return false;
}

// The dialog must not be null here: its palette is read first and it becomes the parent of the
// list.
QWidget* render_profile_list(const std::vector<std::string>& names, ui::KitDialog* dialog,
                             const ProfileDialogContext& context) {
  const ui::UiPalette& palette = dialog->palette_in_use();
  auto* list = new QWidget(dialog);
  list->setObjectName(QStringLiteral("lp-list"));
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The handlers hold this guard instead of the raw pointer, so a destroyed dialog reaches them as
  // null, which both click functions accept.
  QPointer<ui::KitDialog> guard(dialog);
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::string name = names[i];
    const bool builtin = is_builtin_profile_name(name);
    auto* row = new QWidget(list);
    // The list index goes into the ids of the row and its buttons, so one row's widgets share a
    // number. With a built-in profile at index 1, lp-load exists for 1 but lp-del does not, and
    // the numbering of lp-del has a gap there.
    row->setObjectName(ui::element_id(QStringLiteral("lp-row"), i));
    // Lets a plain QWidget paint what its style sheet asks for, here the bottom border.
    row->setAttribute(Qt::WA_StyledBackground);
    // Selecting by object name keeps the border on the row itself; a bare declaration would also
    // apply to the label and buttons inside it.
    row->setStyleSheet(QStringLiteral("#%1 { border-bottom: 1px solid %2; }").arg(row->objectName(), ui::css(palette.border)));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, ui::rem_px(palette, 0.25), 0, ui::rem_px(palette, 0.25));
    layout->setSpacing(ui::rem_px(palette, 0.5));
    auto* label = ui::text_block(QString::fromStdString(name), 0.875, palette, row);
    label->setObjectName(QStringLiteral("lp-name"));
    // The stretch gives the name the spare width and pushes the mark and the buttons to the right
    // edge.
    layout->addWidget(label, 1);
    if (builtin) {
      auto* mark = ui::text_block(ui::tr_key("app.profile.builtin"), 0.75, palette, row, palette.muted_foreground);
      mark->setObjectName(QStringLiteral("lp-builtin"));
      layout->addWidget(mark);
    }
    auto* load = ui::kit_button(ui::element_id(QStringLiteral("lp-load"), i), ui::tr_key("app.load"),
                                ui::ButtonStyle::Outline, palette, row);
    // Using the row as context object ends the connection when the row is destroyed.
    QObject::connect(load, &QPushButton::clicked, row, [name, guard, context] {
      load_profile_clicked(name, guard.data(), context);
    });
    layout->addWidget(load);
    // The backend refuses to delete a built-in profile, so its row offers no delete.
    if (!builtin) {
      auto* remove = ui::kit_button(ui::element_id(QStringLiteral("lp-del"), i), QString(), ui::ButtonStyle::Ghost,
                                    palette, row, QStringLiteral("icons/trash.svg"));
      remove->setToolTip(ui::tr_key("app.delete"));
      QObject::connect(remove, &QPushButton::clicked, row, [name, guard, context] {
        delete_profile_clicked(name, guard.data(), context);
      });
      layout->addWidget(remove);
    }
    column->addWidget(row);
  }
  return list;
}

ui::KitDialog* render_load_profile_dialog(const std::vector<std::string>& names, ProfileDialogContext context,
                                          const ui::UiPalette& palette, QWidget* parent) {
  auto* dialog = new ui::KitDialog(ui::tr_key("app.profile.load.title"), 460, palette, parent);
  if (names.empty()) {
    auto* empty = ui::text_block(ui::tr_key("app.profile.load.empty"), 0.875, palette, dialog, palette.muted_foreground);
    empty->setObjectName(QStringLiteral("lp-empty"));
    dialog->body()->addWidget(empty);
  } else {
    dialog->body()->addWidget(render_profile_list(names, dialog, context));
  }
  return dialog;
}

ui::KitDialog* render_save_profile_dialog(core::CrawlConfig config, ProfileDialogContext context,
                                          const ui::UiPalette& palette, QWidget* parent) {
  auto* dialog = new ui::KitDialog(ui::tr_key("app.profile.save.title"), 460, palette, parent);
  dialog->set_body_spacing(0.5);
  dialog->body()->addWidget(ui::text_block(ui::tr_key("app.profile.save.description"), 0.875, palette, dialog));
  // The field starts filled, so the placeholder shows only after the user clears it.
  auto* input = new QLineEdit(QStringLiteral("default"), dialog);
  input->setObjectName(QStringLiteral("sp-name"));
  input->setPlaceholderText(ui::tr_key("app.profile.save.placeholder"));
  dialog->body()->addWidget(input);
  auto* cancel = dialog->add_footer_button(QStringLiteral("sp-cancel"), ui::tr_key("app.cancel"), ui::ButtonStyle::Outline);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  auto* save = dialog->add_footer_button(QStringLiteral("sp-save"), ui::tr_key("app.save"), ui::ButtonStyle::Primary);
  // The configuration is moved into the handler, so what gets saved is the state handed in at
  // opening, whatever changes later. The raw input pointer is sound because the field is a child
  // of the dialog, which is also the connection's context object.
  QObject::connect(save, &QPushButton::clicked, dialog, [dialog, input, config = std::move(config), context] {
    // Only the ends are trimmed; the backend's name rule decides the rest.
    const std::string name = input->text().trimmed().toStdString();
    // Input of spaces alone arrives here as an empty name and is still passed on.
    auto saved = context.backend->save_profile(name, config);
    if (!saved) {
      toast(context, ui::ToastKind::Error, ui::tr_key("app.profile.save.failed", {arg("err", saved.error())}));
      // The typed name stays in the field and the handler's configuration is unchanged, so the
      // user can correct the name and press save again.
      return;
    }
    toast(context, ui::ToastKind::Success, ui::tr_key("app.profile.save.saved", {arg("name", name)}));
    dialog->accept();
  });
  return dialog;
}

}  // namespace quarnel::app
