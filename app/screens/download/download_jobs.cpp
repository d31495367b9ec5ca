// The jobs column of the download screen: one row per job with its
// progress and buttons, and the "Delete all" of the ended jobs.
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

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
#include "app/ui/section_card.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

namespace {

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

}  // namespace

void DownloadScreen::render_jobs() {
  if (!isVisible()) {
    render_pending_ = true;
    return;
  }
  ++jobs_renders_;
  const ui::UiPalette palette = ui_palette();
  QWidget* trailing = nullptr;
  if (!jobs_.empty()) {
    bool any_ended = false;
    for (const MirrorJobRow& job : jobs_) any_ended = any_ended || job_ended(job);
    QPushButton* all = ui::kit_button(QStringLiteral("jobs-del-all"), ui::tr_key("download.jobs.delete_all.button"),
                                      ui::ButtonStyle::Outline, palette, nullptr, QStringLiteral("icons/trash.svg"));
    all->setEnabled(any_ended);
    fade_when_disabled(all, palette);
    connect(all, &QPushButton::clicked, this, [this] { confirm_delete_all(); });
    trailing = all;
  }
  auto* header_layout = static_cast<QVBoxLayout*>(jobs_header_slot_->layout());
  clear_layout(header_layout);
  header_layout->addWidget(screen_header_bar(ui::tr_key("download.screen.jobs_title"),
                                             ui::tr_key("download.screen.jobs_subtitle"), trailing, palette,
                                             jobs_header_slot_));
  auto* content = new QWidget;
  fill_background(content, palette.background);
  QVBoxLayout* column = column_layout(content, palette, 0.75);
  const int pad = ui::rem_px(palette, 1.25);
  column->setContentsMargins(pad, pad, pad, pad);
  if (jobs_.empty()) {
    column->addWidget(empty_state_panel("icons/download.svg", ui::tr_key("download.screen.empty_title"),
                                        ui::tr_key("download.screen.empty_body"), palette, content),
                      1);
  } else {
    for (std::size_t i = 0; i < jobs_.size(); ++i) column->addWidget(job_row(i, jobs_[i], palette));
    column->addStretch(1);
  }
  const int scrolled = jobs_scroll_->verticalScrollBar()->value();
  if (QWidget* old = jobs_scroll_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  jobs_scroll_->setWidget(content);
  jobs_scroll_->verticalScrollBar()->setValue(scrolled);
}

namespace {

// The files a job gave up on: a count, then the first few addresses with
// their errors, each cut to the card's width (its tooltip holds it whole),
// and a button that opens them all.
constexpr std::size_t kShownFailedFiles = 5;

QWidget* failed_files_list(std::size_t position, const std::vector<MirrorFailedFile>& files,
                           const ui::UiPalette& palette, QWidget* parent) {
  auto* box = new QWidget(parent);
  box->setObjectName(ui::element_id(QStringLiteral("job-failed"), position));
  QVBoxLayout* lines = column_layout(box, palette, 0.125);
  lines->addWidget(text_at(ui::tr_key("download.job.failed_files", {arg("n", ui::format_count(files.size()))}), 0.75, palette, box, palette.danger,
                           QFont::Medium));
  for (std::size_t i = 0; i < std::min(files.size(), kShownFailedFiles); ++i) {
    const QString line = QString::fromStdString(files[i].url + " \u2014 " + files[i].error);
    QLabel* label = text_at(QString(), 0.75, palette, box, palette.muted_foreground, QFont::Normal, false);
    label->setToolTip(line);
    elide_to_width(label, line);
    lines->addWidget(label);
  }
  if (files.size() > kShownFailedFiles) {
    // The rest opens in a dialog of its own, by click or by keyboard.
    QPushButton* more = ui::kit_button(
        ui::element_id(QStringLiteral("job-failed-more"), position),
        ui::tr_key("download.job.failed_more", {arg("n", ui::format_count(files.size() - kShownFailedFiles))}),
        ui::ButtonStyle::Ghost, palette, box);
    QFont font = more->font();
    font.setPixelSize(ui::rem_px(palette, 0.75));
    more->setFont(font);
    more->setCursor(Qt::PointingHandCursor);
    const std::vector<MirrorFailedFile> all = files;
    QObject::connect(more, &QPushButton::clicked, more, [all, more] {
      open_failed_files_dialog(all, ui_palette(), more->window());
    });
    lines->addWidget(more, 0, Qt::AlignLeft);
  }
  return box;
}

}  // namespace

QDialog* open_failed_files_dialog(const std::vector<MirrorFailedFile>& files, const ui::UiPalette& palette,
                                  QWidget* parent) {
  auto* dialog = new ui::KitDialog(ui::tr_key("download.job.failed_files", {arg("n", ui::format_count(files.size()))}),
                                   640, palette, parent);
  dialog->setObjectName(QStringLiteral("failed-files-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(QStringLiteral("failed-files-all"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  list->setObjectName(QStringLiteral("failed-files-list"));
  list->setAttribute(Qt::WA_StyledBackground);
  list->setStyleSheet(QStringLiteral("#failed-files-list { background: %1; }").arg(ui::css(palette.background)));
  QVBoxLayout* lines = column_layout(list, palette, 0.25);
  lines->setContentsMargins(0, 0, 0, 0);
  for (const MirrorFailedFile& file : files) {
    QLabel* label = ui::text_block(QString::fromStdString(file.url + " \u2014 " + file.error), 0.8125, palette, list);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(label);
  }
  lines->addStretch(1);
  scroll->setWidget(list);
  scroll->setMinimumHeight(std::min(420, list->sizeHint().height() + 8));
  dialog->body()->addWidget(scroll, 1);
  QPushButton* close = dialog->add_footer_button(QStringLiteral("failed-files-close"), ui::tr_key("gui.Dialog.ok"),
                                                 ui::ButtonStyle::Primary);
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  dialog->open();
  return dialog;
}

QWidget* DownloadScreen::job_row(std::size_t position, const MirrorJobRow& job, const ui::UiPalette& palette) {
  const JobState state = job_state(job);
  auto* card = new QWidget;
  card->setObjectName(ui::element_id(QStringLiteral("job"), position));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                          .arg(card->objectName(), ui::css(palette.background), ui::css(palette.border))
                          .arg(ui::rem_px(palette, 0.5)));
  QVBoxLayout* column = column_layout(card, palette, 0.5);
  const int pad = ui::rem_px(palette, 0.875);
  column->setContentsMargins(pad, pad, pad, pad);

  auto* header = new QWidget(card);
  QHBoxLayout* header_row = row_layout(header, palette, 0.5);
  header_row->addWidget(text_at(QString::fromStdString(job.target), 0.875, palette, header, QColor(), QFont::DemiBold),
                        1);
  header_row->addWidget(ui::tinted_badge(ui::tr_key(job_state_key(state)), state_colour(state, palette), palette, header));
  column->addWidget(header);

  auto* bar = new QProgressBar(card);
  bar->setObjectName(ui::element_id(QStringLiteral("job-prog"), position));
  bar->setRange(0, 1000);
  bar->setValue(static_cast<int>(std::clamp(job.percent, 0.0f, 100.0f) * 10.0f));
  bar->setTextVisible(false);
  bar->setFixedHeight(6);
  column->addWidget(bar);

  auto* figures = new QWidget(card);
  QHBoxLayout* figure_row = row_layout(figures, palette, 1);
  const TextArg files[] = {arg("n", ui::format_count(job.files))};
  figure_row->addWidget(text_at(ui::qtext(translate_plural("download.job.files", job.files, files).view()), 0.75,
                                palette, figures, palette.muted_foreground, QFont::Normal, false));
  figure_row->addWidget(text_at(QString::fromStdString(ui::format_byte_size(job.bytes)), 0.75, palette, figures,
                                palette.muted_foreground, QFont::Normal, false));
  QLabel* percent = text_at(QString::fromStdString(percent_text(job.percent)), 0.75, palette, figures,
                            palette.muted_foreground, QFont::Normal, false);
  percent->setObjectName(ui::element_id(QStringLiteral("job-percent"), position));
  figure_row->addWidget(percent);
  figure_row->addStretch(1);
  column->addWidget(figures);
  column->addWidget(text_at(QString::fromStdString(job.activity), 0.75, palette, card, palette.muted_foreground));
  if (job.error) column->addWidget(text_at(QString::fromStdString(*job.error), 0.75, palette, card, palette.danger));
  if (!job.failed_files.empty()) column->addWidget(failed_files_list(position, job.failed_files, palette, card));

  auto* buttons = new QWidget(card);
  QHBoxLayout* button_row = row_layout(buttons, palette, 0.5);
  const std::string id = job.id;
  if (state == JobState::running) {
    QPushButton* cancel = ui::kit_button(ui::element_id(QStringLiteral("job-cancel"), position),
                                         ui::tr_key("download.screen.cancel"), ui::ButtonStyle::Outline, palette, buttons);
    connect(cancel, &QPushButton::clicked, this, [this, id] { cancel_job(id); });
    button_row->addWidget(cancel);
  }
  const std::optional<std::string> home = shot::unicode_env("HOME");
  const std::string folder = job_folder_text(job.folder, home);
  QPushButton* open = ui::kit_button(ui::element_id(QStringLiteral("job-open"), position),
                                     ui::tr_key("download.screen.open_folder"), ui::ButtonStyle::Outline, palette,
                                     buttons, QStringLiteral("icons/folder-open.svg"));
  connect(open, &QPushButton::clicked, this, [this, folder] {
    if (platform_.reveal) platform_.reveal(folder);
  });
  button_row->addWidget(open);
  if (state == JobState::finished) {
    const std::string address = offline_entry_url(job, home);
    QPushButton* browser = ui::kit_button(ui::element_id(QStringLiteral("job-browser"), position),
                                          ui::tr_key("download.screen.open_offline"), ui::ButtonStyle::Outline, palette,
                                          buttons, QStringLiteral("icons/external-link.svg"));
    connect(browser, &QPushButton::clicked, this, [this, address] {
      if (platform_.open_address) platform_.open_address(address);
    });
    button_row->addWidget(browser);
  }
  if (job_ended(job)) {
    QPushButton* remove = ui::kit_button(ui::element_id(QStringLiteral("job-del"), position),
                                         ui::tr_key("download.job.delete"), ui::ButtonStyle::Ghost, palette, buttons,
                                         QStringLiteral("icons/trash.svg"));
    connect(remove, &QPushButton::clicked, this, [this, id] { remove_job(id); });
    button_row->addWidget(remove);
  }
  button_row->addStretch(1);
  column->addWidget(buttons);
  return card;
}

}  // namespace quarnel::app::screens
