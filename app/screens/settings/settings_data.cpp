// The data and storage section: the data folder for the next start, the two
// crawl switches, and the factory reset that the about section opens.
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <cstdlib>

#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/screens/settings/data_paths.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/shot/screenshot_mode.h"
#include "app/window/theme.h"
#include "app/ui/background_task.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

// Replaces each '~', wherever it stands, and not just a leading one: with home "/home/u", "~/a~b"
// becomes "/home/u/a/home/ub". Without a home the character is dropped, so "~/data" becomes
// "/data".
std::string reveal_path_text(std::string_view text, const std::optional<std::string>& home) {
  const std::string replacement = home.value_or(std::string());
  std::string out;
  for (char c : text) {
    if (c == '~') out += replacement;
    else out += c;
  }
  return out;
}

// Puts the folder input, its buttons and the two switches into one column. data_dir_input_ belongs
// to the screen and must exist before this runs. The buttons work on that member, so they need no
// state of their own.
SettingsScreen::KeptSection SettingsScreen::build_data_section(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);

  SectionHeading folder = section_heading(ui::tr_key("settings.data.title"), ui::tr_key("settings.data.hint"), palette,
                                          section);
  auto* rows = new QWidget(folder.widget);
  QVBoxLayout* rows_column = column_layout(rows, palette, 0.5);
  auto* input_row = new QWidget(rows);
  QHBoxLayout* input_layout = row_layout(input_row, palette, 0.5);
  // Adding the input to the layout moves it under input_row, which from then on is its parent. The
  // stretch factor gives it the width the browse button leaves.
  input_layout->addWidget(data_dir_input_, 1);
  QPushButton* browse = ui::kit_button(QStringLiteral("dd-browse"), ui::tr_key("settings.browse"),
                                       ui::ButtonStyle::Outline, palette, input_row);
  // Passing `this` as the context object ends the connection if the screen is destroyed before the
  // button.
  connect(browse, &QPushButton::clicked, this, [this] {
    prompt_for_path(data_dir_input_, {translate("settings.data.choose_prompt").str(), false, true});
  });
  input_layout->addWidget(browse);
  rows_column->addWidget(input_row);
  auto* actions = new QWidget(rows);
  QHBoxLayout* action_layout = row_layout(actions, palette, 0.5);
  // The empty stretch comes first, so both buttons are pushed to the right end.
  action_layout->addStretch(1);
  QPushButton* open = ui::kit_button(QStringLiteral("dd-open"), ui::tr_key("settings.data.open"),
                                     ui::ButtonStyle::Outline, palette, actions, QStringLiteral("icons/folder-open.svg"));
  connect(open, &QPushButton::clicked, this, [this] { reveal_data_dir(); });
  action_layout->addWidget(open);
  QPushButton* save = ui::kit_button(QStringLiteral("dd-save"), ui::tr_key("settings.save"), ui::ButtonStyle::Primary,
                                     palette, actions);
  connect(save, &QPushButton::clicked, this, [this] { save_data_dir(); });
  action_layout->addWidget(save);
  rows_column->addWidget(actions);
  folder.layout->addWidget(rows);
  column->addWidget(folder.widget);

  SectionHeading crawls = section_heading(ui::tr_key("settings.data.crawls"), std::nullopt, palette, section);
  auto* autosave = new ui::ToggleSwitch(QStringLiteral("autosave"), settings_.autosave, palette);
  autosave->on_change = [this](bool on) { set_autosave(on); };
  crawls.layout->addWidget(switch_row(ui::tr_key("settings.data.autosave.label"),
                                      ui::tr_key("settings.data.autosave.hint"), autosave, palette, crawls.widget));
  auto* confirm = new ui::ToggleSwitch(QStringLiteral("confirm-quit"), settings_.confirm_on_quit, palette);
  confirm->on_change = [this](bool on) { set_confirm_on_quit(on); };
  crawls.layout->addWidget(switch_row(ui::tr_key("settings.data.confirm_quit"), std::nullopt, confirm, palette,
                                      crawls.widget));
  column->addWidget(crawls.widget);
  KeptSection kept;
  kept.widget = section;
  // Only the two switches are brought in line with settings_. The folder input is left alone, so a
  // path typed but not yet saved is not overwritten by this update.
  kept.update = [this, autosave, confirm](const ui::UiPalette&) {
    if (autosave->isChecked() != settings_.autosave) autosave->setChecked(settings_.autosave);
    if (confirm->isChecked() != settings_.confirm_on_quit) confirm->setChecked(settings_.confirm_on_quit);
  };
  return kept;
}

// Stores the text as typed, with any '~' still in it; expansion happens only when the folder is
// revealed. The success notice depends on change_settings returning true, while the render happens
// either way.
void SettingsScreen::save_data_dir() {
  const std::string typed = data_dir_input_->text().toStdString();
  if (change_settings([&](DesktopSettings& s) { s.data_dir = typed; })) {
    push_notice(ui::ToastKind::Success, translate("settings.data.saved").str());
  }
  render();
}

// Works on the text now in the input, saved or not. When the platform offers no reveal function,
// the click does nothing.
void SettingsScreen::reveal_data_dir() {
  if (platform_.reveal) platform_.reveal(reveal_path_text(data_dir_input_->text().toStdString(), shot::unicode_env("HOME")));
}

// Gives no notice of its own. The render that follows sets the switch from settings_, whether or
// not the change was taken.
void SettingsScreen::set_autosave(bool on) {
  (void)change_settings([on](DesktopSettings& s) { s.autosave = on; });
  render();
}

void SettingsScreen::set_confirm_on_quit(bool on) {
  (void)change_settings([on](DesktopSettings& s) { s.confirm_on_quit = on; });
  render();
}

void SettingsScreen::open_reset_dialog() {
  // The dialog's parent is the window, not this screen, so its callback may run after the screen
  // has gone. The QPointer turns null in that case and the reset is skipped.
  QPointer<SettingsScreen> self(this);
  auto* dialog = new ConfirmationDialog(ui::tr_key("settings.reset.dialog.title"),
                                        ui::tr_key("settings.reset.dialog.description"),
                                        ui::tr_key("settings.reset.dialog.ok"),
                                        [self] {
                                          if (self) self->reset_all_data();
                                        },
                                        ui_palette(), window());
  dialog->setObjectName(QStringLiteral("reset-dialog"));
  // open() returns at once and nobody keeps the pointer, so the dialog has to delete itself when
  // it closes.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// The work is split in two: the first function gets only the Backend and must not touch the
// screen, the second gets the screen and passes the result to finish_reset. Neither captures
// anything, so no pointer to the screen is hidden in them.
void SettingsScreen::reset_all_data() {
  ui::spawn_backend_task<SettingsScreen, Failable<void>>(
      this, backend_, [](Backend& backend) { return backend.reset_data(); },
      [](SettingsScreen& screen, Failable<void> result) { screen.finish_reset(result); });
}

// On an error it reports the message and leaves settings, theme and inputs as they were. On
// success it brings everything that mirrors the settings back in line, then renders once at the
// end.
void SettingsScreen::finish_reset(const Failable<void>& result) {
  if (!result) {
    push_notice(ui::ToastKind::Error, result.error());
    return;
  }
  // Has to come first: the theme, language, port and token below are all read from settings_, and
  // would otherwise be the values from before the reset.
  reload();
  mcp_status_ = backend_->mcp_server_status();
  apply_theme(settings_.theme, settings_.custom_theme_path);
  (void)apply_locale(resolved_language(settings_.language));
  // The inputs hold their own text, so a new value in settings_ does not show until it is written
  // into them.
  port_input_->setText(QString::number(settings_.mcp_port));
  token_input_->setText(QString::fromStdString(settings_.mcp_token));
  import_dir_input_->clear();
  theme_file_input_->clear();
  push_notice(ui::ToastKind::Success, translate("settings.reset.done").str());
  render();
}

}  // namespace quarnel::app::screens
