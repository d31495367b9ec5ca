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
#include "app/screens/download/job_row.h"
#include "app/screens/crawl/empty_state.h"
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

// Creates the widgets once and leaves their texts and visibility to render_jobs, which is why the
// button starts with an empty label. The column must already carry a QVBoxLayout, since the cast
// is unchecked.
void DownloadScreen::build_jobs_column(QWidget* jobs_column) {
  const ui::UiPalette palette = ui_palette();
  auto* jobs_layout = static_cast<QVBoxLayout*>(jobs_column->layout());
  delete_all_ = ui::kit_button(QStringLiteral("jobs-del-all"), QString(), ui::ButtonStyle::Outline, palette, nullptr,
                               QStringLiteral("icons/trash.svg"));
  connect(delete_all_, &QPushButton::clicked, this, [this] { confirm_delete_all(); });
  jobs_header_ = new HeaderBar(delete_all_, palette, jobs_column);
  jobs_layout->addWidget(jobs_header_);
  jobs_scroll_ = new QScrollArea(jobs_column);
  jobs_scroll_->setObjectName(QStringLiteral("dl-jobs"));
  jobs_scroll_->setWidgetResizable(true);
  jobs_scroll_->setFrameShape(QFrame::NoFrame);
  jobs_content_ = new QWidget;
  QVBoxLayout* column = column_layout(jobs_content_, palette, 0.75);
  const int pad = ui::rem_px(palette, 1.25);
  column->setContentsMargins(pad, pad, pad, pad);
  jobs_empty_ = new EmptyPanel(jobs_content_);
  jobs_empty_->setObjectName(QStringLiteral("empty-state"));
  column->addWidget(jobs_empty_, 1);
  // This stretch has to stay the column's last item: render_jobs reaches it by position, as
  // count() - 1, to change its factor.
  column->addStretch(1);
  job_rows_ = std::make_unique<ui::RetainedRows<JobRowView>>(column, 0);
  // jobs_content_ was made without a parent; the scroll area takes ownership of it here.
  jobs_scroll_->setWidget(jobs_content_);
  jobs_layout->addWidget(jobs_scroll_, 1);
}

// Brings the column in line with jobs_. While the screen is hidden it only sets render_pending_
// and touches no widget, so jobs_renders_ counts the renders actually carried out.
void DownloadScreen::render_jobs() {
  if (!isVisible()) {
    render_pending_ = true;
    return;
  }
  ++jobs_renders_;
  const ui::UiPalette palette = ui_palette();
  bool any_ended = false;
  for (const MirrorJobRow& job : jobs_) any_ended = any_ended || job_ended(job);
  // The button shows as soon as there is a job but is enabled only once one has ended: two running
  // jobs leave it visible and disabled.
  delete_all_->setVisible(!jobs_.empty());
  delete_all_->setEnabled(any_ended);
  delete_all_->setText(ui::tr_key("download.jobs.delete_all.button"));
  if (jobs_palette_.changed(palette)) {
    ui::style_kit_button(delete_all_, ui::ButtonStyle::Outline, palette, QStringLiteral("icons/trash.svg"));
    fade_when_disabled(delete_all_, palette);
  }
  jobs_header_->restyle(palette);
  jobs_header_->set_texts(ui::tr_key("download.screen.jobs_title"), ui::tr_key("download.screen.jobs_subtitle"));
  fill_background(jobs_content_, palette.background);
  jobs_empty_->setVisible(jobs_.empty());
  jobs_empty_->set(QStringLiteral("icons/download.svg"), ui::tr_key("download.screen.empty_title"),
                   ui::tr_key("download.screen.empty_body"), palette);
  // The list's end takes the free height only while rows stand above it.
  auto* column = static_cast<QBoxLayout*>(jobs_content_->layout());
  // With no jobs the factor drops to 0, so the empty panel gets all the free height instead of
  // sharing it with the stretch.
  column->setStretch(column->count() - 1, jobs_.empty() ? 0 : 1);
  std::vector<std::string> ids;
  for (const MirrorJobRow& job : jobs_) ids.push_back(job.id);
  // The rows keep these callbacks, so they hold a QPointer, which turns null when the screen is
  // destroyed, and a late click then does nothing. The palette is a local captured by reference,
  // so the row factory must run only within this sync call; the inner actions must not capture it.
  QPointer<DownloadScreen> self(this);
  const std::vector<JobRowView*> rows = job_rows_->sync(ids, [self, &palette](const std::string& id) {
    JobRowActions actions;
    actions.cancel = [self](const std::string& job) {
      if (self) self->cancel_job(job);
    };
    actions.resume = [self](const std::string& job) {
      if (self) self->resume_job(job);
    };
    actions.remove = [self](const std::string& job) {
      if (self) self->remove_job(job);
    };
    actions.reveal = [self](const std::string& folder) {
      // The platform hooks may be unset, in which case the click has no effect.
      if (self && self->platform_.reveal) self->platform_.reveal(folder);
    };
    actions.open_address = [self](const std::string& address) {
      if (self && self->platform_.open_address) self->platform_.open_address(address);
    };
    return new JobRowView(id, std::move(actions), palette);
  });
  // Pairs rows with jobs by index, relying on sync to return one row per id in the order of ids.
  // Retained rows are refreshed along with new ones, which is why the factory passes only an id.
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i]->update_job(i, jobs_[i], palette);
}

QDialog* open_failed_files_dialog(const std::vector<MirrorFailedFile>& files, const ui::UiPalette& palette,
                                  QWidget* parent) {
  return open_file_list_dialog("download.job.failed_files", "failed-files", files, palette, parent);
}

// Shows one selectable line per file and returns while the dialog is still open, because open()
// does not block. The dialog deletes itself on closing, so a caller that keeps the pointer must
// guard it. The labels hold their own text, so the vector need not outlive the call.
QDialog* open_file_list_dialog(const char* title_key, const char* id, const std::vector<MirrorFailedFile>& files,
                               const ui::UiPalette& palette, QWidget* parent) {
  // The object names derive from this prefix: "failed-files" gives "failed-files-dialog",
  // "failed-files-all", "failed-files-list" and "failed-files-close". It also ends up in a style
  // sheet selector, so it must be a plain identifier.
  const QString prefix = QString::fromLatin1(id);
  auto* dialog = new ui::KitDialog(ui::tr_key(title_key, {arg("n", ui::format_count(files.size()))}), 640, palette,
                                   parent);
  dialog->setObjectName(prefix + QStringLiteral("-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  auto* scroll = new QScrollArea(dialog);
  scroll->setObjectName(prefix + QStringLiteral("-all"));
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* list = new QWidget(scroll);
  list->setObjectName(prefix + QStringLiteral("-list"));
  list->setAttribute(Qt::WA_StyledBackground);
  // The selector names this widget alone, so the background rule is not applied to the labels
  // inside it.
  list->setStyleSheet(QStringLiteral("#%1 { background: %2; }").arg(list->objectName(), ui::css(palette.background)));
  QVBoxLayout* lines = column_layout(list, palette, 0.25);
  lines->setContentsMargins(0, 0, 0, 0);
  for (const MirrorFailedFile& file : files) {
    QLabel* label = ui::text_block(QString::fromStdString(failed_file_line(file)), 0.8125, palette, list);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lines->addWidget(label);
  }
  lines->addStretch(1);
  scroll->setWidget(list);
  // Measured after the labels are added, since the hint depends on them. A hint of 100 gives a
  // minimum height of 108, while 900 is capped at 420 and the rest scrolls.
  scroll->setMinimumHeight(std::min(420, list->sizeHint().height() + 8));
  dialog->body()->addWidget(scroll, 1);
  QPushButton* close = dialog->add_footer_button(prefix + QStringLiteral("-close"), ui::tr_key("gui.Dialog.ok"),
                                                 ui::ButtonStyle::Primary);
  // Accepting closes the dialog, which also triggers its deletion through WA_DeleteOnClose.
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  dialog->open();
  return dialog;
}

}  // namespace quarnel::app::screens
