/*
 * Runs the download form and its job list. The text inputs are created once and outlive every
 * rebuild of the form around them: between builds they are parked in a hidden holder, so typed
 * text survives theme and language changes. State is split between options_ (switches and the
 * file-name style), the inputs' raw text, the unit indexes and the "No limit" flag; form() gathers
 * them, read_form turns them into options, and render_form derives badges, warnings and summary
 * from that one reading. Nothing is drawn while the screen is hidden; render_pending_ makes up for
 * it on the next show. Job actions go to the backend, then refresh_jobs redraws the list if
 * needed.
 */
#include "app/screens/download/download_screen.h"

#include <QDesktopServices>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/screens/crawl/text_column_width.h"
#include "app/screens/download/download_glance.h"
#include "app/screens/download/job_texts.h"
#include "app/screens/screen_frame.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/window/theme.h"
#include "app/ui/background_task.h"
#include "app/ui/icons.h"
#include "app/screens/number_text.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/section_card.h"
#include "app/ui/shared_rows.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

// Supplies the desktop implementations of the three outside actions. They sit in a struct of
// callables, so the screen itself never names the file dialog or the desktop service.
DownloadPlatform system_download_platform() {
  DownloadPlatform platform;
  platform.pick_path = [](bool folder, const std::string& prompt, QWidget* over,
                          std::function<void(std::optional<std::string>)> answer) {
    // open() returns at once, so the answer arrives later from the event loop and the handler
    // holds its own copy of the callback. The dialog deletes itself on closing; if it is dismissed
    // without a choice, answer is not called.
    auto* dialog = new QFileDialog(over);
    dialog->setObjectName(QStringLiteral("download-path-prompt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(prompt));
    dialog->setFileMode(folder ? QFileDialog::Directory : QFileDialog::ExistingFile);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [answer](const QStringList& chosen) {
      if (!chosen.isEmpty()) answer(chosen.front().toStdString());
    });
    dialog->open();
  };
  platform.reveal = [](const std::string& folder) {
    // fromLocalFile turns the path into a file URL, so characters such as "#" or "%" in a folder
    // name are not read as URL syntax.
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
  };
  platform.open_address = [](const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  };
  return platform;
}

// Makes the lasting inputs first, then the frame, then loads the offline_copy preset on top of the
// defaults and the default folder. A widget is not visible in its own constructor, so the render
// at the end of load_options only marks the screen as pending.
DownloadScreen::DownloadScreen(BackendHandle backend, QWidget* parent)
    : QWidget(parent), backend_(std::move(backend)), platform_(system_download_platform()) {
  setObjectName(QStringLiteral("screen-download"));
  // The holder has no parent and is owned by the unique_ptr; it is the home of every input that is
  // not placed in a form row.
  input_holder_ = std::make_unique<QWidget>();
  input_holder_->hide();
  for (std::size_t i = 0; i < kDownloadInputCount; ++i) {
    const auto input = static_cast<DownloadInput>(i);
    const QString id = QString::fromUtf8(download_input_option(input).data()) + QStringLiteral("_input");
    QWidget* widget = nullptr;
    // This choice of widget class is what the later static_casts to QPlainTextEdit rely on.
    if (is_multi_line(input)) {
      auto* edit = new QPlainTextEdit(input_holder_.get());
      // Tab moves to the next field instead of inserting a tab character into the list of lines.
      edit->setTabChangesFocus(true);
      widget = edit;
    } else {
      auto* line = new QLineEdit(input_holder_.get());
      if (input == DownloadInput::http_password) line->setEchoMode(QLineEdit::Password);
      widget = line;
    }
    // Input events lead to refresh_derived, which ignores those raised while load_options writes
    // the texts.
    rerender_on_input_event(widget, [this] { refresh_derived(); });
    widget->setObjectName(id);
    inputs_[i] = widget;
  }
  refresh_placeholders();
  jobs_ = backend_->list_mirrors();
  mirror::MirrorOptions start = mirror::MirrorOptions::defaults();
  start.directory_prefix = default_download_folder();
  build_frame();
  load_options(preset_options(DownloadPreset::offline_copy, start));
  // With this as the context object, the connection ends when the screen is destroyed.
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { render(); });
}

// Brings the inputs back under the holder while the members still exist. They are then deleted
// with input_holder_, not later by the QWidget destructor together with the form.
DownloadScreen::~DownloadScreen() { stash_inputs(); }

// Does nothing when no notice callback has been set.
void DownloadScreen::push_notice(ui::ToastKind kind, const std::string& text) {
  if (notice_) notice_(kind, text);
}

// Catches up on a render that was asked for while the screen was hidden. Qt already reports the
// widget as visible when this event arrives, so render() does not put it off again.
void DownloadScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (render_pending_) render();
}

// On a language change the placeholders and typed numbers are converted in place, because the
// inputs are kept. The form around them is marked stale: several of its headings and hints get
// their text only in build_form, so a plain render would leave them in the old language.
void DownloadScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) {
    refresh_placeholders();
    retype_numbers();
    form_stale_ = true;
    render();
  }
}

// Rewrites typed numbers from the locale they were entered in to the current one. The list covers
// the inputs of kind whole, decimal, size and rate; a new numeric option has to be added here, or
// its text keeps the old notation.
void DownloadScreen::retype_numbers() {
  const std::string locale = current_locale();
  for (DownloadInput input :
       {DownloadInput::level, DownloadInput::max_file_size, DownloadInput::cut_dirs, DownloadInput::max_name_length,
        DownloadInput::wait, DownloadInput::waitretry, DownloadInput::limit_rate, DownloadInput::concurrency,
        DownloadInput::tries, DownloadInput::timeout, DownloadInput::max_redirects, DownloadInput::quota}) {
    const std::string typed = input_text(input);
    const std::string retyped = retype_number(typed, locale_shown_, locale);
    // Writes only real changes, since setting the text of a line edit also moves the cursor and
    // clears its undo history.
    if (retyped != typed) set_input_text(input, retyped);
  }
  // Updated only after the loop, as each conversion above needs the old locale.
  locale_shown_ = locale;
}

// Each input is one of the two classes, so exactly one of the casts succeeds for it.
void DownloadScreen::refresh_placeholders() {
  for (std::size_t i = 0; i < kDownloadInputCount; ++i) {
    const QString text = QString::fromStdString(download_placeholder(static_cast<DownloadInput>(i)));
    if (auto* line = qobject_cast<QLineEdit*>(inputs_[i])) line->setPlaceholderText(text);
    if (auto* edit = qobject_cast<QPlainTextEdit*>(inputs_[i])) edit->setPlaceholderText(text);
  }
}

// Returns the raw text as typed, without trimming or parsing.
std::string DownloadScreen::input_text(DownloadInput input) const {
  QWidget* w = input_widget(input);
  if (auto* line = qobject_cast<QLineEdit*>(w)) return line->text().toStdString();
  return static_cast<QPlainTextEdit*>(w)->toPlainText().toStdString();
}

void DownloadScreen::set_input_text(DownloadInput input, const std::string& text) {
  QWidget* w = input_widget(input);
  if (auto* line = qobject_cast<QLineEdit*>(w)) line->setText(QString::fromStdString(text));
  else static_cast<QPlainTextEdit*>(w)->setPlainText(QString::fromStdString(text));
}

// Takes a snapshot of the whole form state. The options in it can hold old values for fields
// edited as text, since typing does not write to options_; read_form has to combine them with the
// texts before the options are used.
DownloadForm DownloadScreen::form() const {
  DownloadForm f;
  f.options = options_;
  for (std::size_t i = 0; i < kDownloadInputCount; ++i) f.texts[i] = input_text(static_cast<DownloadInput>(i));
  f.limit_rate_unit = limit_rate_unit_;
  f.quota_unit = quota_unit_;
  f.max_file_size_unit = max_file_size_unit_;
  f.no_depth_limit = no_depth_limit_;
  return f;
}

// Replaces the complete form state with the given options. The free function splits them into
// texts, units and flags; it is called with its namespace because this method hides it.
void DownloadScreen::load_options(const mirror::MirrorOptions& options) {
  const DownloadForm loaded = screens::load_options(options);
  // While loading_ is set, input events are ignored. Otherwise a render could be queued from a
  // state in which some texts are new and the units and options_ are still old.
  loading_ = true;
  for (std::size_t i = 0; i < kDownloadInputCount; ++i) set_input_text(static_cast<DownloadInput>(i), loaded.texts[i]);
  loading_ = false;
  limit_rate_unit_ = loaded.limit_rate_unit;
  quota_unit_ = loaded.quota_unit;
  max_file_size_unit_ = loaded.max_file_size_unit;
  no_depth_limit_ = loaded.no_depth_limit;
  options_ = loaded.options;
  render();
}

// Reads the form first, so that values typed so far, such as addresses and the folder, are carried
// into the preset, which overwrites only its own twelve fields.
void DownloadScreen::apply_preset(DownloadPreset preset) {
  load_options(preset_options(preset, read_form(form()).options));
  // load_options has already rendered by now, so opening the group needs a second render. Preset
  // file_types opens group 1, where its accept list is found.
  group_open_[preset_group(preset)] = true;
  render();
}

void DownloadScreen::toggle_group(std::size_t group) {
  // at() throws for an invalid group instead of writing outside the array.
  group_open_.at(group) = !group_open_.at(group);
  render();
}

// Moves every placed input back to the holder. It has to run before a form is discarded, because
// Qt deletes children with their parent and the inputs and their text would go too.
void DownloadScreen::stash_inputs() {
  for (QWidget* input : inputs_) {
    if (input && input->parentWidget() != input_holder_.get()) input->setParent(input_holder_.get());
  }
}

// Builds the parts that last as long as the screen: header, scroll area, bottom bar and jobs
// column. Most get no colours or texts here; render_form finds them by object name and fills them
// in, so the names "dl-form-column", "dl-bottom" and "dl-start" must match there.
void DownloadScreen::build_frame() {
  const ui::UiPalette palette = ui_palette();
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  auto* form_column = new StyledPanel(this);
  form_column->setObjectName(QStringLiteral("dl-form-column"));
  form_column->setFixedWidth(620);
  auto* column = new QVBoxLayout(form_column);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  form_header_ = new HeaderBar(nullptr, palette, form_column);
  column->addWidget(form_header_);
  form_scroll_ = new QScrollArea(form_column);
  form_scroll_->setObjectName(QStringLiteral("dl-form"));
  // Lets the content follow the width of the scroll area; with the horizontal bar switched off, a
  // wider form would be cut off.
  form_scroll_->setWidgetResizable(true);
  form_scroll_->setFrameShape(QFrame::NoFrame);
  form_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  column->addWidget(form_scroll_, 1);
  auto* bottom = new StyledPanel(form_column);
  bottom->setObjectName(QStringLiteral("dl-bottom"));
  auto* bottom_column = new QVBoxLayout(bottom);
  // Only the slot is permanent; build_form puts a new glance panel into it each time.
  glance_slot_ = new_slot(bottom);
  bottom_column->addWidget(glance_slot_);
  auto* buttons = new QWidget(bottom);
  auto* button_row = new QHBoxLayout(buttons);
  button_row->setContentsMargins(0, 0, 0, 0);
  button_row->addStretch(1);
  auto* start_button = new QPushButton(buttons);
  start_button->setObjectName(QStringLiteral("dl-start"));
  connect(start_button, &QPushButton::clicked, this, [this] { start(); });
  button_row->addWidget(start_button);
  bottom_column->addWidget(buttons);
  column->addWidget(bottom);
  root->addWidget(form_column);

  auto* jobs_column = new QWidget(this);
  jobs_column->setMinimumWidth(0);
  auto* jobs_layout = new QVBoxLayout(jobs_column);
  jobs_layout->setContentsMargins(0, 0, 0, 0);
  jobs_layout->setSpacing(0);
  build_jobs_column(jobs_column);
  root->addWidget(jobs_column, 1);
}

void DownloadScreen::render() {
  // A screen that is not shown draws when it is shown next.
  if (!isVisible()) {
    render_pending_ = true;
    return;
  }
  render_pending_ = false;
  render_form();
  render_jobs();
}

// Discards the form content and the glance panel and builds new ones for the current palette and
// language. Cards start empty: render_form adds the rows of open groups afterwards. Many labels
// are created without text because the update functions set it on each render.
void DownloadScreen::build_form() {
  const ui::UiPalette palette = ui_palette();
  // Must come first: everything below the old content is about to be deleted.
  stash_inputs();
  if (QWidget* old = form_scroll_->takeWidget()) {
    old->hide();
    // Deferred deletion, because a rebuild can be started from a handler of a widget inside the
    // old form, which must still exist when that handler returns.
    old->deleteLater();
  }
  if (glance_panel_ != nullptr) {
    glance_slot_->layout()->removeWidget(glance_panel_);
    glance_panel_->hide();
    glance_panel_->deleteLater();
  }
  // Drops the pointers into the old form and resets the built flags, so open groups get rows
  // again. Which groups are open is kept apart in group_open_ and survives.
  groups_ = {};
  glance_warnings_.clear();

  form_content_ = new QWidget;
  fill_background(form_content_, palette.muted);
  QVBoxLayout* column = column_layout(form_content_, palette, 1.25);
  column->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, 1), ui::rem_px(palette, 1.25),
                             ui::rem_px(palette, 1));
  auto* start_block = new QWidget(form_content_);
  QVBoxLayout* start_column = column_layout(start_block, palette, 0.75);
  // The lookups are dereferenced unchecked, so both ids have to stay in the catalogue. These two
  // options have no group and would otherwise get no row.
  start_rows_[0] = option_row(*find_download_option("urls"), palette);
  start_rows_[1] = option_row(*find_download_option("directory_prefix"), palette);
  for (const OptionRowView& row : start_rows_) start_column->addWidget(row.row);
  column->addWidget(start_block);

  auto* presets = new QWidget(form_content_);
  QVBoxLayout* presets_column = column_layout(presets, palette, 0.5);
  auto* heading = new QWidget(presets);
  QHBoxLayout* heading_row = row_layout(heading, palette, 0.5);
  presets_title_ = text_at(QString(), 0.875, palette, heading, QColor(), QFont::DemiBold, false);
  heading_row->addWidget(presets_title_);
  custom_badge_ = ui::tinted_badge(QString(), palette.warning, palette, heading);
  heading_row->addWidget(custom_badge_);
  heading_row->addStretch(1);
  presets_column->addWidget(heading);
  presets_hint_ = text_at(QString(), 0.75, palette, presets, palette.muted_foreground);
  presets_column->addWidget(presets_hint_);
  for (std::size_t pair = 0; pair < 2; ++pair) {
    auto* row = new QWidget(presets);
    QHBoxLayout* cards = row_layout(row, palette, 0.5);
    for (std::size_t k = 0; k < 2; ++k) {
      // Two rows of two cards: pair 1 with k 0 gives 2, the file_types preset. The loops cover
      // exactly the four presets of kPresetCount.
      const auto preset = static_cast<DownloadPreset>(pair * 2 + k);
      auto* card = new ui::PresetCard(static_cast<std::size_t>(preset), ui::icon(preset_icon(preset), palette.primary),
                                      QString(), QString(), false, palette, row);
      // The zero timer applies the preset after the card's click handler has returned, as applying
      // it changes the form the card belongs to. If the screen is destroyed first, the timer never
      // fires.
      card->on_click = [this, preset] { QTimer::singleShot(0, this, [this, preset] { apply_preset(preset); }); };
      cards->addWidget(card, 1);
      preset_cards_[pair * 2 + k] = card;
    }
    presets_column->addWidget(row);
  }
  column->addWidget(presets);

  auto* options_block = new QWidget(form_content_);
  QVBoxLayout* options_column = column_layout(options_block, palette, 0.5);
  auto* options_heading = new QWidget(options_block);
  QVBoxLayout* heading_column = column_layout(options_heading, palette, 0.125);
  heading_column->addWidget(text_at(ui::tr_key("download.screen.sections_title"), 0.875, palette, options_heading,
                                    QColor(), QFont::DemiBold));
  heading_column->addWidget(text_at(ui::tr_key("download.screen.sections_hint"), 0.75, palette, options_heading,
                                    palette.muted_foreground));
  options_column->addWidget(options_heading);
  for (std::size_t group = 0; group < kDownloadGroupCount; ++group) {
    // The toggle is put off in the same way, so the card is not altered in the middle of its own
    // callback.
    auto* card = new ui::SectionCard(
        group, [this, group] { QTimer::singleShot(0, this, [this, group] { toggle_group(group); }); }, palette,
        options_block);
    groups_[group].card = card;
    options_column->addWidget(card);
  }
  column->addWidget(options_block);
  column->addStretch(1);
  form_scroll_->setWidget(form_content_);

  // The glance panel under the form: the paragraph, at most 90 px before it
  // scrolls, and one line per warning.
  auto* panel = new StyledPanel;
  panel->setObjectName(QStringLiteral("dl-glance-panel"));
  panel->setStyleSheet(QStringLiteral("#dl-glance-panel { background: %1; border: 1px solid %2; border-radius: %3px; }")
                           .arg(ui::css(palette.background), ui::css(ui::with_alpha_times(palette.border, 0.5)))
                           .arg(ui::rem_px(palette, 0.5)));
  QVBoxLayout* glance_column = column_layout(panel, palette, 0.25);
  const int pad = ui::rem_px(palette, 0.75);
  glance_column->setContentsMargins(pad, pad, pad, pad);
  glance_column->addWidget(text_at(ui::tr_key("download.screen.glance_title"), 0.75, palette, panel,
                                   palette.muted_foreground, QFont::DemiBold));
  glance_box_ = new QScrollArea(panel);
  glance_box_->setObjectName(QStringLiteral("dl-glance"));
  glance_box_->setFrameShape(QFrame::NoFrame);
  glance_box_->setWidgetResizable(true);
  glance_box_->setMaximumHeight(90);
  glance_box_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Makes the scroll area, its viewport and the label transparent so that the panel's background
  // shows through.
  glance_box_->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
  glance_text_ = text_at(QString(), 0.75, palette, glance_box_);
  glance_text_->setObjectName(QStringLiteral("dl-glance-text"));
  glance_text_->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  glance_box_->setWidget(glance_text_);
  glance_column->addWidget(glance_box_);
  // One row is made for each warning up front; update_glance only shows or hides them. A new
  // DownloadWarning needs an entry here to appear in the panel.
  for (DownloadWarning warning : {DownloadWarning::very_large, DownloadWarning::insecure_tls,
                                  DownloadWarning::robots_off, DownloadWarning::hammering}) {
    auto* row = new QWidget(panel);
    QHBoxLayout* line = row_layout(row, palette, 0.375);
    line->addWidget(icon_label("icons/triangle-alert.svg", 0.75, palette.warning, palette, row));
    line->addWidget(text_at(ui::tr_key("download.warn." + std::string(warning_id(warning)) + "_short"), 0.75, palette,
                            row, palette.warning),
                    1);
    row->setObjectName(QStringLiteral("dl-warning-") + QString::fromUtf8(warning_id(warning).data()));
    glance_column->addWidget(row);
    glance_warnings_.emplace_back(warning, row);
  }
  glance_panel_ = panel;
  glance_slot_->layout()->addWidget(panel);
  // The new form has the current language, so the request for a rebuild is settled.
  form_stale_ = false;
}

// Brings the whole form in line with the state, rebuilding it only when the palette changed or the
// language made it stale. Everything derived comes from a single read_form call, so the preset
// mark, change counts, warnings and summary always describe the same input.
void DownloadScreen::render_form() {
  if (!isVisible()) {
    render_pending_ = true;
    return;
  }
  const ui::UiPalette palette = ui_palette();
  const bool restyle = form_palette_.changed(palette);
  // Comes before any access to cards, badges or rows, since on the first render those pointers are
  // set by build_form.
  if (restyle || form_stale_) build_form();
  auto* form_column = findChild<QWidget*>(QStringLiteral("dl-form-column"));
  auto* start_button = findChild<QPushButton*>(QStringLiteral("dl-start"));
  start_button->setText(ui::tr_key("download.screen.start"));
  form_header_->set_texts(ui::tr_key("download.screen.title"), ui::tr_key("download.screen.subtitle"));
  if (restyle) {
    form_column->setStyleSheet(QStringLiteral("#dl-form-column { background: %1; border-right: 1px solid %2; } "
                                              "#dl-bottom { border-top: 1px solid %2; }")
                                   .arg(ui::css(palette.muted), ui::css(palette.border)));
    form_header_->restyle(palette);
    start_button->setIcon(ui::icon("icons/download.svg", Qt::white));
    start_button->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: 1px solid %1; "
                                               "border-radius: %2px; padding: 6px 14px; }")
                                    .arg(ui::css(palette.primary))
                                    .arg(palette.corner_radius));
    auto* bottom = findChild<QWidget*>(QStringLiteral("dl-bottom"));
    bottom->layout()->setContentsMargins(ui::rem_px(palette, 1.25), ui::rem_px(palette, 0.75),
                                         ui::rem_px(palette, 1.25), ui::rem_px(palette, 0.75));
    bottom->layout()->setSpacing(ui::rem_px(palette, 0.5));
  }

  const ReadDownloadForm read = read_form(form());
  const std::vector<DownloadWarning> warnings = warning_kinds(read.options);
  const std::vector<std::string> changed = changed_option_keys(read.options);
  for (const OptionRowView& row : start_rows_) update_option_row(row);
  update_presets(palette, matched_preset(read.options));
  for (std::size_t group = 0; group < kDownloadGroupCount; ++group) {
    GroupView& view = groups_[group];
    std::size_t active = 0;
    // Adds 1 for each changed key of this group. Changed keys "urls", "wait" and "tries" give 2
    // for group 3; "urls" has no group, and an empty optional equals no number.
    for (const std::string& key : changed) active += option_group_of(key) == group;
    view.card->set_texts(QString::fromStdString(download_group_title(group)),
                         QString::fromStdString(download_group_summary(group)),
                         active > 0 ? ui::tr_key("download.screen.changed", {arg("n", active)}) : QString());
    // Rows are made the first time a group is opened and kept after it closes, so a form with
    // closed groups stays cheap to build.
    if (group_open_[group] && !view.built) build_group_rows(group, palette);
    view.card->set_expanded(group_open_[group], palette);
    // A card that was never opened has no rows or callouts to update; its title and change count
    // are already set.
    if (!view.built) continue;
    for (const OptionRowView& row : view.options) update_option_row(row);
    // load_options can change the flag without the switch being touched, so the switch is
    // corrected here.
    if (view.no_depth_limit && view.no_depth_limit->isChecked() != no_depth_limit_) {
      view.no_depth_limit->setChecked(no_depth_limit_);
    }
    for (const auto& [kind, callout] : view.warnings) {
      callout->setVisible(std::find(warnings.begin(), warnings.end(), kind) != warnings.end());
    }
    if (view.chromium_ready != nullptr) {
      // The browser status is asked for only when the option is on. With use_renderer off both
      // callouts are hidden; with it on exactly one of them shows.
      const bool ready = options_.use_renderer && std::holds_alternative<browser_status::Ready>(backend_->chromium_status());
      view.chromium_ready->setVisible(options_.use_renderer && ready);
      view.chromium_missing->setVisible(options_.use_renderer && !ready);
    }
  }
  update_glance(palette, read, warnings);
  // Runs after the group loop, so inputs that have only now been moved into a row are already
  // under form_content_.
  theme_inputs(form_content_);
}

// What typing changes: the selected preset, the badges, the warnings and the summary.
void DownloadScreen::refresh_derived() {
  // Merges bursts: once a render is queued, further input events return here, so several changes
  // before the event loop runs cost one render.
  if (loading_ || derived_pending_) return;
  // With the screen hidden or no form built yet, the next show does the work.
  if (!isVisible() || form_content_ == nullptr) {
    render_pending_ = true;
    return;
  }
  derived_pending_ = true;
  QTimer::singleShot(0, this, [this] {
    // Cleared before rendering, so that an input event raised by the render can queue another one
    // instead of being lost.
    derived_pending_ = false;
    render_form();
  });
}

// Marks the card whose index equals matched. kNoPreset is 255 and equals no index, so then no card
// is selected and the "custom" badge and hint appear instead.
void DownloadScreen::update_presets(const ui::UiPalette& palette, std::uint8_t matched) {
  presets_title_->setText(ui::tr_key("download.screen.what_title"));
  custom_badge_->setVisible(matched == kNoPreset);
  ui::tint_badge(custom_badge_, ui::tr_key("download.screen.custom"), palette.warning, palette);
  presets_hint_->setText(ui::tr_key(matched == kNoPreset ? "download.screen.custom_hint" : "download.screen.what_hint"));
  for (std::size_t i = 0; i < preset_cards_.size(); ++i) {
    const std::string id(preset_id(static_cast<DownloadPreset>(i)));
    preset_cards_[i]->set_state(ui::tr_key("download.preset." + id + ".title"),
                                ui::tr_key("download.preset." + id + ".summary"), matched == i, palette);
  }
}

void DownloadScreen::update_glance(const ui::UiPalette&, const ReadDownloadForm& read,
                                   const std::vector<DownloadWarning>& warnings) {
  std::string paragraph;
  for (const std::string& sentence : glance_sentences(read)) {
    // Puts the space before every sentence but the first, so the paragraph has none at either end.
    if (!paragraph.empty()) paragraph += ' ';
    paragraph += sentence;
  }
  glance_text_->setText(QString::fromStdString(paragraph));
  // As tall as the paragraph, at most 90 px; beyond that the box scrolls.
  const int wanted = std::max(glance_text_->heightForWidth(548), glance_text_->sizeHint().height()) + 2;
  glance_box_->setFixedHeight(std::min(90, wanted));
  for (const auto& [kind, row] : glance_warnings_) {
    // A row is visible exactly when its kind is in the current warnings; the callouts inside the
    // groups follow the same rule.
    row->setVisible(std::find(warnings.begin(), warnings.end(), kind) != warnings.end());
  }
}

// Validates a fresh snapshot of the form and starts a job only if it passes; otherwise the error
// is shown as a notice and the backend is not called.
void DownloadScreen::start() {
  const core::Result<mirror::MirrorOptions, DownloadFormError> checked = validated_options(form());
  if (!checked) {
    push_notice(ui::ToastKind::Error, checked.error().message());
    render_jobs();
    return;
  }
  const mirror::MirrorOptions options = checked.value();
  // The options are captured by value because the task can run after this function has returned.
  // The work lambda uses only the backend; the screen is touched only in the second one, which
  // receives it as an argument.
  ui::spawn_backend_task<DownloadScreen, Failable<std::string>>(
      this, backend_, [options](Backend& backend) { return backend.start_mirror(options); },
      [](DownloadScreen& screen, Failable<std::string> started) {
        // On success refresh_jobs fetches the list with the new job; after a failure the old list
        // is kept and only drawn again.
        if (!started) screen.push_notice(ui::ToastKind::Error, started.error());
        else screen.refresh_jobs();
        screen.render_jobs();
      });
}

// Fetches the job list and redraws it unless nothing can have changed. While any job runs it
// redraws every time, without comparing.
void DownloadScreen::refresh_jobs() {
  std::vector<MirrorJobRow> fresh = backend_->list_mirrors();
  bool running = false;
  for (const MirrorJobRow& job : fresh) running = running || job_state(job) == JobState::running;
  // Jobs that do not run can still change: the figures of an interrupted
  // one arrive once its folder has been read.
  const bool same = !running && fresh == jobs_;
  if (same) return;
  jobs_ = std::move(fresh);
  render_jobs();
}

// Refreshes straight after the call, so the card does not wait for the next poll to show what the
// backend now reports.
void DownloadScreen::cancel_job(const std::string& id) {
  backend_->cancel_mirror(id);
  refresh_jobs();
}

// Works like start(), with the id copied into the task, since the reference may belong to a job
// row that refresh_jobs replaces.
void DownloadScreen::resume_job(const std::string& id) {
  ui::spawn_backend_task<DownloadScreen, Failable<std::string>>(
      this, backend_, [id](Backend& backend) { return backend.resume_mirror(id); },
      [](DownloadScreen& screen, Failable<std::string> resumed) {
        if (!resumed) screen.push_notice(ui::ToastKind::Error, resumed.error());
        else screen.refresh_jobs();
        screen.render_jobs();
      });
}

// The id may refer into jobs_, so it is passed on before refresh_jobs replaces that list.
void DownloadScreen::remove_job(const std::string& id) {
  backend_->remove_mirror(id);
  refresh_jobs();
}

void DownloadScreen::confirm_delete_all() {
  std::uint64_t ended = 0;
  // job_ended counts as 0 or 1, so the sum is the number of ended jobs. With none there is nothing
  // to confirm and no dialog opens.
  for (const MirrorJobRow& job : jobs_) ended += job_ended(job);
  if (ended == 0) return;
  // The dialog is given the window, not the screen, as its parent and can outlive the screen; the
  // guarded pointer then turns the confirmation into a no-op.
  QPointer<DownloadScreen> self(this);
  const TextArg count[] = {arg("n", ui::format_count(ended))};
  auto* dialog = new ConfirmationDialog(
      ui::tr_key("download.jobs.delete_all.title"),
      ui::qtext(translate_plural("download.jobs.delete_all.description", ended, count).view()),
      ui::tr_key("download.jobs.delete_all.ok"),
      [self] {
        if (!self) return;
        self->backend_->clear_finished_mirrors();
        self->refresh_jobs();
      },
      ui_palette(), window());
  dialog->setObjectName(QStringLiteral("delete-jobs-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

// Asks for a path and writes it into the target input. The answer may come much later, so both the
// screen and the input are held through guarded pointers; if either is gone, or no path was given,
// the text stays as it was.
void DownloadScreen::browse_for_path(DownloadInput target, bool folder) {
  if (!platform_.pick_path) return;
  QPointer<QWidget> input(input_widget(target));
  QPointer<DownloadScreen> self(this);
  platform_.pick_path(folder, translate("download.screen.choose").str(), window(),
                      [self, input, target](std::optional<std::string> path) {
                        if (!self || !input || !path) return;
                        self->set_input_text(target, *path);
                      });
}

// Drives the screen from a text command of the form "name:argument". An unknown name changes
// nothing but still ends in a render.
void DownloadScreen::run_shot_command(std::string_view command) {
  std::string_view name = command;
  std::string_view argument;
  // Splits at the first colon only, so an address given to "url" keeps its own colons.
  // "text:wait=1,5" gives the name "text" and the argument "wait=1,5".
  if (const std::size_t colon = command.find(':'); colon != std::string_view::npos) {
    name = command.substr(0, colon);
    argument = command.substr(colon + 1);
  }
  if (name == "url") {
    set_input_text(DownloadInput::urls, std::string(argument));
  } else if (name == "text") {
    // "wait=1,5": the text typed into an option's input.
    const std::size_t equals = argument.find('=');
    // Without "=" the substr takes the whole argument, so a bare option id could be found; the
    // second condition rejects it before equals + 1 is used.
    if (const auto input = download_input_of(argument.substr(0, equals)); input && equals != std::string_view::npos) {
      set_input_text(*input, std::string(argument.substr(equals + 1)));
    }
  } else if (name == "open" || name == "close") {
    // Opens or closes all groups at once; the render at the end builds the rows of those opened
    // for the first time.
    group_open_.fill(name == "open");
  } else if (name == "tweak") {
    // Sets the flags directly, without going through the switches; the render at the end brings
    // those up to date.
    options_.recursive = true;
    options_.span_hosts = true;
    options_.no_check_certificate = true;
    no_depth_limit_ = true;
  } else if (name == "scroll") {
    const auto y = core::text::read_decimal(argument);
    // Renders first, so that the scroll bar belongs to the current content, and returns afterwards
    // because nothing is left to draw.
    render();
    // The bound keeps the conversion to int in range; text that is not a number scrolls to the
    // top.
    form_scroll_->verticalScrollBar()->setValue(y && std::abs(*y) < 1e9 ? static_cast<int>(*y) : 0);
    return;
  } else if (name == "preset") {
    // Only 0 to 3 are accepted, as the value is cast to the enum and then indexes the preset
    // table.
    if (const auto n = read_whole_number(argument); n && *n < kPresetCount) {
      apply_preset(static_cast<DownloadPreset>(*n));
    }
  } else if (name == "cancel") {
    // The newest job, as its card's Cancel does.
    refresh_jobs();
    // The list is fetched just before, so the front entry is current; an empty list is left alone.
    if (!jobs_.empty()) cancel_job(jobs_.front().id);
  }
  render();
}

}  // namespace quarnel::app::screens
