// The background service section: its state, the install, start-again and
// uninstall buttons, how it works on this system and where its files are.
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/i18n/translate.h"
#include "app/screens/settings/background_display.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/shared_rows.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// A dot of 5 px 8 px below the line's top, beside text that wraps.
QWidget* how_line(const QString& text, const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QWidget(parent);
  QHBoxLayout* layout = row_layout(row, palette, 0.5);
  auto* holder = new QWidget(row);
  holder->setFixedSize(5, 13);
  auto* dot = new QWidget(holder);
  dot->setGeometry(0, 8, 5, 5);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(ui::css(palette.muted_foreground)));
  layout->addWidget(holder, 0, Qt::AlignTop);
  layout->addWidget(text_at(text, 0.875, palette, row), 1);
  return row;
}

}  // namespace

QWidget* SettingsScreen::render_background(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);
  const bool cli_on = settings_.cli_enabled;
  const BackgroundDisplay display = background_display(background_status_, cli_on);
  const BackgroundControls controls = background_controls(background_status_, cli_on, background_busy_);

  SectionHeading service = section_heading(ui::tr_key("settings.background.title"),
                                           ui::tr_key("settings.background.hint"), palette, section);
  SectionCard card = section_card(palette, service.widget);
  std::string_view icon = "icons/calendar-clock.svg";
  QColor colour = palette.muted_foreground;
  if (display == BackgroundDisplay::running) {
    icon = "icons/circle-check.svg";
    colour = palette.success;
  } else if (display == BackgroundDisplay::stopped || display == BackgroundDisplay::stopped_cli_off) {
    icon = "icons/triangle-alert.svg";
    colour = palette.warning;
  }
  auto* buttons = new QWidget;
  QHBoxLayout* button_row = row_layout(buttons, palette, 0.5);
  if (background_busy_) {
    button_row->addWidget(text_at(ui::tr_key("settings.background.working"), 0.75, palette, buttons,
                                  palette.muted_foreground, QFont::Normal, false));
  }
  auto add_button = [&](const char* id, std::string_view key, const char* icon_path, bool enabled, bool install) {
    QPushButton* button = ui::kit_button(QString::fromLatin1(id), ui::tr_key(key),
                                         install ? ui::ButtonStyle::Primary : ui::ButtonStyle::Outline, palette, buttons,
                                         QString::fromLatin1(icon_path));
    button->setEnabled(enabled);
    fade_when_disabled(button, palette);
    connect(button, &QPushButton::clicked, this, [this, install] { change_background_service(install); });
    button_row->addWidget(button);
  };
  if (controls.install) {
    add_button("bg-install", "settings.background.install", "icons/download.svg", controls.install_enabled, true);
  }
  if (controls.restart) {
    add_button("bg-restart", "settings.background.start_again", "icons/refresh-cw.svg", controls.restart_enabled, true);
  }
  if (controls.uninstall) {
    add_button("bg-uninstall", "settings.background.uninstall", "icons/trash.svg", controls.uninstall_enabled, false);
  }
  std::optional<QString> hint;
  if (const auto key = background_hint_key(display)) hint = ui::tr_key(*key);
  const StatusRow status = status_row(icon, colour, ui::tr_key(background_status_key(display)), hint,
                                      palette.muted_foreground, buttons, palette, card.widget);
  status.title->setObjectName(QStringLiteral("bg-status"));
  card.layout->addWidget(status.widget);
  if (controls.cli_required) {
    auto* warning = new QWidget(card.widget);
    QHBoxLayout* warning_row = row_layout(warning, palette, 0.5);
    warning_row->addWidget(icon_label("icons/triangle-alert.svg", 1, palette.warning, palette, warning));
    QLabel* text = text_at(ui::tr_key("settings.background.cli_required"), 0.875, palette, warning);
    text->setObjectName(QStringLiteral("bg-cli-required"));
    warning_row->addWidget(text, 1);
    card.layout->addWidget(warning);
  }
  service.layout->addWidget(card.widget);
  column->addWidget(service.widget);

  SectionHeading how = section_heading(ui::tr_key("settings.background.how.title"), std::nullopt, palette, section);
  for (std::string_view key : {"settings.background.how.login", "settings.background.how.same_data",
                               "settings.background.how.once", "settings.background.how.uninstall"}) {
    how.layout->addWidget(how_line(ui::tr_key(key), palette, how.widget));
  }
  // Before the first answer the note of the system the program runs on.
  const service::AutostartKind platform =
      background_status_ ? background_status_->platform : service::AutostartKind::SystemdUserUnit;
  how.layout->addWidget(how_line(ui::tr_key(background_platform_note_key(platform)), palette, how.widget));
  column->addWidget(how.widget);

  if (background_status_) {
    SectionHeading details = section_heading(ui::tr_key("settings.background.details.title"), std::nullopt, palette,
                                             section);
    details.layout->addWidget(ui::setting_row(ui::tr_key("settings.background.details.program"), std::nullopt,
                                              mono_text(QString::fromStdString(background_status_->program), palette,
                                                        details.widget),
                                              palette, details.widget));
    details.layout->addWidget(ui::setting_row(ui::tr_key("settings.background.details.registered"), std::nullopt,
                                              mono_text(QString::fromStdString(background_status_->registered_in),
                                                        palette, details.widget),
                                              palette, details.widget));
    auto* log = new QWidget(details.widget);
    QHBoxLayout* log_row = row_layout(log, palette, 0.75);
    log_row->addWidget(mono_text(QString::fromStdString(background_status_->log), palette, log), 1);
    QPushButton* show_log = ui::kit_button(QStringLiteral("bg-log"), ui::tr_key("settings.background.details.show_log"),
                                           ui::ButtonStyle::Outline, palette, log, QStringLiteral("icons/folder-open.svg"));
    const std::string log_path = background_status_->log;
    connect(show_log, &QPushButton::clicked, this, [this, log_path] {
      if (!platform_.reveal) return;
      const QFileInfo info(QString::fromStdString(log_path));
      if (info.exists()) {
        platform_.reveal(log_path);
        return;
      }
      const QString parent = info.path();
      if (!parent.isEmpty() && parent != QStringLiteral(".")) platform_.reveal(parent.toStdString());
    });
    log_row->addWidget(show_log);
    details.layout->addWidget(ui::setting_row(ui::tr_key("settings.background.details.log"), std::nullopt, log, palette,
                                              details.widget));
    column->addWidget(details.widget);
  }
  return section;
}

}  // namespace quarnel::app::screens
