/*
 * Builds four dialogs as widget trees and returns them unopened; the caller shows them and decides
 * when they are deleted. The export and scenario dialogs write each edit straight into a form
 * passed by reference, so that form has to outlive the dialog, and cancelling leaves the edits in
 * it. The copy dialog keeps its list and chosen index in shared pointers held by its button
 * handlers. A confirm button turns the form or the index into a plain value and hands it to the
 * caller's callback, while cancel only rejects. A callback that was passed empty is skipped.
 */
#include "app/screens/ai_pages/ai_pages_dialogs.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QActionGroup>
#include <QMenu>
#include <QPushButton>
#include <memory>

#include "app/screens/ai_pages/view_parts.h"
#include "app/screens/history/history_rows.h"
#include "app/screens/screen_handlers.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/shared_rows.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::ai_pages {
namespace {

using ui::qtext;
using ui::tr_key;

QString q(const std::string& text) { return qtext(text); }

// A labelled row: the label column 210 px wide with its hint under it, then the control.
QWidget* form_row(const QString& label, const QString& hint, QWidget* control, const ui::UiPalette& palette,
                  QWidget* parent) {
  // hbox makes the row widget and hands its layout back through this pointer, so row can be used
  // only after that call.
  QHBoxLayout* row = nullptr;
  QWidget* widget = hbox(parent, ui::rem_px(palette, 0.75), &row);
  auto* labels = new QWidget(widget);
  labels->setFixedWidth(210);
  auto* column = new QVBoxLayout(labels);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(ui::rem_px(palette, 0.125));
  // A long label (Japanese has no blanks to break at) takes more lines, not
  // the column's end.
  auto* name = text_label(label, {0.875, {}, 500}, palette);
  name->setWordWrap(true);
  column->addWidget(name);
  // A row without a hint gets no second label at all, so no empty line or spacing is left under
  // its name.
  if (!hint.isEmpty()) {
    auto* hint_label = text_label(hint, {0.75, palette.muted_foreground}, palette);
    hint_label->setWordWrap(true);
    column->addWidget(hint_label);
  }
  // Spare height goes below the label and hint, which keeps them at the top beside a taller
  // control such as the 72 px need field.
  column->addStretch(1);
  row->addWidget(labels, 0, Qt::AlignTop);
  // Callers may pass a control that has no parent yet, as line_input returns it. From here the row
  // widget owns it and deletes it together with the dialog.
  control->setParent(widget);
  // Stretch 1 against the label column's 0 gives the control all the width left beside the 210 px
  // column. Callers that want a narrow control wrap it in a host widget first.
  row->addWidget(control, 1, Qt::AlignTop);
  return widget;
}

// Binds a text field to a string both ways at creation: the field starts with the string's text,
// and each later change is written back at once. The string is held by reference, so it must stay
// in place for as long as the field lives. The first text is set before the signal is connected,
// so opening a dialog does not rewrite the form.
QLineEdit* line_input(const QString& id, std::string& value, const QString& placeholder) {
  auto* input = new QLineEdit(q(value));
  input->setObjectName(id);
  input->setPlaceholderText(placeholder);
  QObject::connect(input, &QLineEdit::textChanged, input,
                   [&value](const QString& text) { value = text.toStdString(); });
  return input;
}

}  // namespace

std::vector<CopySource> copy_sources(const std::vector<StoredCrawlRow>& crawls) {
  std::vector<CopySource> sources;
  for (const StoredCrawlRow& crawl : screens::exclude_open_crawls(crawls)) {
    sources.push_back({crawl.path_text, crawl.name + " \u2014 " + crawl.start_url});
  }
  return sources;
}

// The form is edited in place while the dialog is open, but default_folder and both callbacks are
// copied into the run handler, so the caller's own copies may go once this returns.
QDialog* render_export_dialog(ExportFormValues& form, const std::string& default_folder,
                              std::function<void(const core::CardsExportOptions&, const std::string&)> run,
                              std::function<void(const std::string&)> refused, const ui::UiPalette& palette, QWidget* parent) {
  auto* dialog = new ui::KitDialog(tr_key("ai_pages.export.title"), 560, palette, parent);
  dialog->setObjectName("ai-export-dialog");
  QVBoxLayout* body = dialog->body();
  body->setSpacing(ui::rem_px(palette, 0.75));

  QHBoxLayout* presets = nullptr;
  body->addWidget(hbox(dialog, ui::rem_px(palette, 0.5), &presets));
  const struct {
    const char* id;
    const char* label;
    CardsExportPreset preset;
  } kPresets[] = {{"xp-preset-md", "ai_pages.export.preset.markdown", CardsExportPreset::markdown},
                  {"xp-preset-feeds", "ai_pages.export.preset.feeds", CardsExportPreset::feeds},
                  {"xp-preset-all", "ai_pages.export.preset.everything", CardsExportPreset::everything}};
  // The handlers share this vector by pointer because they are connected while it is still being
  // filled. By the time a button can be clicked it holds all three, so each handler can reach the
  // buttons that were created after its own.
  auto buttons = std::make_shared<std::vector<QPushButton*>>();
  for (const auto& preset : kPresets) {
    auto* button = ui::kit_button(preset.id, tr_key(preset.label), ui::ButtonStyle::Outline, palette, dialog);
    button->setCheckable(true);
    button->setChecked(form.preset == preset.preset);
    button->setStyleSheet(button->styleSheet() +
                          QStringLiteral(" QPushButton:checked { border-color: %1; color: %1; }").arg(ui::css(palette.primary)));
    // A click on a checkable button has already toggled it when this runs, so a click on the
    // chosen preset would leave it unchecked. Setting all the buttons again restores exactly one
    // mark. setChecked does not emit clicked, so the loop does not call itself.
    QObject::connect(button, &QPushButton::clicked, button, [&form, buttons, button, which = preset.preset] {
      form.preset = which;
      for (QPushButton* other : *buttons) other->setChecked(other == button);
    });
    buttons->push_back(button);
    presets->addWidget(button);
  }
  presets->addStretch(1);

  auto* folder = line_input("xp-folder", form.folder, QString());
  body->addWidget(form_row(tr_key("ai_pages.export.folder"), {}, folder, palette, dialog));
  body->addWidget(form_row(tr_key("ai_pages.export.seller"), tr_key("ai_pages.export.seller.hint"),
                           line_input("xp-seller", form.seller_name, QString()), palette, dialog));
  body->addWidget(form_row(tr_key("ai_pages.export.target_countries"), tr_key("ai_pages.export.target_countries.hint"),
                           line_input("xp-countries", form.target_countries, QStringLiteral("IT, DE")), palette, dialog));
  body->addWidget(form_row(tr_key("ai_pages.export.store_country"), {},
                           line_input("xp-store-country", form.store_country, QStringLiteral("IT")), palette, dialog));
  auto* limit = line_input("xp-llms-limit", form.llms_limit, QStringLiteral("50"));
  limit->setFixedWidth(120);
  // The fixed 120 px field sits in a host with a stretch behind it: form_row gives its control the
  // whole remaining width, and the host takes that width while the field stays narrow at the left.
  auto* limit_host = new QWidget;
  auto* limit_row = new QHBoxLayout(limit_host);
  limit_row->setContentsMargins(0, 0, 0, 0);
  limit_row->addWidget(limit);
  limit_row->addStretch(1);
  body->addWidget(form_row(tr_key("ai_pages.export.llms_limit"), tr_key("ai_pages.export.llms_limit.hint"), limit_host,
                           palette, dialog));
  auto* unverified = new QCheckBox(tr_key("ai_pages.export.unverified"), dialog);
  unverified->setObjectName("xp-unverified");
  unverified->setChecked(form.include_unverified);
  QObject::connect(unverified, &QCheckBox::toggled, unverified, [&form](bool on) { form.include_unverified = on; });
  auto* unverified_hint = text_label(tr_key("ai_pages.export.unverified.hint"), {0.75, palette.muted_foreground}, palette);
  unverified_hint->setWordWrap(true);
  body->addWidget(unverified);
  body->addWidget(unverified_hint);

  QPushButton* cancel = dialog->add_footer_button("xp-cancel", tr_key("ai_pages.export.cancel"), ui::ButtonStyle::Outline);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPushButton* go = dialog->add_footer_button("xp-run", tr_key("ai_pages.export.run"), ui::ButtonStyle::Primary);
  QObject::connect(go, &QPushButton::clicked, dialog, [dialog, &form, default_folder, run, refused] {
    // The refusal is checked before to_options, so a limit such as "200.5" reaches the user as a
    // reason and is never turned into options. Returning without accept keeps the dialog and its
    // typed text on screen.
    if (auto why = export_form_refusal(form)) {
      if (refused) refused(*why);
      return;
    }
    // Options and target are taken as values before run is called, so what run receives does not
    // depend on the form any more. A blank folder field yields default_folder, as the form tests
    // show.
    const core::CardsExportOptions options = to_options(form);
    const std::string target = export_folder(form, default_folder);
    if (run) run(options, target);
    dialog->accept();
  });
  return dialog;
}

QDialog* render_copy_dialog(std::vector<CopySource> sources, std::function<void(const std::string&)> run,
                            const ui::UiPalette& palette, QWidget* parent) {
  auto* dialog = new ui::KitDialog(tr_key("ai_pages.copy.title"), 560, palette, parent);
  dialog->setObjectName("ai-copy-dialog");
  QVBoxLayout* body = dialog->body();
  body->setSpacing(ui::rem_px(palette, 0.75));
  auto* intro = text_label(tr_key("ai_pages.copy.body"), {0.875, palette.muted_foreground}, palette);
  intro->setWordWrap(true);
  body->addWidget(intro);
  // The list and the chosen index live on the heap because this function returns long before a
  // button is clicked. Index 0 matches the label first shown on the picker and the menu entry
  // checked first.
  auto shared = std::make_shared<std::vector<CopySource>>(std::move(sources));
  auto chosen = std::make_shared<std::size_t>(0);
  std::vector<QString> labels;
  for (const CopySource& source : *shared) labels.push_back(q(source.label));
  // The picker's button and its check mark follow the choice.
  auto* picker = new QPushButton(labels.empty() ? tr_key("ai_pages.copy.from") : labels.front());
  picker->setObjectName("ai-copy-source");
  auto* menu = new QMenu(picker);
  menu->setObjectName("dropdown-menu:ai-copy-source");
  auto* group = new QActionGroup(menu);
  group->setExclusive(true);
  for (std::size_t i = 0; i < labels.size(); ++i) {
    QAction* item = menu->addAction(labels[i]);
    item->setCheckable(true);
    item->setChecked(i == 0);
    group->addAction(item);
    // The index and the label are captured by value, since labels is a local vector that is gone
    // when the entry is triggered. Index i is valid for the shared list because labels was built
    // from it one to one.
    QObject::connect(item, &QAction::triggered, picker, [picker, chosen, i, label = labels[i]] {
      *chosen = i;
      picker->setText(label);
    });
  }
  picker->setMenu(menu);
  themed_picker(picker, palette);
  auto* picker_host = new QWidget;
  auto* picker_row = new QHBoxLayout(picker_host);
  picker_row->setContentsMargins(0, 0, 0, 0);
  picker_row->addWidget(picker);
  picker_row->addStretch(1);
  body->addWidget(form_row(tr_key("ai_pages.copy.from"), {}, picker_host, palette, dialog));

  QPushButton* cancel = dialog->add_footer_button("ai-copy-cancel", tr_key("ai_pages.export.cancel"), ui::ButtonStyle::Outline);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPushButton* go = dialog->add_footer_button("ai-copy-run", tr_key("ai_pages.copy.run"), ui::ButtonStyle::Primary);
  QObject::connect(go, &QPushButton::clicked, dialog, [dialog, shared, chosen, run] {
    // The bounds check covers an empty list, where the index is still 0 and 0 < 0 fails. In that
    // case, and for a source with an empty reference, the dialog closes without calling run.
    if (*chosen < shared->size() && !(*shared)[*chosen].reference.empty() && run) run((*shared)[*chosen].reference);
    dialog->accept();
  });
  return dialog;
}

QDialog* render_scenario_editor_dialog(ScenarioFormValues& form, std::function<void(const store::Scenario&)> save,
                                       const ui::UiPalette& palette, QWidget* parent) {
  auto* dialog = new ui::KitDialog(tr_key("ai_pages.tests.editor.title"), 560, palette, parent);
  dialog->setObjectName("ai-scenario-editor");
  QVBoxLayout* body = dialog->body();
  body->setSpacing(ui::rem_px(palette, 0.75));
  auto* name = line_input("sf-name", form.name, tr_key("ai_pages.tests.name.placeholder"));
  body->addWidget(form_row(tr_key("ai_pages.tests.name"), {}, name, palette, dialog));
  auto* need = new QPlainTextEdit(q(form.need));
  need->setObjectName("sf-need");
  need->setPlaceholderText(tr_key("ai_pages.tests.need.placeholder"));
  need->setFixedHeight(72);
  // QPlainTextEdit's textChanged carries no text, unlike QLineEdit's, so the handler reads the
  // widget itself and line_input cannot be used here.
  QObject::connect(need, &QPlainTextEdit::textChanged, need, [&form, need] { form.need = need->toPlainText().toStdString(); });
  body->addWidget(form_row(tr_key("ai_pages.tests.need"), tr_key("ai_pages.tests.need.hint"), need, palette, dialog));
  body->addWidget(form_row(tr_key("ai_pages.tests.expected"), tr_key("ai_pages.tests.expected.hint"),
                           line_input("sf-expected", form.expected, QStringLiteral("https://\u2026")), palette, dialog));
  body->addWidget(form_row(tr_key("ai_pages.tests.must_not"), tr_key("ai_pages.tests.must_not.hint"),
                           line_input("sf-must-not", form.must_not, QStringLiteral("https://\u2026")), palette, dialog));
  body->addWidget(form_row(tr_key("ai_pages.tests.scope"), tr_key("ai_pages.tests.scope.hint"),
                           line_input("sf-scope", form.scope, QStringLiteral("/products/")), palette, dialog));
  body->addWidget(screens::draft_switch_row(form.draft, [&form](bool on) { form.draft = on; }, palette, dialog));

  QPushButton* cancel =
      dialog->add_footer_button("sf-cancel", tr_key("ai_pages.tests.editor.cancel"), ui::ButtonStyle::Outline);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPushButton* go = dialog->add_footer_button("sf-save", tr_key("ai_pages.tests.editor.save"), ui::ButtonStyle::Primary);
  QObject::connect(go, &QPushButton::clicked, dialog, [dialog, &form, save] {
    // The scenario is built before the dialog closes and save runs after it. The callback
    // therefore works on its own value and can show notices or open another dialog without this
    // one in front.
    const store::Scenario input = to_input(form);
    dialog->accept();
    if (save) save(input);
  });
  // Focus goes to the name last, once the rows are laid out, so that typing can start there when
  // the dialog opens.
  name->setFocus();
  return dialog;
}

QDialog* render_delete_scenario_dialog(const std::string& name, std::function<void()> confirm,
                                       const ui::UiPalette& palette, QWidget* parent) {
  auto* dialog = new ui::KitDialog(tr_key("ai_pages.tests.delete.title"), 420, palette, parent);
  dialog->setObjectName("ai-delete-scenario");
  auto* description = text_label(tr_key("ai_pages.tests.delete.description", {arg("name", name)}), {0.875}, palette);
  description->setWordWrap(true);
  dialog->body()->addWidget(description);
  QPushButton* cancel = dialog->add_footer_button("ai-delete-cancel", tr_key("app.cancel"), ui::ButtonStyle::Outline);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPushButton* go = dialog->add_footer_button("ai-delete-ok", tr_key("ai_pages.tests.delete.ok"), ui::ButtonStyle::Primary);
  // Closing comes before the callback, so whatever confirm starts or shows is not covered by this
  // dialog.
  QObject::connect(go, &QPushButton::clicked, dialog, [dialog, confirm] {
    dialog->accept();
    if (confirm) confirm();
  });
  return dialog;
}

}  // namespace quarnel::app::ai_pages
