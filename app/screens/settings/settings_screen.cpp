/*
 * Builds the screen's fixed frame and keeps it in step with the settings record, backend status,
 * language and theme. Entry points change the screen's fields first and then call render(), which
 * builds the current section if it has none and runs its update function. Changes by the user go
 * through change_settings(); changes made elsewhere arrive through reload() or poll_status() and
 * end in follow_stored_settings(). Background tasks return their results to the screen's fields,
 * each guarded by a flag that keeps a second one from starting. The line edits and the defaults
 * form outlive the sections that show them, so stash_inputs() must run before section widgets are
 * deleted.
 */
#include "app/screens/settings/settings_screen.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOption>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "app/i18n/apply_locale.h"
#include "app/i18n/translate.h"
#include "app/screens/config/config_dialog.h"
#include "app/screens/screen_frame.h"
#include "app/screens/settings/section_nav_items.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/window/theme.h"
#include "app/ui/background_task.h"
#include "app/ui/icons.h"
#include "app/ui/popup_guard.h"
#include "app/ui/toast_clearance.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// On Windows "C:/a/b" becomes "C:\a\b"; where the separator is already "/", the text stays as it
// is.
QString path_text(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace

SettingsPlatform system_settings_platform() {
  SettingsPlatform platform;
  // `answer` runs only once a path has been chosen: closing the dialog by cancelling emits no
  // filesSelected, so a caller must not wait for a reply.
  platform.pick_path = [](const PathRequest& request, QWidget* over,
                          std::function<void(std::optional<std::string>)> answer) {
    auto* dialog = new QFileDialog(over);
    dialog->setObjectName(QStringLiteral("settings-path-prompt"));
    // open() returns while the dialog is still up, so no scope here can delete it; closing it, by
    // either button, does.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QString::fromStdString(request.prompt));
    dialog->setLabelText(QFileDialog::Accept, QString::fromStdString(request.prompt));
    dialog->setFileMode(request.folders ? QFileDialog::Directory : QFileDialog::ExistingFile);
    // Qt honours this option only in Directory mode, hence the condition.
    if (request.folders) dialog->setOption(QFileDialog::ShowDirsOnly, true);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog, [answer](const QStringList& chosen) {
      if (!chosen.isEmpty()) answer(path_text(chosen.front()).toStdString());
    });
    // Unlike exec(), this returns at once, and the answer comes from the event loop later. Widgets
    // that the callback uses may be gone by then, so it has to guard them itself.
    dialog->open();
  };
  platform.pick_save_path = [](const std::string& suggested, QWidget* over,
                               std::function<void(std::optional<std::string>)> answer) {
    auto* dialog = new QFileDialog(over);
    dialog->setObjectName(QStringLiteral("settings-save-prompt"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDirectory(QDir::currentPath());
    dialog->selectFile(QString::fromStdString(suggested));
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [answer](const QString& file) { answer(path_text(file).toStdString()); });
    dialog->open();
  };
  platform.reveal = [](const std::string& path) {
    // The file manager opens the folder that holds the entry.
    const QFileInfo info(QString::fromStdString(path));
    // A folder opens itself and a file opens its parent: "/a/b.txt" gives "/a". A path that does
    // not exist is not a folder either, so its parent is opened.
    const QString folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
    if (!folder.isEmpty()) QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
  };
  platform.open_address = [](const std::string& address) {
    QDesktopServices::openUrl(QUrl(QString::fromStdString(address)));
  };
  platform.system_languages = [] {
    std::vector<std::string> tags;
    // Qt lists the user's preferred language first, and the order is kept.
    for (const QString& tag : QLocale::system().uiLanguages()) tags.push_back(tag.toStdString());
    return tags;
  };
  platform.temp_folder = [] { return QDir::tempPath().toStdString(); };
  return platform;
}

// Reads settings and status directly on the calling thread. The inputs must exist before
// refresh_placeholders() and before any section is built, so they come first and the frame later.
SettingsScreen::SettingsScreen(BackendHandle backend, QWidget* parent)
    : QWidget(parent), backend_(std::move(backend)), platform_(system_settings_platform()) {
  setObjectName(QStringLiteral("screen-settings"));
  settings_ = backend_->settings();
  // Has no parent, so the unique_ptr is its only owner. Inputs start as its children and are moved
  // into a section when one shows them.
  input_holder_ = std::make_unique<QWidget>();
  input_holder_->hide();
  auto make_input = [this](const char* id, const QString& text) {
    auto* input = new QLineEdit(text, input_holder_.get());
    input->setObjectName(QString::fromLatin1(id));
    return input;
  };
  theme_file_input_ = make_input("theme-file-input", QString::fromStdString(settings_.custom_theme_path.value_or("")));
  data_dir_input_ = make_input("data-dir-input", QString::fromStdString(settings_.data_dir));
  port_input_ = make_input("port-input", QString::number(settings_.mcp_port));
  // Set once here because it is not translated; refresh_placeholders() covers the other four
  // inputs.
  port_input_->setPlaceholderText(QStringLiteral("8765"));
  token_input_ = make_input("token-input", QString::fromStdString(settings_.mcp_token));
  token_input_->setEchoMode(QLineEdit::Password);
  import_dir_input_ = make_input("import-dir-input", QString::fromStdString(settings_.mcp_import_dir.value_or("")));
  refresh_placeholders();
  chromium_status_ = backend_->chromium_status();
  mcp_status_ = backend_->mcp_server_status();
  chromium_path_ = backend_->chromium_path();
  // Taken right after the placeholders were set, so render() refreshes them only once the language
  // has moved on from this revision.
  locale_revision_ = locale_generation().value_or(0);
  build_frame();
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { render(); });
  // A widget under construction is not visible yet, so this only sets render_pending_; showEvent()
  // does the first drawing.
  render();
}

SettingsScreen::~SettingsScreen() {
  // The inputs and the form's controls go with their owners, not with a page.
  stash_inputs();
  // Comes after stash_inputs(), which still calls into the form, and before the QWidget destructor
  // deletes the child widgets.
  config_dialog_.reset();
}

// Without a sink the notice is dropped silently, so the sink has to be set before anything that
// can report.
void SettingsScreen::push_notice(ui::ToastKind kind, const std::string& text) {
  if (notice_) notice_(kind, text);
}

void SettingsScreen::refresh_placeholders() {
  theme_file_input_->setPlaceholderText(ui::tr_key("settings.theme.file_placeholder"));
  data_dir_input_->setPlaceholderText(ui::tr_key("settings.data.dir_placeholder"));
  token_input_->setPlaceholderText(ui::tr_key("settings.mcp.token_placeholder"));
  import_dir_input_->setPlaceholderText(ui::tr_key("settings.mcp.import_dir.placeholder"));
}

// Takes the inputs out of whatever section holds them, so that deleting the section does not
// delete them or the text typed in them. Calling it twice is harmless, as inputs already in the
// holder are skipped.
void SettingsScreen::stash_inputs() {
  for (QLineEdit* input : {theme_file_input_, data_dir_input_, port_input_, token_input_, import_dir_input_}) {
    if (input && input->parentWidget() != input_holder_.get()) input->setParent(input_holder_.get());
  }
  if (config_dialog_) config_dialog_->stash_inputs();
}

// Runs once, from the constructor. It creates only the empty containers; titles, section items,
// section bodies and footers are filled in by render().
void SettingsScreen::build_frame() {
  auto* root = new QHBoxLayout(this);
  root->setContentsMargins(0, 0, 0, 0);
  root->setSpacing(0);
  section_list_ = new StyledPanel(this);
  section_list_->setObjectName(QStringLiteral("settings-sections"));
  auto* list = new QVBoxLayout(section_list_);
  const ui::UiPalette look = ui_palette();
  const int list_pad = ui::rem_px(look, 0.75);
  list->setContentsMargins(list_pad, list_pad, list_pad, list_pad);
  list->setSpacing(ui::rem_px(look, 0.125));
  // This stretch stays last: items are inserted from index 0 on and push it down, which packs them
  // at the top.
  list->addStretch(1);
  root->addWidget(section_list_);

  auto* right = new QWidget(this);
  auto* column = new QVBoxLayout(right);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* header = new StyledPanel(right);
  header->setObjectName(QStringLiteral("settings-header"));
  // A minimum and not a fixed height, since the subtitle wraps and may need more lines in a narrow
  // window.
  header->setMinimumHeight(64);
  auto* header_row = new QHBoxLayout(header);
  header_row->setContentsMargins(20, 12, 20, 12);
  auto* titles = new QVBoxLayout();
  titles->setSpacing(2);
  header_title_ = new QLabel(header);
  header_title_->setObjectName(QStringLiteral("settings-title"));
  header_subtitle_ = new QLabel(header);
  header_subtitle_->setObjectName(QStringLiteral("settings-subtitle"));
  header_subtitle_->setWordWrap(true);
  titles->addWidget(header_title_);
  titles->addWidget(header_subtitle_);
  header_row->addLayout(titles, 1);
  column->addWidget(header);

  body_ = new QScrollArea(right);
  body_->setObjectName(QStringLiteral("settings-body"));
  body_->setWidgetResizable(true);
  body_->setFrameShape(QFrame::NoFrame);
  body_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Created without a parent because setWidget() takes ownership. Its layout is installed before
  // that call, as QScrollArea requires for the content to show.
  content_ = new QWidget;
  content_->setObjectName(QStringLiteral("settings-content"));
  auto* padding = new QVBoxLayout(content_);
  const ui::UiPalette palette = ui_palette();
  const int pad = ui::rem_px(palette, 1.25);
  padding->setContentsMargins(pad, pad, pad, pad);
  padding->addStretch(1);
  body_->setWidget(content_);
  column->addWidget(body_, 1);
  footer_slot_ = new QWidget(right);
  footer_slot_->setObjectName(QStringLiteral("settings-footer"));
  // Its buttons sit at the bottom right, where the window's toasts appear.
  ui::keep_toasts_above(footer_slot_);
  new QVBoxLayout(footer_slot_);
  footer_slot_->layout()->setContentsMargins(0, 0, 0, 0);
  // Stays hidden until render() meets a section that has a footer; otherwise its top border would
  // show as a stray line.
  footer_slot_->hide();
  column->addWidget(footer_slot_);
  root->addWidget(right, 1);
}

// Stashing must come first, since the inputs may be children of the widgets deleted here.
// deleteLater() is used because the call can come from a handler of one of these very controls,
// which must survive until that handler returns.
void SettingsScreen::drop_sections() {
  stash_inputs();
  for (KeptSection& kept : sections_) {
    for (QWidget* w : {kept.widget, kept.footer}) {
      if (w == nullptr) continue;
      w->hide();
      // Leaves the layout and the screen's child tree at once, so a findChild() made before the
      // deletion cannot return an old control.
      w->setParent(nullptr);
      w->deleteLater();
    }
    // The null widget makes render() build the section again, and the old update function goes
    // with the widgets it served.
    kept = {};
  }
  for (QWidget* item : section_items_) {
    // Hidden items take no room in a layout, so the old ones can wait there for deletion while new
    // ones are inserted.
    item->hide();
    item->deleteLater();
  }
  section_items_.clear();
}

// Items are built only when the list is empty, on the first drawing or after drop_sections().
// Other renders just move the current mark, so the width and labels follow the language without
// being measured each time.
void SettingsScreen::update_section_list(const ui::UiPalette& palette) {
  if (section_items_.empty()) {
    std::vector<std::string> labels;
    for (const SettingsSectionRow& row : settings_section_table()) labels.push_back(settings_section_label(row.section));
    section_list_->setFixedWidth(section_list_width(labels));
    auto* column = static_cast<QVBoxLayout*>(section_list_->layout());
    section_items_ = settings::build_section_nav_items(
        current_section_, [this](SettingsSection section) { select_section(section); }, palette, section_list_);
    for (std::size_t i = 0; i < section_items_.size(); ++i) column->insertWidget(static_cast<int>(i), section_items_[i]);
  }
  settings::set_current_nav_item(section_items_, current_section_, palette);
}

// Each builder must return a widget, because render() puts it into the layout unchecked. A new
// section needs a case here and a place in `sections_`, which is indexed by the enum value.
SettingsScreen::KeptSection SettingsScreen::build_section(SettingsSection section, const ui::UiPalette& palette) {
  switch (section) {
    case SettingsSection::Appearance: return build_appearance(palette);
    case SettingsSection::Rendering: return build_rendering_section(palette);
    case SettingsSection::Mcp: return build_mcp(palette);
    case SettingsSection::Cli: return build_cli_section(palette);
    case SettingsSection::Background: return build_background(palette);
    case SettingsSection::Data: return build_data_section(palette);
    case SettingsSection::Defaults: return build_defaults_section(palette);
    case SettingsSection::About: return build_updates(palette);
  }
  // Reached only by a value that has no case above.
  return {};
}

// Brings the whole frame up to the screen's fields and may be called after any change. Widgets are
// reused where possible, so repeated calls keep focus, scroll position and open menus.
void SettingsScreen::render() {
  // A screen that is not shown draws when it is shown next.
  if (!isVisible()) {
    render_pending_ = true;
    return;
  }
  render_pending_ = false;
  // Setting a control can lead back here through its signals. Such a nested call is dropped and
  // not queued, so code run during a render must not rely on a second pass.
  if (rendering_) return;
  rendering_ = true;
  const ui::UiPalette palette = ui_palette();
  const std::uint64_t revision = locale_generation().value_or(0);
  // Kept apart from `sections_locale_`: placeholders can change at once, while rebuilding the
  // sections may have to wait for a popup to close.
  if (revision != locale_revision_) {
    locale_revision_ = revision;
    refresh_placeholders();
  }
  // Another language or theme builds the sections again, once no menu or
  // dialog of theirs is open; the focus goes back to the control of that name.
  const QString theme = QStringList{ui::css(palette.background), ui::css(palette.foreground), ui::css(palette.primary),
                                    ui::css(palette.border), QString::number(palette.rem)}
                            .join(QLatin1Char(' '));
  // While a popup is open the two marks keep their old values, so the next render() after it
  // closes tries again. On the first drawing `sections_theme_` is empty and never matches, which
  // records the marks with nothing to drop.
  if ((revision != sections_locale_ || theme != sections_theme_) && !ui::holds_open_popup(this)) {
    QWidget* focused = QApplication::focusWidget();
    // Only focus inside this screen is remembered; a control without an object name cannot be
    // found again and loses it.
    const QString refocus = focused && isAncestorOf(focused) ? focused->objectName() : QString();
    drop_sections();
    sections_locale_ = revision;
    sections_theme_ = theme;
    if (!refocus.isEmpty()) {
      QPointer<SettingsScreen> self(this);
      // The new controls are created further down in this call, so the focus has to wait for the
      // event loop. If the name is not found or its control is hidden, the focus is left alone.
      QTimer::singleShot(0, this, [self, refocus] {
        if (!self) return;
        if (auto* again = self->findChild<QWidget*>(refocus); again && again->isVisible()) again->setFocus();
      });
    }
  }
  const QString style = QStringLiteral("#settings-sections { border-right: 1px solid %1; background: %2; } "
                                       "#settings-header { border-bottom: 1px solid %1; } "
                                       "#settings-footer { border-top: 1px solid %1; }")
                            .arg(ui::css(palette.border), ui::css(palette.background));
  // Setting a style sheet restyles every child widget, even when the text is the same, so it is
  // done only on a change.
  if (styleSheet() != style) setStyleSheet(style);
  update_section_list(palette);

  header_title_->setText(QString::fromStdString(settings_section_label(current_section_)));
  QFont title_font = header_title_->font();
  title_font.setPixelSize(ui::rem_px(palette, 1.125));
  title_font.setWeight(QFont::DemiBold);
  header_title_->setFont(title_font);
  header_subtitle_->setText(ui::tr_key(current_section_ == SettingsSection::Defaults ? "settings.defaults.subtitle"
                                                                                      : "settings.subtitle"));
  QFont subtitle_font = header_subtitle_->font();
  subtitle_font.setPixelSize(ui::rem_px(palette, 0.875));
  header_subtitle_->setFont(subtitle_font);
  set_text_colour(header_subtitle_, palette.muted_foreground);

  // A reference into the array, so the assignment below fills the kept entry itself.
  KeptSection& kept = sections_[static_cast<std::size_t>(current_section_)];
  if (kept.widget == nullptr) {
    kept = build_section(current_section_, palette);
    auto* padding = static_cast<QVBoxLayout*>(content_->layout());
    // Inserts before the closing stretch: with only the stretch the count is 1 and the index 0;
    // with one section already kept the count is 2 and the index 1.
    padding->insertWidget(padding->count() - 1, kept.widget);
    if (kept.footer) footer_slot_->layout()->addWidget(kept.footer);
  }
  // Sections already built stay in the layout and are only hidden, which keeps their state for
  // when the user returns.
  for (const KeptSection& other : sections_) {
    if (other.widget) other.widget->setVisible(&other == &kept);
    if (other.footer) other.footer->setVisible(&other == &kept);
  }
  // Also runs right after a build, so a new section gets the current fields in the same pass.
  if (kept.update) kept.update(palette);
  // Only a switch of section scrolls to the top; a render caused by a status change leaves the
  // user's position.
  if (rendered_section_ != current_section_) body_->verticalScrollBar()->setValue(0);
  footer_slot_->setVisible(kept.footer != nullptr);
  fill_background(content_, palette.background);
  fill_background(footer_slot_, palette.background);
  rendered_section_ = current_section_;
  theme_inputs(content_);
  rendering_ = false;
}

void SettingsScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt marks the widget visible before it delivers this event, so render() draws now and does not
  // defer again.
  if (render_pending_) render();
}

void SettingsScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The event alone rebuilds nothing; render() compares the locale generation and acts when it has
  // moved.
  if (event->type() == QEvent::LanguageChange) render();
}

void SettingsScreen::reload() {
  // The kept forms follow the stored settings as a background read would:
  // a form built earlier must not save what it showed then over them.
  ++stored_reads_;
  // Renders by itself only if the record differs, so the render() below is still needed for the
  // path and the snippets.
  follow_stored_settings(backend_->settings());
  chromium_path_ = backend_->chromium_path();
  mcp_client_snippets_ = backend_->mcp_client_snippets();
  render();
}

void SettingsScreen::select_section(SettingsSection section) {
  current_section_ = section;
  // Started before render(), so that `background_checking_` is already set when the section is
  // drawn.
  if (section == SettingsSection::Background) refresh_background_status();
  render();
}

void SettingsScreen::select_section_by_name(std::string_view text) {
  // An unknown name leaves the current section as it is.
  if (const auto section = section_by_name(text)) select_section(*section);
}

// `change` must only edit the record it is given. Success does not render, so a caller whose
// change shows elsewhere on the screen has to; failure does, which puts the touched control back
// to the stored value.
bool SettingsScreen::change_settings(const std::function<void(DesktopSettings&)>& change) {
  DesktopSettings changed = settings_;
  change(changed);
  // The copy as the screen read it is what the change began from: only the
  // members the change set are stored.
  const Failable<void> saved = backend_->save_settings(changed, settings_);
  // Counted whether or not the save worked. A background read begun at count 4 finds 5 when it
  // answers and is dropped, so it cannot bring back values from before the save.
  ++stored_reads_;
  if (saved) {
    settings_ = std::move(changed);
    return true;
  }
  push_notice(ui::ToastKind::Error, saved.error());
  render();
  return false;
}

// Only fills the field; nothing is saved here. The answer may come after the screen or the input
// has been destroyed, hence the two guarded pointers.
void SettingsScreen::prompt_for_path(QLineEdit* target, const PathRequest& request) {
  if (!platform_.pick_path) return;
  QPointer<QLineEdit> input(target);
  QPointer<SettingsScreen> self(this);
  platform_.pick_path(request, window(), [input, self](std::optional<std::string> path) {
    if (!self || !input || !path) return;
    input->setText(QString::fromStdString(*path));
  });
}

void SettingsScreen::set_selected_mcp_client(std::size_t index) {
  // Indexes past the end fall back to the last one allowed: 12 becomes 8, while 3 stays 3.
  selected_mcp_client_ = std::min<std::size_t>(index, 8);
  render();
}

void SettingsScreen::poll_status() {
  BrowserStatus browser = backend_->chromium_status();
  McpServerStatus mcp = backend_->mcp_server_status();
  // Polling repeats, so an unchanged status must not cost a render.
  if (!(browser == chromium_status_ && mcp == mcp_status_)) {
    chromium_status_ = std::move(browser);
    mcp_status_ = std::move(mcp);
    render();
  }
  // Covers a service that is installed but has not come up yet: it is asked again on each poll
  // while this section is current, until it runs.
  if (current_section_ == SettingsSection::Background && background_status_ && background_status_->installed &&
      !background_status_->running) {
    refresh_background_status();
  }
  read_stored_settings();
}

void SettingsScreen::read_stored_settings() {
  // One read at a time: polls that come faster than the backend answers do not pile up.
  if (reading_stored_) return;
  reading_stored_ = true;
  const std::uint64_t reads = stored_reads_;
  ui::spawn_backend_task<SettingsScreen, DesktopSettings>(
      this, backend_, [](Backend& backend) { return backend.settings(); },
      [reads](SettingsScreen& screen, DesktopSettings now) {
        // Cleared even when the answer is dropped, otherwise no later poll could read again.
        screen.reading_stored_ = false;
        if (screen.stored_reads_ == reads) screen.follow_stored_settings(std::move(now));
      });
}

void SettingsScreen::follow_stored_settings(DesktopSettings now) {
  // Nothing is rendered for an equal record, which is the usual result of a poll.
  if (now == settings_) return;
  // The new record is in place before anything below runs, so a render() set off along the way
  // already sees it; `before` serves only for comparing.
  const DesktopSettings before = std::exchange(settings_, std::move(now));
  const auto follow = [](QLineEdit* input, const QString& was, const QString& stored) {
    // An input follows only if it still shows the old stored value. With the stored port going
    // from 8000 to 9000, a field reading "8000" becomes "9000", while one where the user typed
    // "8500" keeps it.
    if (input != nullptr && was != stored && input->text() == was) input->setText(stored);
  };
  follow(theme_file_input_, QString::fromStdString(before.custom_theme_path.value_or("")),
         QString::fromStdString(settings_.custom_theme_path.value_or("")));
  follow(data_dir_input_, QString::fromStdString(before.data_dir), QString::fromStdString(settings_.data_dir));
  follow(port_input_, QString::number(before.mcp_port), QString::number(settings_.mcp_port));
  follow(import_dir_input_, QString::fromStdString(before.mcp_import_dir.value_or("")),
         QString::fromStdString(settings_.mcp_import_dir.value_or("")));
  if (config_dialog_ && !(before.default_config == settings_.default_config)) {
    config_dialog_->follow_stored(before.default_config, settings_.default_config);
  }
  // Another window's theme is this window's too: the choice ticked here is
  // the one drawn.
  if (before.theme != settings_.theme || before.custom_theme_path != settings_.custom_theme_path) {
    apply_theme(settings_.theme, settings_.custom_theme_path);
  }
  render();
}

// A second request while one is running is ignored, so install and uninstall cannot overlap.
void SettingsScreen::change_background_service(bool install) {
  if (background_busy_) return;
  background_busy_ = true;
  ui::spawn_backend_task<SettingsScreen, Failable<BackgroundServiceStatus>>(
      this, backend_,
      [install](Backend& backend) {
        return install ? backend.install_background_service() : backend.uninstall_background_service();
      },
      [install](SettingsScreen& screen, Failable<BackgroundServiceStatus> result) {
        screen.apply_background_service_result(result, install);
      });
  // Shows the busy state; the result handler clears it and renders again.
  render();
}

void SettingsScreen::apply_background_service_result(const Failable<BackgroundServiceStatus>& result, bool install) {
  // Cleared for both outcomes, or a failure would block every later request.
  background_busy_ = false;
  if (result) {
    background_status_ = result.value();
    push_notice(ui::ToastKind::Success,
                translate(install ? "settings.background.installed" : "settings.background.uninstalled").str());
  } else {
    // On failure the last known status is kept and only the notice tells of the error.
    const TextArg args[] = {arg("err", result.error())};
    push_notice(ui::ToastKind::Error, translate("settings.background.failed", std::nullopt, args).str());
  }
  render();
}

void SettingsScreen::refresh_background_status() {
  // Skipped during an install or uninstall too, because that operation returns a status of its
  // own.
  if (background_checking_ || background_busy_) return;
  background_checking_ = true;
  ui::spawn_backend_task<SettingsScreen, Failable<BackgroundServiceStatus>>(
      this, backend_, [](Backend& backend) { return backend.background_service_status(); },
      [](SettingsScreen& screen, Failable<BackgroundServiceStatus> result) {
        screen.apply_background_status_result(result);
      });
}

void SettingsScreen::apply_background_status_result(const Failable<BackgroundServiceStatus>& result) {
  // Must be cleared before any return below, or no further check could start.
  background_checking_ = false;
  if (!result) {
    const TextArg args[] = {arg("err", result.error())};
    push_notice(ui::ToastKind::Error, translate("settings.background.failed", std::nullopt, args).str());
    render();
    return;
  }
  if (background_status_ && *background_status_ == result.value()) return;
  background_status_ = result.value();
  render();
}

// Starts the form afresh from `config`, replacing any form already there, and makes the defaults
// the current section.
void SettingsScreen::open_crawl_defaults(const core::CrawlConfig& config, std::size_t page) {
  config_dialog_ = std::make_unique<ConfigDialog>(config);
  // Capturing `this` holds because the screen owns the form and destroys it in its own destructor.
  config_dialog_->request_render = [this] { render(); };
  // A page number past the end opens the last page.
  config_section_tab_ = std::min<std::size_t>(page, kConfigPageCount - 1);
  current_section_ = SettingsSection::Defaults;
  render();
}

}  // namespace quarnel::app::screens
