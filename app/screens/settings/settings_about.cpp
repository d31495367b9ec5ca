// The about and updates section: what the program is, the updater's state
// with its switch and check button, the factory reset and the notices file.
#include <QHBoxLayout>
#include <QPushButton>
#include <QUrl>
#include <filesystem>

#include "app/dialogs/licence_notices.h"
#include "app/window/app_logo.h"
#include "app/i18n/translate.h"
#include "app/screens/settings/about_texts.h"
#include "app/screens/screen_frame.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/screens/settings/settings_screen.h"
#include "app/screens/settings/updater_panel.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/list_rows.h"
#include "app/ui/shared_rows.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"
#include "app/updates/app_updater.h"
#include "core/config/crawl_config.h"

namespace quarnel::app::screens {

// Builds the widgets once and returns them with an `update` closure that refreshes them in place.
// Titles, field labels and the version are set here; whatever depends on the updater starts empty
// or off and is filled by `update`, so the section is complete only after that has run. `section`
// has no parent yet and goes to the caller through `KeptSection`.
SettingsScreen::KeptSection SettingsScreen::build_updates(const ui::UiPalette& palette) {
  auto* section = new QWidget;
  QVBoxLayout* column = column_layout(section, palette, 1.25);
  const std::string version(core::program_version());

  auto* about = new QWidget(section);
  QHBoxLayout* about_row = row_layout(about, palette, 1);
  about_row->addWidget(app_logo(56, palette.dark, about));
  auto* lines = new QWidget(about);
  QVBoxLayout* line_column = column_layout(lines, palette, 0.125);
  line_column->addWidget(text_at(QStringLiteral("Quarnel"), 1.25, palette, lines, QColor(), QFont::Bold));
  line_column->addWidget(text_at(ui::tr_key("settings.about.version", {arg("version", version)}), 0.875, palette, lines));
  line_column->addWidget(text_at(ui::tr_key("settings.about.tagline"), 0.875, palette, lines, palette.muted_foreground));
  QLabel* backend_line = text_at(ui::tr_key("settings.about.backend", {arg("name", backend_->backend_kind())}), 0.75,
                                 palette, lines, palette.muted_foreground);
  backend_line->setObjectName(QStringLiteral("about-backend"));
  line_column->addWidget(backend_line);
  about_row->addWidget(lines, 1);
  column->addWidget(about);

  // The updater's part: every line is kept and follows the updater's reading.
  SectionHeading updates = section_heading(ui::tr_key("settings.updates.title"), QString(), palette, section);
  // Takes the last label under the heading as the hint line. This has to happen before the card is
  // created under the same widget, since the search is recursive and would then return one of the
  // card's labels.
  QLabel* hint = updates.widget->findChildren<QLabel*>().back();
  SectionCard card = section_card(palette, updates.widget);
  auto* automatic = new ui::ToggleSwitch(QStringLiteral("auto-update"), false, palette);
  // The updater is fetched again at each change instead of being captured, so the closure never
  // works with an outdated one. `set_auto` returns a text only when it refuses, and that text
  // becomes the notice. `render()` follows in every case, so that the switch can return to the
  // updater's own value after a refusal.
  automatic->on_change = [this](bool on) {
    const std::shared_ptr<UpdaterPanelSource> updater = updater_panel_source();
    const bool available = updater && updater->read().status.state != UpdateState::Unavailable;
    if (updater && available) {
      if (const std::optional<std::string> refused = updater->set_auto(on)) push_notice(ui::ToastKind::Error, *refused);
    }
    render();
  };
  card.layout->addWidget(switch_row(ui::tr_key("settings.updates.auto.label"), ui::tr_key("settings.updates.auto.hint"),
                                    automatic, palette, card.widget));
  card.layout->addWidget(ui::setting_row(ui::tr_key("settings.updates.current"), std::nullopt,
                                         text_at(QString::fromStdString(version), 0.875, palette, card.widget), palette,
                                         card.widget));
  QLabel* last_check = text_at(QString(), 0.875, palette, card.widget);
  card.layout->addWidget(ui::setting_row(ui::tr_key("settings.updates.last_checked"), std::nullopt, last_check, palette,
                                         card.widget));
  QLabel* status_text = text_at(QString(), 0.875, palette, card.widget);
  status_text->setObjectName(QStringLiteral("update-status"));
  card.layout->addWidget(ui::setting_row(ui::tr_key("settings.updates.status"), std::nullopt, status_text, palette,
                                         card.widget));
  QLabel* offered = text_at(QString(), 0.875, palette, card.widget);
  // The row is kept as well as its label, because without an offered version the whole line, title
  // included, is hidden.
  QWidget* offered_row =
      ui::setting_row(ui::tr_key("settings.updates.available"), std::nullopt, offered, palette, card.widget);
  card.layout->addWidget(offered_row);
  auto* notes_box = new QWidget(card.widget);
  QVBoxLayout* notes_column = column_layout(notes_box, palette, 0.25);
  QPushButton* more = ui::kit_button(QStringLiteral("update-notes"), QString(), ui::ButtonStyle::Ghost, palette, notes_box);
  // The click only flips the flag; the lines and the button's caption are worked out from it in
  // `update`.
  connect(more, &QPushButton::clicked, this, [this] {
    notes_expanded_ = !notes_expanded_;
    render();
  });
  // The button is the first entry of this column. Note lines are later inserted in front of it, so
  // it stays last.
  notes_column->addWidget(more, 0, Qt::AlignLeft);
  QWidget* notes_row = ui::setting_row(ui::tr_key("settings.updates.notes"), std::nullopt, notes_box, palette,
                                       card.widget);
  card.layout->addWidget(notes_row);
  // Shared because the `update` closure captures by copy and is not mutable: a plain vector would
  // be const inside it, and copies of the closure would each have their own list. Through the
  // pointer, lines added in one update are found again in the next.
  auto note_lines = std::make_shared<std::vector<QWidget*>>();
  QLabel* feed = mono_text(QString(), palette, card.widget);
  card.layout->addWidget(ui::setting_row(ui::tr_key("settings.updates.feed.label"),
                                         ui::tr_key("settings.updates.feed.hint"), feed, palette, card.widget));
  auto* actions = new QWidget(card.widget);
  QHBoxLayout* action_row = row_layout(actions, palette, 0.75);
  QPushButton* check = ui::kit_button(QStringLiteral("check-updates"), ui::tr_key("settings.updates.check_now"),
                                      ui::ButtonStyle::Outline, palette, actions, QStringLiteral("icons/refresh-cw.svg"));
  fade_when_disabled(check, palette);
  // `dispatch_action` may be empty, in which case the click does nothing.
  connect(check, &QPushButton::clicked, this, [this] {
    if (dispatch_action) dispatch_action(Action::CheckForUpdates);
  });
  action_row->addWidget(check);
  QLabel* busy = text_at(ui::tr_key("settings.updates.busy"), 0.75, palette, actions, palette.muted_foreground);
  action_row->addWidget(busy);
  action_row->addStretch(1);
  card.layout->addWidget(actions);
  updates.layout->addWidget(card.widget);
  column->addWidget(updates.widget);

  SectionHeading reset = section_heading(ui::tr_key("settings.reset.title"), ui::tr_key("settings.reset.hint"), palette,
                                         section);
  QPushButton* reset_button = ui::kit_button(QStringLiteral("factory-reset"), ui::tr_key("settings.reset.button"),
                                             ui::ButtonStyle::Outline, palette, reset.widget,
                                             QStringLiteral("icons/trash.svg"));
  connect(reset_button, &QPushButton::clicked, this, [this] { open_reset_dialog(); });
  reset.layout->addWidget(reset_button, 0, Qt::AlignLeft);
  column->addWidget(reset.widget);

  SectionHeading licences = section_heading(ui::tr_key("settings.licenses.title"), ui::tr_key("settings.licenses.hint"),
                                            palette, section);
  QPushButton* open = ui::kit_button(QStringLiteral("licenses"), ui::tr_key("settings.licenses.open"),
                                     ui::ButtonStyle::Outline, palette, licences.widget,
                                     QStringLiteral("icons/file-text.svg"));
  connect(open, &QPushButton::clicked, this, [this] { open_notices_file(); });
  licences.layout->addWidget(open, 0, Qt::AlignLeft);
  column->addWidget(licences.widget);

  KeptSection kept;
  kept.widget = section;
  // Captures the widget pointers by value, so it may be called only while `section` exists. The
  // updater is read once per call, so that every line describes the same moment.
  kept.update = [=, this](const ui::UiPalette& now) {
    const std::shared_ptr<UpdaterPanelSource> updater = updater_panel_source();
    std::optional<UpdaterReading> reading;
    if (updater) reading = updater->read();
    // False both without an updater and with one that reports `Unavailable`. Every later
    // `reading->` stands behind this flag, which is what keeps an empty `reading` from being
    // dereferenced.
    const bool available = reading && reading->status.state != UpdateState::Unavailable;
    hint->setText(available ? ui::tr_key("settings.updates.hint")
                            : QString::fromStdString(updater_absence_text(updater_absence())));
    // Without an available updater the switch shows off and is disabled, whatever `automatic` says
    // in the reading.
    const bool on = available && reading->automatic;
    if (automatic->isChecked() != on) automatic->setChecked(on);
    automatic->setEnabled(available);
    last_check->setText(available ? QString::fromStdString(last_check_label(reading->status.last_check))
                                  : ui::tr_key("settings.updates.never"));
    // An `Unavailable` status is passed on as no status, so the label is the same as when there is
    // no updater at all.
    const std::optional<UpdateStatus> state = available ? std::optional(reading->status) : std::nullopt;
    status_text->setText(QString::fromStdString(update_state_label(state)));
    // When the row is hidden its label keeps the previous version text; it is overwritten before
    // the row is used again for another version.
    offered_row->setVisible(available && reading->status.version.has_value());
    if (available && reading->status.version) offered->setText(QString::fromStdString(*reading->status.version));
    // Missing notes and an unavailable updater both become an empty string, so no separate case is
    // needed for them below.
    const ReleaseNoteLines notes = release_note_lines(
        available ? reading->release_notes.value_or(std::string()) : std::string(), notes_expanded_);
    notes_row->setVisible(!notes.shown.empty());
    // Lines are added as the notes grow and hidden when they shrink; none is taken away.
    while (note_lines->size() < notes.shown.size()) {
      QWidget* line = ui::render_text_line(QString(), now, notes_box);
      // The index equals the number of lines already there, which places the new one after them
      // and before the button: with two lines present it goes in at 2 and the button moves to 3.
      notes_column->insertWidget(static_cast<int>(note_lines->size()), line);
      note_lines->push_back(line);
    }
    for (std::size_t i = 0; i < note_lines->size(); ++i) {
      QWidget* line = (*note_lines)[i];
      line->setVisible(i < notes.shown.size());
      if (i >= notes.shown.size()) continue;
      // The line may be a label itself or a widget that holds one, so both forms are handled; in
      // the second, the first label found gets the text.
      if (auto* label = qobject_cast<QLabel*>(line)) label->setText(QString::fromStdString(notes.shown[i]));
      else if (auto* inner = line->findChild<QLabel*>()) inner->setText(QString::fromStdString(notes.shown[i]));
    }
    more->setVisible(notes.toggle);
    more->setText(ui::tr_key(notes_expanded_ ? "settings.updates.notes.less" : "settings.updates.notes.more"));
    feed->setText(available ? QString::fromStdString(reading->feed_address)
                            : ui::tr_key("settings.updates.feed.not_configured"));
    // Uses `now`, not the `palette` captured at build time, so the colour fits the theme in force
    // at this update.
    set_text_colour(feed, available ? now.foreground : now.muted_foreground);
    check->setEnabled(available && reading->can_check_now);
    // Only checking and downloading count as busy; in every other state the text beside the button
    // is hidden.
    busy->setVisible(available && (reading->status.state == UpdateState::Checking ||
                                   reading->status.state == UpdateState::Downloading));
  };
  return kept;
}

// Writes the notices anew on each call and then opens the result. Without a `temp_folder` callback
// the file goes to the current directory. A failed write ends in an error notice and nothing is
// opened.
void SettingsScreen::open_notices_file() {
  const std::string folder = platform_.temp_folder ? platform_.temp_folder() : std::string(".");
  const auto written = write_licence_notices(folder);
  if (!written) {
    push_notice(ui::ToastKind::Error, ui::tr_str("settings.licenses.failed", {arg("err", written.error())}));
    return;
  }
  if (platform_.open_address) {
    platform_.open_address(QUrl::fromLocalFile(QString::fromStdString(written->string())).toString().toStdString());
  }
}

}  // namespace quarnel::app::screens
