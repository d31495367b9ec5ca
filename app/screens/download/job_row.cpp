/*
 * Builds the widgets of one job's card once, then rewrites their texts, colours and visibility
 * from each record it is given. The constructor leaves the texts empty and connects the buttons,
 * so update_job has to run before the card says anything. update_job also stores the folder, the
 * address and the file lists that the click handlers read, so a click acts on the latest record.
 * The two file lists share one build method and one update method, and differ in their title,
 * dialog id and count colour.
 */
#include "app/screens/download/job_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/i18n/translate.h"
#include "app/screens/download/download_screen.h"
#include "app/screens/download/job_texts.h"
#include "app/screens/screen_frame.h"
#include "app/screens/screen_widgets.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/shot/screenshot_mode.h"
#include "app/window/theme.h"
#include "app/ui/element_id.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/progress_bar.h"
#include "app/ui/section_card.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// The switch names each JobState and has no default, so a compiler can warn when a state is added.
// The return after it gives a value outside the enum the same muted colour as a queued job.
QColor state_colour(JobState state, const ui::UiPalette& palette) {
  switch (state) {
    case JobState::queued: return palette.muted_foreground;
    case JobState::running: return palette.info;
    case JobState::finished: return palette.success;
    case JobState::cancelled: return palette.warning;
    case JobState::failed: return palette.danger;
  }
  return palette.muted_foreground;
}

// The name depends on the row's position, so a row that moves in the list gets new names at its
// next update. A name that still fits is left alone.
void set_id(QWidget* widget, const char* id, std::size_t position) {
  const QString name = ui::element_id(QString::fromLatin1(id), position);
  if (widget->objectName() != name) widget->setObjectName(name);
}

}  // namespace

// id_ stays the same for the row's life, since the cancel, resume and remove handlers pass it on.
// The position can change and is therefore handed to update_job instead.
JobRowView::JobRowView(std::string id, JobRowActions actions, const ui::UiPalette& palette, QWidget* parent)
    : QWidget(parent), id_(std::move(id)), actions_(std::move(actions)) {
  // A subclass of QWidget does not paint a style sheet's background by itself. Without this
  // attribute the background and border set in update_job would not show.
  setAttribute(Qt::WA_StyledBackground);
  QVBoxLayout* column = column_layout(this, palette, 0.5);
  const int pad = ui::rem_px(palette, 0.875);
  column->setContentsMargins(pad, pad, pad, pad);

  auto* header = new QWidget(this);
  QHBoxLayout* header_row = row_layout(header, palette, 0.5);
  target_ = text_at(QString(), 0.875, palette, header, QColor(), QFont::DemiBold);
  // The stretch gives the address all the spare width, which keeps the state badge at the far end
  // of the header.
  header_row->addWidget(target_, 1);
  state_ = ui::tinted_badge(QString(), palette.muted_foreground, palette, header);
  header_row->addWidget(state_);
  column->addWidget(header);

  bar_ = new QProgressBar(this);
  // QProgressBar holds whole numbers, so the range counts tenths of a percent: 42.5% is 425.
  bar_->setRange(0, 1000);
  bar_->setTextVisible(false);
  bar_->setFixedHeight(6);
  column->addWidget(bar_);

  auto* figures = new QWidget(this);
  QHBoxLayout* figure_row = row_layout(figures, palette, 1);
  files_ = text_at(QString(), 0.75, palette, figures, palette.muted_foreground, QFont::Normal, false);
  figure_row->addWidget(files_);
  bytes_ = text_at(QString(), 0.75, palette, figures, palette.muted_foreground, QFont::Normal, false);
  figure_row->addWidget(bytes_);
  percent_ = text_at(QString(), 0.75, palette, figures, palette.muted_foreground, QFont::Normal, false);
  figure_row->addWidget(percent_);
  figure_row->addStretch(1);
  column->addWidget(figures);
  activity_ = text_at(QString(), 0.75, palette, this, palette.muted_foreground);
  column->addWidget(activity_);
  error_ = text_at(QString(), 0.75, palette, this, palette.danger);
  column->addWidget(error_);

  // The files the job gave up on, then those whose links it read in part:
  // a count, then the first few addresses with their reasons, each cut to
  // the card's width (its tooltip holds it whole), and a button that opens
  // them all.
  build_file_list(failed_, palette);
  column->addWidget(failed_.box);
  build_file_list(links_cut_, palette);
  column->addWidget(links_cut_.box);

  auto* buttons = new QWidget(this);
  QHBoxLayout* button_row = row_layout(buttons, palette, 0.5);
  cancel_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Outline, palette, buttons);
  // An action left empty makes the click do nothing. Passing this as the context ends the
  // connection with the row, so the handler cannot run on a destroyed one.
  connect(cancel_, &QPushButton::clicked, this, [this] {
    if (actions_.cancel) actions_.cancel(id_);
  });
  button_row->addWidget(cancel_);
  resume_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Outline, palette, buttons, QStringLiteral("icons/play.svg"));
  connect(resume_, &QPushButton::clicked, this, [this] {
    if (actions_.resume) actions_.resume(id_);
  });
  button_row->addWidget(resume_);
  open_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Outline, palette, buttons,
                         QStringLiteral("icons/folder-open.svg"));
  // folder_ is read at the click, not captured here, so the button follows the last update. The
  // "~" is already expanded by then.
  connect(open_, &QPushButton::clicked, this, [this] {
    if (actions_.reveal) actions_.reveal(folder_);
  });
  button_row->addWidget(open_);
  browser_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Outline, palette, buttons,
                            QStringLiteral("icons/external-link.svg"));
  connect(browser_, &QPushButton::clicked, this, [this] {
    if (actions_.open_address) actions_.open_address(address_);
  });
  button_row->addWidget(browser_);
  remove_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Ghost, palette, buttons,
                           QStringLiteral("icons/trash.svg"));
  connect(remove_, &QPushButton::clicked, this, [this] {
    if (actions_.remove) actions_.remove(id_);
  });
  button_row->addWidget(remove_);
  button_row->addStretch(1);
  column->addWidget(buttons);
}

// Texts are translated and colours applied again at each call, so a new language or palette
// reaches the card without building it anew. The widgets themselves stay the same.
void JobRowView::update_job(std::size_t position, const MirrorJobRow& job, const ui::UiPalette& palette) {
  const JobState state = job_state(job);
  set_id(this, "job", position);
  // The selector is the object name, so this has to come after set_id above. Naming the card keeps
  // its border off the child widgets, and a new position changes the sheet too. The first arg call
  // fills %1 to %3 in one pass and the second puts the radius in %4.
  const QString style = QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                            .arg(objectName(), ui::css(palette.background), ui::css(palette.border))
                            .arg(ui::rem_px(palette, 0.5));
  // Setting a style sheet makes Qt restyle the widget and its children, so an unchanged one is
  // skipped.
  if (styleSheet() != style) setStyleSheet(style);
  set_id(bar_, "job-prog", position);
  set_id(percent_, "job-percent", position);
  set_id(cancel_, "job-cancel", position);
  set_id(resume_, "job-resume", position);
  set_id(open_, "job-open", position);
  set_id(browser_, "job-browser", position);
  set_id(remove_, "job-del", position);

  target_->setText(QString::fromStdString(job.target));
  set_text_colour(target_, palette.foreground);
  ui::tint_badge(state_, ui::tr_key(job_state_key(state)), state_colour(state, palette), palette);
  // QProgressBar ignores a value outside its range, so the percentage is clamped first: 120
  // becomes 1000 and a negative one 0. The cast cuts instead of rounding, so 42.57 gives 425.
  const int value = static_cast<int>(std::clamp(job.percent, 0.0f, 100.0f) * 10.0f);
  if (bar_->value() != value) bar_->setValue(value);
  ui::style_progress_bar(bar_, palette);
  // The formatted count is what the text shows, while the raw number passed below picks the plural
  // form.
  const TextArg files[] = {arg("n", ui::format_count(job.files))};
  files_->setText(ui::qtext(translate_plural("download.job.files", job.files, files).view()));
  bytes_->setText(QString::fromStdString(ui::format_byte_size(job.bytes)));
  percent_->setText(QString::fromStdString(percent_text(job.percent)));
  activity_->setText(QString::fromStdString(job.activity));
  for (QLabel* label : {files_, bytes_, percent_, activity_}) set_text_colour(label, palette.muted_foreground);
  // The label shows whenever the record holds an error. Without one its text is emptied as well,
  // so an earlier error does not linger in a resumed job.
  error_->setVisible(job.error.has_value());
  error_->setText(QString::fromStdString(job.error.value_or(std::string())));
  set_text_colour(error_, palette.danger);

  set_id(failed_.box, "job-failed", position);
  set_id(failed_.more, "job-failed-more", position);
  update_file_list(failed_, job.failed_files, palette.danger, palette);
  set_id(links_cut_.box, "job-links-cut", position);
  set_id(links_cut_.more, "job-links-cut-more", position);
  update_file_list(links_cut_, job.links_cut, palette.warning, palette);

  // HOME is read once for both calls, so the folder button and the browser button expand "~" to
  // the same place.
  const std::optional<std::string> home = shot::unicode_env("HOME");
  folder_ = job_folder_text(job.folder, home);
  address_ = offline_entry_url(job, home);
  // The folder button stays visible in each state. A running job adds cancel, a finished one adds
  // the browser and remove buttons, and a cancelled or failed one adds remove. Resume depends on
  // the record's own flag and is hidden only while the job runs.
  cancel_->setVisible(state == JobState::running);
  cancel_->setText(ui::tr_key("download.screen.cancel"));
  resume_->setVisible(job.resumable && state != JobState::running);
  resume_->setText(ui::tr_key("download.job.resume"));
  open_->setText(ui::tr_key("download.screen.open_folder"));
  browser_->setVisible(state == JobState::finished);
  browser_->setText(ui::tr_key("download.screen.open_offline"));
  remove_->setVisible(job_ended(job));
  remove_->setText(ui::tr_key("download.job.delete"));
}

// Makes a label for each of the list's slots up front, so updates only fill or hide labels. The
// click handler below keeps a reference to the list, which therefore has to live as long as the
// row, as the two members do. It reads the files and the palette at the click.
void JobRowView::build_file_list(FileList& list, const ui::UiPalette& palette) {
  list.box = new QWidget(this);
  QVBoxLayout* lines = column_layout(list.box, palette, 0.125);
  list.count = text_at(QString(), 0.75, palette, list.box, palette.danger, QFont::Medium);
  lines->addWidget(list.count);
  // The loop variable is a reference to the pointer, so that the new label is stored in the array
  // and not in a copy.
  for (QLabel*& line : list.lines) {
    line = text_at(QString(), 0.75, palette, list.box, palette.muted_foreground, QFont::Normal, false);
    lines->addWidget(line);
  }
  list.more = ui::kit_button(QString(), QString(), ui::ButtonStyle::Ghost, palette, list.box);
  QFont font = list.more->font();
  font.setPixelSize(ui::rem_px(palette, 0.75));
  list.more->setFont(font);
  list.more->setCursor(Qt::PointingHandCursor);
  // By click or by keyboard.
  connect(list.more, &QPushButton::clicked, this, [this, &list] {
    open_file_list_dialog(list.title_key, list.dialog_id, list.files, ui_palette(), window());
  });
  lines->addWidget(list.more, 0, Qt::AlignLeft);
}

void JobRowView::update_file_list(FileList& list, const std::vector<MirrorFailedFile>& files, const QColor& colour,
                                  const ui::UiPalette& palette) {
  // Keeps a copy of all the files, including those without a line on the card, because the dialog
  // shows them from here after the record is gone.
  list.files = files;
  list.box->setVisible(!files.empty());
  list.count->setText(ui::tr_key(list.title_key, {arg("n", ui::format_count(files.size()))}));
  set_text_colour(list.count, colour);
  // Each slot is shown or hidden anew, since the list can shrink as well as grow. With two files
  // the first two lines show and the other three hide; with eight all five show.
  for (std::size_t i = 0; i < list.lines.size(); ++i) {
    QLabel* label = list.lines[i];
    label->setVisible(i < files.size());
    if (i >= files.size()) continue;
    const QString line = QString::fromStdString(failed_file_line(files[i]));
    label->setToolTip(line);
    elide_to_width(label, line);
    set_text_colour(label, palette.muted_foreground);
  }
  list.more->setVisible(files.size() > kShownFailedFiles);
  // The sizes are unsigned, so the subtraction has to stay behind this test: three files minus
  // five would wrap to a huge number. Eight files give 3 on the button, and exactly five leave it
  // hidden.
  if (files.size() > kShownFailedFiles) {
    list.more->setText(
        ui::tr_key("download.job.failed_more", {arg("n", ui::format_count(files.size() - kShownFailedFiles))}));
  }
}

}  // namespace quarnel::app::screens
