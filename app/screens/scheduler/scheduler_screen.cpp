#include "app/screens/scheduler/scheduler_screen.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include "app/dialogs/confirmation_dialogs.h"
#include "app/i18n/translate.h"
#include "app/screens/scheduler/schedule_texts.h"
#include "app/screens/screen_frame.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/window/theme.h"
#include "app/ui/background_task.h"
#include "app/ui/element_id.h"
#include "app/ui/empty_state.h"
#include "app/ui/flow_layout.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/list_rows.h"
#include "app/ui/section_card.h"
#include "app/ui/shared_rows.h"
#include "app/ui/toggle_switch.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

constexpr int kNarrowWidth = 1100;

bool same_row(const service::ScheduleRow& a, const service::ScheduleRow& b) {
  return a.id == b.id && a.name == b.name && a.target == b.target && a.is_download == b.is_download &&
         a.enabled == b.enabled && a.running == b.running && a.spec == b.spec && a.next == b.next &&
         a.last_run == b.last_run && a.last_result == b.last_result && a.exports == b.exports &&
         a.baseline_crawl == b.baseline_crawl && a.alert_webhook == b.alert_webhook;
}

std::vector<QString> texts_of(std::span<const std::string_view> keys) {
  std::vector<QString> out;
  for (std::string_view key : keys) out.push_back(ui::tr_key(key));
  return out;
}

}  // namespace

bool same_schedule_rows(const std::vector<service::ScheduleRow>& a, const std::vector<service::ScheduleRow>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_row(a[i], b[i])) return false;
  }
  return true;
}

QWidget* render_change_summary(const service::ChangeSummary& c, const ui::UiPalette& palette, QWidget* parent) {
  auto* block = new QWidget(parent);
  block->setObjectName(QStringLiteral("sc-changes"));
  QVBoxLayout* column = column_layout(block, palette, 0.125);
  auto* verdict = new QWidget(block);
  QHBoxLayout* verdict_row = row_layout(verdict, palette, 0.375);
  const QColor colour = c.regression ? palette.danger : palette.success;
  verdict_row->addWidget(icon_label(c.regression ? "icons/triangle-alert.svg" : "icons/circle-check.svg", 0.75, colour,
                                    palette, verdict));
  verdict_row->addWidget(text_at(ui::tr_key(c.regression ? "scheduler.changes.regression"
                                                        : "scheduler.changes.no_regression"),
                                 0.75, palette, verdict, colour, QFont::Medium, false));
  verdict_row->addStretch(1);
  column->addWidget(verdict);
  auto before_after = [](std::string_view key, std::uint64_t before, std::uint64_t after) {
    return ui::tr_key(key, {arg("before", std::to_string(before)), arg("after", std::to_string(after))});
  };
  // A wrapping row of lines, each in its own colour, in the block's small type.
  auto line_list = [&](const char* id, const std::vector<std::pair<QString, QColor>>& lines) {
    auto* list = new QWidget(block);
    list->setObjectName(QString::fromLatin1(id));
    QFont small = list->font();
    small.setPixelSize(ui::rem_px(palette, 0.75));
    list->setFont(small);
    auto* flow = new ui::FlowLayout(list, ui::rem_px(palette, 0.75));
    for (const auto& [text, colour] : lines) flow->addWidget(ui::render_colored_line(text, colour, list));
    column->addWidget(list);
  };
  std::vector<std::pair<QString, QColor>> figures;
  auto add_figure = [&](std::string_view key, std::uint64_t before, std::uint64_t after) {
    figures.emplace_back(before_after(key, before, after), palette.muted_foreground);
  };
  if (c.health_before && c.health_after) add_figure("scheduler.changes.health", *c.health_before, *c.health_after);
  add_figure("scheduler.changes.errors", c.urls_with_errors_before, c.urls_with_errors_after);
  add_figure("scheduler.changes.notices", c.urls_with_notices_before, c.urls_with_notices_after);
  add_figure("scheduler.changes.improvements", c.urls_with_improvements_before, c.urls_with_improvements_after);
  line_list("sc-figures", figures);
  std::vector<std::pair<QString, QColor>> counts;
  auto add_count = [&](std::string_view key, std::uint64_t n, const QColor& tint) {
    if (n > 0) counts.emplace_back(ui::qtext(translate_plural(key, n).view()), tint);
  };
  add_count("scheduler.changes.lost_indexable", c.lost_indexable, palette.danger);
  add_count("scheduler.changes.new_broken", c.new_broken, palette.danger);
  add_count("scheduler.changes.new_findings", c.new_findings.size(), palette.warning);
  add_count("scheduler.changes.resolved_findings", c.resolved_findings.size(), palette.success);
  if (!counts.empty()) line_list("sc-counts", counts);
  if (c.regression && !c.reasons.empty()) {
    QStringList reasons;
    for (const std::string& reason : c.reasons) reasons << QString::fromStdString(change_reason_label(reason));
    QLabel* reason_line = text_at(reasons.join(QStringLiteral("  ·  ")), 0.75, palette, block, palette.muted_foreground);
    reason_line->setObjectName(QStringLiteral("sc-reasons"));
    column->addWidget(reason_line);
  }
  return block;
}

// --- The new-schedule form -------------------------------------------------------------

NewTaskForm::NewTaskForm(SchedulerScreen* screen) : QWidget(screen), screen_(screen) {
  setObjectName(QStringLiteral("new-task-form"));
  auto make = [this](const char* id, const QString& text) {
    auto* input = new QLineEdit(text, this);
    input->setObjectName(QString::fromLatin1(id));
    return input;
  };
  name_ = make("sc-name", QString());
  url_ = make("sc-url", QString());
  url_->setPlaceholderText(QStringLiteral("https://example.com/"));
  webhook_ = make("sc-webhook", QString());
  time_ = make("sc-time", QStringLiteral("06:00"));
  time_->setPlaceholderText(QStringLiteral("06:00"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  fields_ = new QWidget(this);
  new QVBoxLayout(fields_);
  layout->addWidget(fields_);
  hide();
  render();
}

void NewTaskForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) render();
}

void NewTaskForm::reset_for_opening() {
  name_->clear();
  url_->clear();
  error_.reset();
  render();
}

NewTaskInputs NewTaskForm::inputs() const {
  NewTaskInputs in;
  in.name = name_->text().toStdString();
  in.url = url_->text().toStdString();
  in.webhook = webhook_->text().toStdString();
  in.time = time_->text().toStdString();
  in.cadence = cadence_;
  in.weekday = weekday_;
  in.export_choice = export_;
  return in;
}

void NewTaskForm::set_cadence(std::size_t index) {
  cadence_ = std::min<std::size_t>(index, kCadenceKeys.size() - 1);
  render();
}
void NewTaskForm::set_weekday(std::size_t index) {
  weekday_ = std::min<std::size_t>(index, kWeekdayKeys.size() - 1);
  render();
}
void NewTaskForm::set_export(std::size_t index) {
  export_ = std::min<std::size_t>(index, kExportKeys.size() - 1);
  render();
}

void NewTaskForm::render() {
  const ui::UiPalette palette = ui_palette();
  name_->setPlaceholderText(ui::tr_key("scheduler.form.name_placeholder"));
  webhook_->setPlaceholderText(ui::tr_key("scheduler.form.webhook_placeholder"));
  for (QLineEdit* input : {name_, url_, webhook_, time_}) input->setParent(this);
  QLayout* layout = fields_->layout();
  clear_layout(layout);
  layout->setSpacing(ui::rem_px(palette, 0.75));
  auto add = [&](std::string_view label, std::optional<std::string_view> hint, QWidget* control) {
    auto* field = new QWidget;
    QVBoxLayout* column = column_layout(field, palette, 0.25);
    column->addWidget(text_at(ui::tr_key(label), 0.875, palette, field, QColor(), QFont::Medium));
    if (hint) column->addWidget(text_at(ui::tr_key(*hint), 0.75, palette, field, palette.muted_foreground));
    control->setParent(field);
    column->addWidget(control);
    layout->addWidget(field);
    control->show();
  };
  add("scheduler.form.name", std::nullopt, name_);
  add("scheduler.form.url", std::nullopt, url_);
  add("scheduler.form.webhook", "scheduler.form.webhook_hint", webhook_);
  auto picker = [this](const char* id, std::span<const std::string_view> keys, std::size_t current,
                       void (NewTaskForm::*set)(std::size_t)) {
    const std::vector<QString> labels = texts_of(keys);
    return ui::choice_button_by_value(QString::fromLatin1(id), labels[current], labels, [this, set](std::size_t i) {
      QTimer::singleShot(0, this, [this, set, i] { (this->*set)(i); });
    });
  };
  add("scheduler.form.repeats", std::nullopt, picker("sc-cad", kCadenceKeys, cadence_, &NewTaskForm::set_cadence));
  if (cadence_ == 3) add("scheduler.form.on", std::nullopt, picker("sc-day", kWeekdayKeys, weekday_, &NewTaskForm::set_weekday));
  time_->setVisible(cadence_ == 2 || cadence_ == 3);
  if (cadence_ == 2 || cadence_ == 3) add("scheduler.form.at", std::nullopt, time_);
  add("scheduler.form.after_crawl.label", "scheduler.form.after_crawl.hint",
      picker("sc-exp", kExportKeys, export_, &NewTaskForm::set_export));
  theme_inputs(fields_);
  if (error_) {
    QLabel* error = text_at(QString::fromStdString(*error_), 0.75, palette, nullptr, palette.danger);
    error->setObjectName(QStringLiteral("sc-error"));
    layout->addWidget(error);
  }
}

bool NewTaskForm::submit() {
  const core::Result<NewSchedule, std::string_view> request = new_schedule_request(inputs());
  if (!request) {
    error_ = translate(request.error()).str();
    render();
    return false;
  }
  if (!screen_) return true;
  if (const std::optional<std::string> refused = screen_->add_schedule(request.value())) {
    error_ = *refused;
    render();
    return false;
  }
  error_.reset();
  render();
  return true;
}

// --- The screen --------------------------------------------------------------------------

SchedulerScreen::SchedulerScreen(BackendHandle backend, QWidget* parent) : QWidget(parent), backend_(std::move(backend)) {
  setObjectName(QStringLiteral("screen-scheduler"));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_slot_ = new QWidget(this);
  new QVBoxLayout(header_slot_);
  header_slot_->layout()->setContentsMargins(0, 0, 0, 0);
  column->addWidget(header_slot_);
  list_ = new QScrollArea(this);
  list_->setObjectName(QStringLiteral("tasks"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  column->addWidget(list_, 1);
  form_ = new NewTaskForm(this);
  schedules_ = backend_->list_schedules();
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { render(); });
  check_background_service();
  render();
}

void SchedulerScreen::push_notice(ui::ToastKind kind, const std::string& text) {
  if (notice_) notice_(kind, text);
}

void SchedulerScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (render_pending_) render();
}

void SchedulerScreen::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) render();
}

void SchedulerScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = (window() ? window()->width() : width()) < kNarrowWidth;
  if (narrow != narrow_rendered_) render();
}

void SchedulerScreen::reload_schedules() {
  schedules_ = backend_->list_schedules();
  check_background_service();
  render();
}

void SchedulerScreen::refresh_schedules() {
  std::vector<service::ScheduleRow> fresh = backend_->list_schedules();
  if (same_schedule_rows(fresh, schedules_)) return;
  schedules_ = std::move(fresh);
  render();
}

void SchedulerScreen::check_background_service() {
  ui::spawn_backend_task<SchedulerScreen, Failable<BackgroundServiceStatus>>(
      this, backend_, [](Backend& backend) { return backend.background_service_status(); },
      [](SchedulerScreen& screen, Failable<BackgroundServiceStatus> status) {
        const std::optional<bool> installed = status ? std::optional<bool>(status.value().installed) : std::nullopt;
        if (installed == screen.background_installed_) return;
        screen.background_installed_ = installed;
        screen.render();
      });
}

void SchedulerScreen::run_now(const std::string& id) {
  if (const std::optional<std::string> refused = backend_->run_schedule_now(id)) {
    push_notice(ui::ToastKind::Error, *refused);
    render();
    return;
  }
  reload_schedules();
}

void SchedulerScreen::set_enabled(const std::string& id, bool on) {
  backend_->set_schedule_enabled(id, on);
  reload_schedules();
}

void SchedulerScreen::confirm_delete(const std::string& id) {
  QPointer<SchedulerScreen> self(this);
  auto* dialog = new ConfirmationDialog(ui::tr_key("scheduler.delete.title"), ui::tr_key("scheduler.delete.description"),
                                        ui::tr_key("scheduler.delete.ok"),
                                        [self, id] {
                                          if (self) self->delete_schedule(id);
                                        },
                                        ui_palette(), window());
  dialog->setObjectName(QStringLiteral("delete-schedule-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
}

void SchedulerScreen::delete_schedule(const std::string& id) {
  backend_->remove_schedule(id);
  reload_schedules();
}

void SchedulerScreen::compare_runs(const std::string& previous, const std::string& current) {
  if (const Failable<void> stored = backend_->set_pending_open(previous, current); !stored) {
    push_notice(ui::ToastKind::Error, stored.error());
    return;
  }
  if (dispatch_action) dispatch_action(Action::GoCompare);
}

std::optional<std::string> SchedulerScreen::add_schedule(const NewSchedule& request) {
  std::optional<std::string> refused = backend_->add_schedule(request);
  reload_schedules();
  return refused;
}

void SchedulerScreen::open_new_task_dialog() {
  form_->reset_for_opening();
  const ui::UiPalette palette = ui_palette();
  auto* dialog = new ui::KitDialog(ui::tr_key("scheduler.new.title"), 540, palette, window());
  dialog->setObjectName(QStringLiteral("new-schedule-dialog"));
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  form_->setParent(dialog);
  dialog->body()->addWidget(form_);
  form_->show();
  theme_inputs(form_);
  QPushButton* cancel = dialog->add_footer_button(QStringLiteral("sc-cancel"), ui::tr_key("scheduler.cancel"),
                                                  ui::ButtonStyle::Outline);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPushButton* save = dialog->add_footer_button(QStringLiteral("sc-save"), ui::tr_key("scheduler.new.confirm"),
                                                ui::ButtonStyle::Primary);
  QPointer<NewTaskForm> form(form_);
  connect(save, &QPushButton::clicked, dialog, [dialog, form] {
    if (!form || form->submit()) dialog->accept();
  });
  // The form outlives each dialog: it goes back to the screen when one closes.
  QPointer<SchedulerScreen> self(this);
  connect(dialog, &QDialog::finished, this, [self, form] {
    if (self && form) {
      form->hide();
      form->setParent(self);
    }
  });
  dialog->open();
}

void SchedulerScreen::render() {
  // A screen that is not shown draws when it is shown next.
  if (!isVisible()) {
    render_pending_ = true;
    return;
  }
  render_pending_ = false;
  ++renders_;
  const ui::UiPalette palette = ui_palette();
  const bool narrow = (window() ? window()->width() : width()) < kNarrowWidth;
  narrow_rendered_ = narrow;
  const bool installed = background_installed_.value_or(false);

  auto* trailing = new QWidget;
  QHBoxLayout* trailing_row = row_layout(trailing, palette, 0.5);
  QPushButton* add = ui::kit_button(QStringLiteral("sc-new"), ui::tr_key("scheduler.new.button"),
                                    ui::ButtonStyle::Primary, palette, trailing, QStringLiteral("icons/plus.svg"));
  connect(add, &QPushButton::clicked, this, [this] { open_new_task_dialog(); });
  trailing_row->addWidget(add);
  QWidget* header = screen_header_bar(ui::tr_key("scheduler.title"),
                                      ui::tr_key(installed ? "scheduler.subtitle.background" : "scheduler.subtitle.app"),
                                      trailing, palette, header_slot_);
  // The link follows the subtitle on its line.
  if (auto* sub = header->findChild<QLabel*>(QStringLiteral("hdr-drag-sub"))) {
    auto* line = new QWidget(sub->parentWidget());
    QHBoxLayout* line_row = row_layout(line, palette, 0.5);
    delete static_cast<QVBoxLayout*>(sub->parentWidget()->layout())->replaceWidget(sub, line);
    sub->setParent(line);
    sub->setWordWrap(false);
    line_row->addWidget(sub);
    QPushButton* link = ui::text_link(QStringLiteral("sc-bg-link"),
                                      ui::tr_key(installed ? "scheduler.background_link.settings"
                                                           : "scheduler.background_link.install"),
                                      [this] {
                                        if (dispatch_action) dispatch_action(Action::OpenBackgroundService);
                                      },
                                      palette, line);
    // A link answers Enter as well as Space.
    link->setAutoDefault(true);
    line_row->addWidget(link);
    line_row->addStretch(1);
  }
  clear_layout(header_slot_->layout());
  header_slot_->layout()->addWidget(header);
  header->show();

  auto* content = new QWidget;
  fill_background(content, palette.background);
  QVBoxLayout* column = column_layout(content, palette, 0.75);
  const int pad = ui::rem_px(palette, 1.25);
  column->setContentsMargins(pad, pad, pad, pad);
  if (schedules_.empty()) {
    column->addWidget(empty_state_panel("icons/calendar-clock.svg", ui::tr_key("scheduler.empty.title"),
                                        ui::tr_key("scheduler.empty.body"), palette, content),
                      1);
  } else {
    for (std::size_t i = 0; i < schedules_.size(); ++i) column->addWidget(render_row(i, schedules_[i], narrow, palette));
    column->addStretch(1);
  }
  const int scrolled = list_->verticalScrollBar()->value();
  if (QWidget* old = list_->takeWidget()) {
    old->hide();
    old->deleteLater();
  }
  list_->setWidget(content);
  list_->verticalScrollBar()->setValue(scrolled);
}

QWidget* SchedulerScreen::render_row(std::size_t position, const service::ScheduleRow& row, bool narrow,
                                     const ui::UiPalette& palette) {
  auto* card = new QWidget;
  card->setObjectName(ui::element_id(QStringLiteral("sc-row"), position));
  card->setAttribute(Qt::WA_StyledBackground);
  card->setStyleSheet(QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                          .arg(card->objectName(), ui::css(palette.background), ui::css(palette.border))
                          .arg(ui::rem_px(palette, 0.5)));
  QHBoxLayout* line = row_layout(card, palette, 1);
  const int pad = ui::rem_px(palette, 0.875);
  line->setContentsMargins(pad, pad, pad, pad);

  auto* main = new QWidget(card);
  main->setMinimumWidth(0);
  main->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QVBoxLayout* column = column_layout(main, palette, 0.25);
  auto* title = new QWidget(main);
  QHBoxLayout* title_row = row_layout(title, palette, 0.5);
  title_row->addWidget(text_at(QString::fromStdString(row.name), 0.875, palette, title, QColor(), QFont::DemiBold, false));
  title_row->addWidget(ui::tinted_badge(ui::tr_key(row.is_download ? "scheduler.kind.download" : "scheduler.kind.crawl"),
                                        palette.muted_foreground, palette, title));
  title_row->addStretch(1);
  column->addWidget(title);
  column->addWidget(text_at(QString::fromStdString(row.target), 0.75, palette, main, palette.muted_foreground));
  if (row.alert_webhook) {
    column->addWidget(text_at(ui::tr_key("scheduler.row.webhook", {arg("url", *row.alert_webhook)}), 0.75, palette, main,
                              palette.muted_foreground));
  }
  if (row.last_result && row.last_result->changes) column->addWidget(render_change_summary(*row.last_result->changes, palette, main));
  if (const auto pair = schedule_compare_pair(row)) {
    QPushButton* compare = ui::kit_button(ui::element_id(QStringLiteral("sc-cmp"), position),
                                          ui::tr_key("scheduler.row.compare"), ui::ButtonStyle::Outline, palette, main,
                                          QStringLiteral("icons/git-compare.svg"));
    compare->setToolTip(ui::tr_key("scheduler.row.compare_tip"));
    QPointer<SchedulerScreen> self(this);
    const auto [previous, current] = *pair;
    connect(compare, &QPushButton::clicked, this, [self, previous, current] {
      if (self) self->compare_runs(previous, current);
    });
    column->addWidget(compare, 0, Qt::AlignLeft);
  }
  if (row.last_result && !row.last_result->message.empty()) {
    const bool ok = row.last_result->ok.value_or(false);
    column->addWidget(text_at(ui::tr_key("scheduler.row.last_run", {arg("when", row.last_run.value_or(std::string())),
                                                                     arg("message", row.last_result->message)}),
                              0.75, palette, main, ok ? palette.success : palette.danger));
  }
  line->addWidget(main, 1);

  const QString cadence = QString::fromStdString(cadence_text(row.spec));
  const QString next = QString::fromStdString(next_run_text(row.next));
  if (narrow) {
    auto* when = new QWidget(card);
    when->setFixedWidth(230);
    QVBoxLayout* when_column = column_layout(when, palette, 0.125);
    when_column->addWidget(text_at(cadence, 0.875, palette, when, QColor(), QFont::Normal, false));
    when_column->addWidget(text_at(next, 0.75, palette, when, palette.muted_foreground, QFont::Normal, false));
    line->addWidget(when);
  } else {
    QLabel* cadence_cell = text_at(cadence, 0.875, palette, card, QColor(), QFont::Normal, false);
    cadence_cell->setFixedWidth(180);
    line->addWidget(cadence_cell);
    QLabel* next_cell = text_at(next, 0.875, palette, card, palette.muted_foreground, QFont::Normal, false);
    next_cell->setFixedWidth(250);
    line->addWidget(next_cell);
    const QString exports = QString::fromStdString(exports_text(row.exports));
    QLabel* exports_cell = text_at(exports, 0.875, palette, card, palette.muted_foreground, QFont::Normal, false);
    exports_cell->setObjectName(ui::element_id(QStringLiteral("sc-exports"), position));
    exports_cell->setToolTip(exports);
    exports_cell->setFixedWidth(170);
    exports_cell->setText(exports_cell->fontMetrics().elidedText(exports, Qt::ElideRight, 170));
    line->addWidget(exports_cell);
  }
  auto* slot = new QWidget(card);
  slot->setFixedSize(32, 32);
  QHBoxLayout* slot_row = row_layout(slot, palette, 0);
  const std::string id = row.id;
  QPointer<SchedulerScreen> self(this);
  if (row.running) {
    QWidget* spinner = ui::loading_spinner(palette.muted_foreground, ui::rem_px(palette, 1), slot);
    spinner->setObjectName(ui::element_id(QStringLiteral("sc-running"), position));
    slot_row->addWidget(spinner, 0, Qt::AlignCenter);
  } else {
    QPushButton* run = ui::kit_button(ui::element_id(QStringLiteral("sc-run"), position), QString(),
                                      ui::ButtonStyle::Ghost, palette, slot, QStringLiteral("icons/play.svg"));
    run->setToolTip(ui::tr_key("scheduler.row.run_now"));
    if (run->icon().isNull()) run->setText(QStringLiteral("▶"));
    connect(run, &QPushButton::clicked, this, [self, id] {
      if (self) self->run_now(id);
    });
    slot_row->addWidget(run, 0, Qt::AlignCenter);
  }
  line->addWidget(slot);
  QPushButton* remove = ui::kit_button(ui::element_id(QStringLiteral("sc-del"), position), QString(),
                                       ui::ButtonStyle::Ghost, palette, card, QStringLiteral("icons/trash.svg"));
  remove->setToolTip(ui::tr_key("scheduler.row.delete"));
  connect(remove, &QPushButton::clicked, this, [self, id] {
    if (self) self->confirm_delete(id);
  });
  line->addWidget(remove);
  auto* enabled = new ui::ToggleSwitch(ui::element_id(QStringLiteral("sc-en"), position), row.enabled, palette, card);
  enabled->on_change = [self, id](bool on) {
    if (self) QTimer::singleShot(0, self, [self, id, on] {
      if (self) self->set_enabled(id, on);
    });
  };
  line->addWidget(enabled);
  return card;
}

}  // namespace quarnel::app::screens
