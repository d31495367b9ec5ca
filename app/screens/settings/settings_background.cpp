// The background service section: its state, the install, start-again and
// uninstall buttons, how it works on this system and where its files are.
#include <QFileInfo>
#include <QHBoxLayout>
#include <QPushButton>

#include "app/i18n/translate.h"
#include "app/screens/settings/background_display.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/ui/icons.h"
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
  // The height of 13 is the 8 px offset plus the 5 px dot. With the fixed size and the top
  // alignment below, the dot stays beside the first line however far the text wraps.
  holder->setFixedSize(5, 13);
  auto* dot = new QWidget(holder);
  dot->setGeometry(0, 8, 5, 5);
  dot->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(ui::css(palette.muted_foreground)));
  layout->addWidget(holder, 0, Qt::AlignTop);
  // The text is the row's only label, the dot and its holder being plain widgets;
  // `build_background` relies on this to find the label again.
  layout->addWidget(text_at(text, 0.875, palette, row), 1);
  return row;
}

}  // namespace

// Creates every button, row and warning the section can need, and leaves it to `update` to show,
// hide and fill them from `background_status_`, `background_busy_` and the CLI setting. No widget
// is created or removed after this, so the captured pointers hold as long as the section does.
SettingsScreen::KeptSection SettingsScreen::build_background(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1);

  SectionHeading service = section_heading(ui::tr_key("settings.background.title"),
                                           ui::tr_key("settings.background.hint"), palette, section);
  SectionCard card = section_card(palette, service.widget);
  auto* buttons = new QWidget;
  QHBoxLayout* button_row = row_layout(buttons, palette, 0.5);
  QLabel* working = text_at(ui::tr_key("settings.background.working"), 0.75, palette, buttons, palette.muted_foreground,
                            QFont::Normal, false);
  button_row->addWidget(working);
  // `install` selects both the button's style and what a click asks for. Install and start-again
  // both pass true, so starting again takes the same path as installing; only uninstall passes
  // false. The click handler copies the flag because it runs long after this helper has returned.
  auto add_button = [&](const char* id, std::string_view key, const char* icon_path, bool install) {
    QPushButton* button = ui::kit_button(QString::fromLatin1(id), ui::tr_key(key),
                                         install ? ui::ButtonStyle::Primary : ui::ButtonStyle::Outline, palette, buttons,
                                         QString::fromLatin1(icon_path));
    fade_when_disabled(button, palette);
    connect(button, &QPushButton::clicked, this, [this, install] { change_background_service(install); });
    button_row->addWidget(button);
    return button;
  };
  QPushButton* install = add_button("bg-install", "settings.background.install", "icons/download.svg", true);
  QPushButton* restart = add_button("bg-restart", "settings.background.start_again", "icons/refresh-cw.svg", true);
  QPushButton* uninstall = add_button("bg-uninstall", "settings.background.uninstall", "icons/trash.svg", false);
  // Title and line are empty here, and the icon and its colour are provisional; `update` replaces
  // them according to the service's state.
  const StatusRow status = status_row("icons/calendar-clock.svg", palette.muted_foreground, QString(), QString(),
                                      palette.muted_foreground, buttons, palette, card.widget);
  status.title->setObjectName(QStringLiteral("bg-status"));
  // The row's icon, the first label of its left side, follows the state.
  QLabel* icon = status.widget->findChildren<QLabel*>().front();
  card.layout->addWidget(status.widget);
  auto* warning = new QWidget(card.widget);
  QHBoxLayout* warning_row = row_layout(warning, palette, 0.5);
  warning_row->addWidget(icon_label("icons/triangle-alert.svg", 1, palette.warning, palette, warning));
  QLabel* warning_text = text_at(ui::tr_key("settings.background.cli_required"), 0.875, palette, warning);
  warning_text->setObjectName(QStringLiteral("bg-cli-required"));
  warning_row->addWidget(warning_text, 1);
  card.layout->addWidget(warning);
  service.layout->addWidget(card.widget);
  column->addWidget(service.widget);

  SectionHeading how = section_heading(ui::tr_key("settings.background.how.title"), std::nullopt, palette, section);
  for (std::string_view key : {"settings.background.how.login", "settings.background.how.same_data",
                               "settings.background.how.once", "settings.background.how.uninstall"}) {
    how.layout->addWidget(how_line(ui::tr_key(key), palette, how.widget));
  }
  QWidget* platform_line = how_line(QString(), palette, how.widget);
  // Finds the text label that `how_line` made, because this line's wording depends on the platform
  // in the status and is set in `update`.
  QLabel* platform_note = platform_line->findChildren<QLabel*>().back();
  how.layout->addWidget(platform_line);
  column->addWidget(how.widget);

  SectionHeading details = section_heading(ui::tr_key("settings.background.details.title"), std::nullopt, palette,
                                           section);
  // The three values of this block come from the service's status, so they stay empty until there
  // is one, and `update` hides the block until then.
  QLabel* program = mono_text(QString(), palette, details.widget);
  details.layout->addWidget(ui::setting_row(ui::tr_key("settings.background.details.program"), std::nullopt, program,
                                            palette, details.widget));
  QLabel* registered = mono_text(QString(), palette, details.widget);
  details.layout->addWidget(ui::setting_row(ui::tr_key("settings.background.details.registered"), std::nullopt,
                                            registered, palette, details.widget));
  auto* log = new QWidget(details.widget);
  QHBoxLayout* log_row = row_layout(log, palette, 0.75);
  QLabel* log_path = mono_text(QString(), palette, log);
  log_row->addWidget(log_path, 1);
  QPushButton* show_log = ui::kit_button(QStringLiteral("bg-log"), ui::tr_key("settings.background.details.show_log"),
                                         ui::ButtonStyle::Outline, palette, log, QStringLiteral("icons/folder-open.svg"));
  // The status is read at the moment of the click, so the button follows the latest log path. It
  // does nothing without a `reveal` callback or before a status has arrived.
  connect(show_log, &QPushButton::clicked, this, [this] {
    if (!platform_.reveal || !background_status_) return;
    const std::string log_file = background_status_->log;
    const QFileInfo info(QString::fromStdString(log_file));
    if (info.exists()) {
      platform_.reveal(log_file);
      return;
    }
    // With no log file yet, its folder is shown instead: `/home/a/logs/run.log` gives
    // `/home/a/logs`. A bare file name gives `.`, which says nothing about where the log is, so
    // nothing is revealed.
    const QString parent = info.path();
    if (!parent.isEmpty() && parent != QStringLiteral(".")) platform_.reveal(parent.toStdString());
  });
  log_row->addWidget(show_log);
  details.layout->addWidget(ui::setting_row(ui::tr_key("settings.background.details.log"), std::nullopt, log, palette,
                                            details.widget));
  column->addWidget(details.widget);

  KeptSection kept;
  kept.widget = section;
  // Reads the members at each call, so a changed status, busy flag or CLI setting shows at the
  // next update without rebuilding the section.
  kept.update = [=, this](const ui::UiPalette& now) {
    const bool cli_on = settings_.cli_enabled;
    // `display` selects the icon, title and hint, while `controls` decides on the buttons and the
    // warning. Only the second depends on `background_busy_`, so a running change affects the
    // buttons but not the state shown.
    const BackgroundDisplay display = background_display(background_status_, cli_on);
    const BackgroundControls controls = background_controls(background_status_, cli_on, background_busy_);
    // The calendar in the muted colour stands for every state other than running and the two
    // stopped ones, which replace both values below.
    std::string_view glyph = "icons/calendar-clock.svg";
    QColor colour = now.muted_foreground;
    if (display == BackgroundDisplay::running) {
      glyph = "icons/circle-check.svg";
      colour = now.success;
    } else if (display == BackgroundDisplay::stopped || display == BackgroundDisplay::stopped_cli_off) {
      glyph = "icons/triangle-alert.svg";
      colour = now.warning;
    }
    // The colour is painted into the pixmap, so the icon has to be drawn again on each update to
    // follow the state and the theme.
    icon->setPixmap(ui::icon_pixmap(glyph, ui::rem_px(now, 1.25), colour));
    status.title->setText(ui::tr_key(background_status_key(display)));
    const auto hint = background_hint_key(display);
    // A state without a hint hides the line; its old text stays in the hidden label until another
    // state brings a new one.
    status.line->setVisible(hint.has_value());
    if (hint) status.line->setText(ui::tr_key(*hint));
    working->setVisible(background_busy_);
    // Visibility and enabling are set separately, so a button can keep its place in the row while
    // it cannot be pressed.
    install->setVisible(controls.install);
    install->setEnabled(controls.install_enabled);
    restart->setVisible(controls.restart);
    restart->setEnabled(controls.restart_enabled);
    uninstall->setVisible(controls.uninstall);
    uninstall->setEnabled(controls.uninstall_enabled);
    warning->setVisible(controls.cli_required);
    // Before the first answer the note of the system the program runs on.
    const service::AutostartKind platform =
        background_status_ ? background_status_->platform : service::AutostartKind::SystemdUserUnit;
    platform_note->setText(ui::tr_key(background_platform_note_key(platform)));
    // Hides the whole block, heading included, while there is no status. The check below is still
    // needed, as reading through an empty optional is undefined.
    details.widget->setVisible(background_status_.has_value());
    if (background_status_) {
      program->setText(QString::fromStdString(background_status_->program));
      registered->setText(QString::fromStdString(background_status_->registered_in));
      log_path->setText(QString::fromStdString(background_status_->log));
    }
  };
  return kept;
}

}  // namespace quarnel::app::screens
