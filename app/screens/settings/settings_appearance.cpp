// The appearance section: the four theme tiles, the language selector and
// the custom theme file with its template.
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>

#include "app/i18n/apply_locale.h"
#include "app/i18n/language_choice.h"
#include "app/i18n/translate.h"
#include "app/screens/screen_frame.h"
#include "app/screens/settings/appearance_choices.h"
#include "app/screens/settings/section_nav_items.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/window/theme.h"
#include "app/ui/choice_button.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/shared_rows.h"
#include "app/ui/ui_text.h"
#include "export/output_file.h"

namespace quarnel::app::screens {
namespace {

// No path, a path to nothing and a path to a folder all give false. A relative path is looked up
// from the current directory.
bool is_existing_file(const std::optional<std::string>& path) {
  if (!path) return false;
  const QFileInfo info(QString::fromStdString(*path));
  return info.exists() && !info.isDir();
}

}  // namespace

// Builds the section once; afterwards `update` only moves the check mark among the tiles and sets
// the selector's label. The tiles, the selector and the apply button all act through
// `set_theme_choice` or `set_language`, which save first and then call `render()`.
SettingsScreen::KeptSection SettingsScreen::build_appearance(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);

  // Theme.
  const TextArg modifier[] = {arg("modifier", "Ctrl")};
  SectionHeading theme = section_heading(ui::tr_key("settings.theme.title"),
                                         ui::qtext(translate("settings.theme.hint", std::nullopt, modifier).view()),
                                         palette, section);
  auto* tiles = new QWidget(section);
  QHBoxLayout* tiles_row = row_layout(tiles, palette, 0.5);
  std::vector<QWidget*> tile_rows;
  for (const settings::ThemeChoice& choice : settings::theme_choices()) {
    auto choose = [this](ThemeMode mode) { set_theme_choice(mode); };
    // The theme passed here is only the starting mark; `update` sets it again from
    // `settings_.theme`.
    tile_rows.push_back(settings::build_theme_choice_row(choice, settings_.theme, choose, palette, tiles));
    tiles_row->addWidget(tile_rows.back(), 1);
  }
  theme.layout->addWidget(tiles);
  column->addWidget(theme.widget);

  // Language.
  SectionHeading language = section_heading(ui::tr_key("settings.language.title"),
                                            ui::tr_key("common.language.restart_hint"), palette, section);
  const std::vector<LanguageOption> options = language_options(
      language_list(), translate("common.language.system").view(), translate("common.language.beta").view());
  std::vector<QString> labels;
  for (const LanguageOption& option : options) labels.push_back(QString::fromStdString(option.label));
  // The selector reports an index, which is mapped back to a language code through `options`.
  // `labels` must therefore keep the same order. `options` is captured by copy because the
  // callback outlives this function, and an index past its end counts as no chosen code.
  QPushButton* selector = ui::choice_button_by_value(
      QStringLiteral("lang-select"), QString(), labels,
      [this, options](std::size_t i) { set_language(i < options.size() ? options[i].value : std::nullopt); }, section);
  selector->setMinimumWidth(240);
  auto* selector_cell = new QWidget(section);
  QHBoxLayout* selector_line = row_layout(selector_cell, palette, 0);
  selector_line->addWidget(selector);
  selector_line->addStretch(1);
  language.layout->addWidget(ui::setting_row(ui::tr_key("settings.language.field"), std::nullopt, selector_cell,
                                             palette, section));
  column->addWidget(language.widget);

  // Custom theme file.
  SectionHeading custom = section_heading(ui::tr_key("settings.custom_theme.title"),
                                          ui::tr_key("settings.custom_theme.hint"), palette, section);
  auto* file_row = new QWidget(section);
  QHBoxLayout* file_layout = row_layout(file_row, palette, 0.5);
  // Adding the field to this layout makes it a child of the row. It is a member because the browse
  // button and `set_theme_choice` use it too.
  file_layout->addWidget(theme_file_input_, 1);
  QPushButton* browse = ui::kit_button(QStringLiteral("th-browse"), ui::tr_key("settings.browse"),
                                       ui::ButtonStyle::Outline, palette, file_row);
  connect(browse, &QPushButton::clicked, this, [this] {
    prompt_for_path(theme_file_input_, {translate("settings.theme.choose_prompt").str(), true, false});
  });
  file_layout->addWidget(browse);
  QPushButton* apply = ui::kit_button(QStringLiteral("th-apply"), ui::tr_key("settings.apply"),
                                      ui::ButtonStyle::Primary, palette, file_row);
  // No check is made here; `set_theme_choice` refuses `Custom` when the field names no existing
  // file.
  connect(apply, &QPushButton::clicked, this, [this] { set_theme_choice(ThemeMode::Custom); });
  file_layout->addWidget(apply);
  custom.layout->addWidget(file_row);
  QPushButton* template_button =
      ui::kit_button(QStringLiteral("th-template"), ui::tr_key("settings.custom_theme.save_template"),
                     ui::ButtonStyle::Ghost, palette, section, QStringLiteral("icons/download.svg"));
  connect(template_button, &QPushButton::clicked, this, [this] { save_theme_template(); });
  custom.layout->addWidget(template_button, 0, Qt::AlignLeft);
  column->addWidget(custom.widget);

  KeptSection kept;
  kept.widget = section;
  // `tile_rows` was filled in the order of `theme_choices()`, so the same index gives a row and
  // its choice.
  kept.update = [this, tile_rows, selector, labels](const ui::UiPalette& now) {
    for (std::size_t i = 0; i < tile_rows.size(); ++i) {
      settings::set_current_theme_row(tile_rows[i], settings::theme_choices()[i], settings_.theme, now);
    }
    const std::size_t current = selected_language_index(language_list(), settings_.language);
    // The index comes from the list as it is now, the labels from build time, so it is limited to
    // the last label: with five labels, 7 becomes 4. At least one label is required, since `size()
    // - 1` would wrap around on an empty list.
    ui::set_choice_by_value(selector, labels[std::min(current, labels.size() - 1)], labels);
  };
  return kept;
}

// The file field is read for every choice, not only for `Custom`: choosing another theme also
// stores the path typed there, and an empty field clears the stored one. Only `Custom` requires
// the file to exist.
void SettingsScreen::set_theme_choice(ThemeMode choice) {
  const std::string path = theme_file_input_->text().trimmed().toStdString();
  const std::optional<std::string> custom = path.empty() ? std::nullopt : std::optional<std::string>(path);
  if (choice == ThemeMode::Custom && !is_existing_file(custom)) {
    push_notice(ui::ToastKind::Error, translate("settings.theme.choose_file_first").str());
    // Nothing was changed, so this redraw leaves the mark on the theme still in the settings.
    render();
    return;
  }
  // A theme that cannot be saved is not shown either, as the window's
  // shortcut and the next start would not show it.
  const bool saved = change_settings([&](DesktopSettings& s) {
    s.theme = choice;
    s.custom_theme_path = custom;
  });
  if (saved) apply_theme(choice, custom);
  render();
}

// Gives the concrete language to apply for a stored code, which may be absent. Without a
// `system_languages` callback the choice is made from an empty system list.
std::string SettingsScreen::resolved_language(const std::optional<std::string>& code) const {
  const std::vector<std::string> system = platform_.system_languages ? platform_.system_languages()
                                                                     : std::vector<std::string>{};
  return choose_language(code, system).apply;
}

// The settings keep `code` exactly as chosen, even when it is empty, while the window gets the
// result of `resolved_language`. Storing the result instead would turn an open choice into a fixed
// language.
void SettingsScreen::set_language(const std::optional<std::string>& code) {
  // Saved first: a language that cannot be kept is not shown, and the
  // error is said in the language the window keeps.
  if (change_settings([&](DesktopSettings& s) { s.language = code; })) (void)apply_locale(resolved_language(code));
  render();
}

void SettingsScreen::save_theme_template() {
  if (!platform_.pick_save_path) return;
  // The picker may answer after the screen has been deleted. A `QPointer` then reads as null,
  // where a captured `this` would dangle.
  QPointer<SettingsScreen> self(this);
  platform_.pick_save_path("quarnel-theme.json", window(), [self](std::optional<std::string> path) {
    if (!path) return;
    // As every output file: a failed write leaves no cut file under the name.
    const auto saved = exporting::write_output_file(*path, theme_template_text());
    const bool written = static_cast<bool>(saved);
    // `error()` is read only after a failed write. The system's message is preferred when there is
    // a system error code; otherwise the writer's own message is used.
    const std::string error =
        written ? std::string() : (saved.error().system_error ? saved.error().system_error.message() : saved.error().message);
    // Tested after the write, so the template is saved even if the screen has gone; only the
    // notice is dropped.
    if (!self) return;
    if (written) {
      const TextArg args[] = {arg("path", *path)};
      self->push_notice(ui::ToastKind::Success,
                        translate("settings.custom_theme.template_saved", std::nullopt, args).str());
    } else {
      const TextArg args[] = {arg("err", error)};
      self->push_notice(ui::ToastKind::Error,
                        translate("settings.custom_theme.template_failed", std::nullopt, args).str());
    }
  });
}

}  // namespace quarnel::app::screens
