/*
 * Shows the stored schedules as a list and lets the user add, edit, run, switch, compare and
 * delete them. SchedulerScreen keeps a copy of the backend's rows, and render() hands each entry
 * to a ScheduleRowView kept by schedule id, which words it through the text functions and shows a
 * run's changes in a ChangeSummaryView. Actions go the other way: a row calls the screen with its
 * id, the screen calls the backend, reads the rows again and renders. NewTaskForm sits in a dialog
 * and builds a request from its fields; a refusal comes back as text and keeps that dialog open.
 * While the screen is hidden, render() only notes that drawing is due, and showEvent() catches up.
 */
#include "app/screens/scheduler/scheduler_screen.h"

#include <algorithm>

#include <QDialog>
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
#include "app/screens/screen_widgets.h"
#include "app/screens/settings/settings_blocks.h"
#include "app/window/theme.h"
#include "app/ui/background_task.h"
#include "app/ui/choice_button.h"
#include "app/ui/icons.h"
#include "app/ui/number_format.h"
#include "app/ui/element_id.h"
#include "app/screens/crawl/empty_state.h"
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

// Compared with the width of the whole window, not of this screen: at 1099 pixels a row shows its
// single "when" column, at 1100 the three separate cells.
constexpr int kNarrowWidth = 1100;
// The fixed cells of a row: the cadence, the next run and the exports in the
// wide form, both texts in one column in the narrow one.
constexpr int kCadenceWidth = 180;
// The row's constructor fixes the cells to these widths and update_row() cuts the texts to the
// same ones, so both must go on using the same constants.
constexpr int kNextWidth = 250;
constexpr int kExportsWidth = 170;
constexpr int kWhenWidth = 230;

// Compares what a row draws or acts on. refresh_schedules() skips drawing when this finds no
// difference, so a field that update_row() starts to use must be added here too, or a change to it
// alone would not appear.
bool same_row(const service::ScheduleRow& a, const service::ScheduleRow& b) {
  return a.id == b.id && a.name == b.name && a.target == b.target && a.profile == b.profile && a.is_download == b.is_download &&
         a.enabled == b.enabled && a.running == b.running && a.spec == b.spec && a.next == b.next &&
         a.last_run == b.last_run && a.last_result == b.last_result && a.exports == b.exports &&
         a.baseline_crawl == b.baseline_crawl && a.alert_webhook == b.alert_webhook && a.does_not_run == b.does_not_run;
}

// Keeps the order of the keys, because a label's position is the value the form stores. The texts
// are in the language of the moment, so callers ask again at each render instead of keeping the
// result.
std::vector<QString> texts_of(std::span<const std::string_view> keys) {
  std::vector<QString> out;
  for (std::string_view key : keys) out.push_back(ui::tr_key(key));
  return out;
}

}  // namespace

// Order counts: the same schedules in another order compare as different, since a row's position
// decides its place and its element ids. Two empty lists are equal.
bool same_schedule_rows(const std::vector<service::ScheduleRow>& a, const std::vector<service::ScheduleRow>& b) {
  // Must come first: the loop below indexes b with a's size.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same_row(a[i], b[i])) return false;
  }
  return true;
}

// --- The change summary -----------------------------------------------------------------

ChangeSummaryView::ChangeSummaryView(const ui::UiPalette& palette, QWidget* parent) : QWidget(parent) {
  // The labels are made empty here. set_summary() gives them text, colour and visibility, so a new
  // language or theme needs only another call of it, not new widgets.
  setObjectName(QStringLiteral("sc-changes"));
  QVBoxLayout* column = column_layout(this, palette, 0.125);
  auto* verdict = new QWidget(this);
  QHBoxLayout* verdict_row = row_layout(verdict, palette, 0.375);
  verdict_icon_ = new QLabel(verdict);
  const int side = ui::rem_px(palette, 0.75);
  verdict_icon_->setFixedSize(side, side);
  verdict_row->addWidget(verdict_icon_);
  verdict_ = text_at(QString(), 0.75, palette, verdict, QColor(), QFont::Medium, false);
  verdict_->setObjectName(QStringLiteral("sc-verdict"));
  verdict_row->addWidget(verdict_);
  verdict_row->addStretch(1);
  column->addWidget(verdict);
  // Two wrapping rows of lines, each line in its own colour, in the block's small type.
  auto line_list = [&](const char* id, std::array<QLabel*, 4>& lines) {
    auto* list = new QWidget(this);
    list->setObjectName(QString::fromLatin1(id));
    QFont small = list->font();
    small.setPixelSize(ui::rem_px(palette, 0.75));
    list->setFont(small);
    auto* flow = new ui::FlowLayout(list, ui::rem_px(palette, 0.75));
    // Taken by reference, so the pointers land in the caller's member array. Their order there is
    // the order in which set_summary() fills them.
    for (QLabel*& line : lines) {
      // The cast is not checked at run time: it holds only as long as render_colored_line()
      // returns a QLabel.
      line = static_cast<QLabel*>(ui::render_colored_line(QString(), QColor(), list));
      flow->addWidget(line);
    }
    column->addWidget(list);
    return list;
  };
  figures_ = line_list("sc-figures", figure_lines_);
  counts_ = line_list("sc-counts", count_lines_);
  reasons_ = text_at(QString(), 0.75, palette, this, palette.muted_foreground);
  reasons_->setObjectName(QStringLiteral("sc-reasons"));
  column->addWidget(reasons_);
}

// Can be called again and again on the same view: each line is set or hidden anew, so nothing of
// the summary shown before stays visible.
void ChangeSummaryView::set_summary(const service::ChangeSummary& c, const ui::UiPalette& palette) {
  const ChangeVerdict verdict = change_verdict(c);
  // Four verdicts share three colours: both new_broken and more_errors fall through to the warning
  // one. With 153 URLs with errors before, 154 after, none newly broken and no regression, the
  // verdict is more_errors, drawn in the warning colour with the triangle icon.
  const QColor colour = verdict == ChangeVerdict::regression      ? palette.danger
                        : verdict == ChangeVerdict::no_regression ? palette.success
                                                                  : palette.warning;
  verdict_icon_->setPixmap(ui::icon_pixmap(verdict == ChangeVerdict::no_regression ? "icons/circle-check.svg"
                                                                                   : "icons/triangle-alert.svg",
                                           ui::rem_px(palette, 0.75), colour));
  verdict_->setText(ui::tr_key(change_verdict_key(verdict)));
  set_text_colour(verdict_, colour);
  // No text hides the line and leaves its old content in place, which does no harm because the
  // next call with a text replaces it.
  auto show_line = [](QLabel* line, const std::optional<QString>& text, const QColor& tint) {
    line->setVisible(text.has_value());
    if (!text) return;
    line->setText(*text);
    const QString style = QStringLiteral("color: %1;").arg(ui::css(tint));
    // Setting a style sheet makes Qt style the widget again even when the string is the same, and
    // this runs at every render, so an unchanged one is left alone.
    if (line->styleSheet() != style) line->setStyleSheet(style);
  };
  auto before_after = [](std::string_view key, std::uint64_t before, std::uint64_t after) {
    return ui::tr_key(key, {arg("before", std::to_string(before)), arg("after", std::to_string(after))});
  };
  // The health line needs both scores. If one crawl has none, the line is hidden rather than shown
  // with half a pair; a score of 0 still counts as a score.
  const bool health = c.health_before && c.health_after;
  show_line(figure_lines_[0],
            health ? std::optional(before_after("scheduler.changes.health", *c.health_before, *c.health_after))
                   : std::nullopt,
            palette.muted_foreground);
  show_line(figure_lines_[1], before_after("scheduler.changes.errors", c.urls_with_errors_before, c.urls_with_errors_after),
            palette.muted_foreground);
  show_line(figure_lines_[2],
            before_after("scheduler.changes.notices", c.urls_with_notices_before, c.urls_with_notices_after),
            palette.muted_foreground);
  show_line(figure_lines_[3],
            before_after("scheduler.changes.improvements", c.urls_with_improvements_before,
                         c.urls_with_improvements_after),
            palette.muted_foreground);
  // Entry i here, tints[i] and count_lines_[i] belong together, so a count that is added or moved
  // must change in all three. The broken figure comes from shown_broken(), not from the
  // newly_broken field.
  const std::pair<std::string_view, std::uint64_t> counts[] = {
      {"scheduler.changes.lost_indexable", c.lost_indexable},
      {"scheduler.changes.new_broken", c.shown_broken()},
      {"scheduler.changes.new_findings", c.new_findings.size()},
      {"scheduler.changes.resolved_findings", c.resolved_findings.size()}};
  const QColor tints[] = {palette.danger, palette.danger, palette.warning, palette.success};
  bool any = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [key, n] = counts[i];
    // Counts of 0, 0, 3 and 0 leave just the third line visible. With four zeros the whole list is
    // hidden, so that it takes no spacing in the column.
    any = any || n > 0;
    show_line(count_lines_[i], n > 0 ? std::optional(ui::qtext(translate_plural(key, n).view())) : std::nullopt,
              tints[i]);
  }
  counts_->setVisible(any);
  QStringList reasons;
  for (const std::string& reason : c.reasons) reasons << QString::fromStdString(change_reason_label(reason));
  // Reasons are shown only beside a regression; a summary that lists some without being one keeps
  // them hidden.
  reasons_->setVisible(c.regression && !c.reasons.empty());
  reasons_->setText(reasons.join(QStringLiteral("  ·  ")));
  set_text_colour(reasons_, palette.muted_foreground);
}

// --- The new-schedule form -------------------------------------------------------------

NewTaskForm::NewTaskForm(SchedulerScreen* screen, std::optional<service::ScheduleRow> editing)
    : QWidget(screen), screen_(screen), editing_(std::move(editing)) {
  // Serves two uses. With a row in editing_ the form takes that row's values; without one it
  // starts hidden and waits until open_form_dialog() puts it in a dialog. render() runs last
  // because it needs all seven entries of fields_ and the choices read from the row.
  setObjectName(QStringLiteral("new-task-form"));
  const ui::UiPalette palette = ui_palette();
  auto make = [this](const char* id, const QString& text) {
    auto* input = new QLineEdit(text, this);
    input->setObjectName(QString::fromLatin1(id));
    return input;
  };
  name_ = make("sc-name", QString());
  url_ = make("sc-url", QString());
  url_->setPlaceholderText(QStringLiteral("https://example.com/"));
  webhook_ = make("sc-webhook", QString());
  // The time starts as real text, not just as a placeholder, so a daily or weekly schedule whose
  // time is left untouched is sent with 06:00.
  time_ = make("sc-time", QStringLiteral("06:00"));
  time_->setPlaceholderText(QStringLiteral("06:00"));
  // Takes the setter as a member pointer so that the three pickers share one callback. Each button
  // is a child of the form, so the captured this outlives it.
  auto picker = [this](const char* id, void (NewTaskForm::*set)(std::size_t)) {
    return new ui::ChoiceButton(QString::fromLatin1(id), [this, set](std::size_t i) { (this->*set)(i); }, this);
  };
  cadence_picker_ = picker("sc-cad", &NewTaskForm::set_cadence);
  weekday_picker_ = picker("sc-day", &NewTaskForm::set_weekday);
  export_picker_ = picker("sc-exp", &NewTaskForm::set_export);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(ui::rem_px(palette, 0.75));
  // The positions matter: render() pairs entry i with its text keys and hides entries 4 and 5, the
  // weekday and the time, by number. The flag must be true exactly where render() has a hint key.
  fields_ = {add_field(name_, false),           add_field(url_, false),           add_field(webhook_, true),
             add_field(cadence_picker_, false), add_field(weekday_picker_, false), add_field(time_, false),
             add_field(export_picker_, true)};
  // Tab goes down the form as it reads; the pickers were made after the time field.
  const std::array<QWidget*, 7> order{name_, url_, webhook_, cadence_picker_, weekday_picker_, time_, export_picker_};
  for (std::size_t i = 1; i < order.size(); ++i) QWidget::setTabOrder(order[i - 1], order[i]);
  error_label_ = text_at(QString(), 0.75, palette, this, palette.danger);
  error_label_->setObjectName(QStringLiteral("sc-error"));
  layout->addWidget(error_label_);
  if (editing_) {
    const NewTaskInputs in = edit_inputs(*editing_);
    name_->setText(QString::fromStdString(in.name));
    url_->setText(QString::fromStdString(in.url));
    // A crawl of a saved profile has no start URL of its own. Its field then only names the
    // profile and cannot be typed in, and the edit request leaves the URL out.
    url_->setEnabled(edits_start_url(*editing_));
    webhook_->setText(QString::fromStdString(in.webhook));
    time_->setText(QString::fromStdString(in.time));
    cadence_ = in.cadence;
    weekday_ = in.weekday;
    export_ = in.export_choice;
    // Remembered from the opening and not worked out again later: once the user picks another
    // entry, the "keep" entry must stay in the list so that they can go back to it. A schedule
    // stored as every 12 hours, for example, opens on that entry.
    keeps_cadence_ = cadence_ == kKeptChoice;
    keeps_exports_ = export_ == kKeptChoice;
  } else {
    hide();
  }
  render();
}

// Puts the control in a box with its label, so that hiding the box hides all of it at once. The
// hint is assigned only when asked for, and render() tests the pointer, so Field has to start it
// as null. The texts are left empty for render().
NewTaskForm::Field NewTaskForm::add_field(QWidget* control, bool with_hint) {
  const ui::UiPalette palette = ui_palette();
  Field field;
  field.box = new QWidget(this);
  QVBoxLayout* column = column_layout(field.box, palette, 0.25);
  field.label = text_at(QString(), 0.875, palette, field.box, QColor(), QFont::Medium);
  column->addWidget(field.label);
  if (with_hint) {
    field.hint = text_at(QString(), 0.75, palette, field.box, palette.muted_foreground);
    column->addWidget(field.hint);
  }
  control->setParent(field.box);
  column->addWidget(control);
  layout()->addWidget(field.box);
  return field;
}

void NewTaskForm::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) render();
}

// The same form object serves every new schedule. The name, the start URL and the old error are
// cleared; the webhook, time, cadence, weekday and export stay as they were last set.
void NewTaskForm::reset_for_opening() {
  name_->clear();
  url_->clear();
  error_.reset();
  render();
}

// Passes on the raw field texts. Trimming and checking belong to new_schedule_request() and
// schedule_edit_request(), so the form itself judges nothing.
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

// Limits the index to the entries on offer. The "keep" entry makes the list one longer, so the
// highest index is then size() instead of size() - 1: six keys would give 0 to 5 without it and 0
// to 6 with it.
void NewTaskForm::set_cadence(std::size_t index) {
  cadence_ = std::min<std::size_t>(index, kCadenceKeys.size() - (keeps_cadence_ ? 0 : 1));
  render();
}
// There is no "keep" entry for the weekday: when a stored cadence is kept, its day is kept with it
// and this field is hidden.
void NewTaskForm::set_weekday(std::size_t index) {
  weekday_ = std::min<std::size_t>(index, kWeekdayKeys.size() - 1);
  render();
}
void NewTaskForm::set_export(std::size_t index) {
  export_ = std::min<std::size_t>(index, kExportKeys.size() - (keeps_exports_ ? 0 : 1));
  render();
}

// The "keep" entry goes last so that the fixed entries hold their indexes, which the request and
// render() rely on. The flag is raised only in the constructor's editing branch, so editing_ holds
// a row whenever it is read here.
std::vector<QString> NewTaskForm::cadence_labels() const {
  std::vector<QString> labels = texts_of(kCadenceKeys);
  if (keeps_cadence_) {
    labels.push_back(ui::tr_key("scheduler.form.keep", {arg("what", cadence_text(editing_->spec))}));
  }
  return labels;
}

// Built like the cadence labels. A row that exports only the response codes as CSV, for example,
// matches no fixed entry, so its own export text stands in the last one.
std::vector<QString> NewTaskForm::export_labels() const {
  std::vector<QString> labels = texts_of(kExportKeys);
  if (keeps_exports_) labels.push_back(ui::tr_key("scheduler.form.keep", {arg("what", exports_text(editing_->exports))}));
  return labels;
}

// Writes every text, choice and colour from the members, so it can follow any change of state,
// language or theme. What the user typed is not touched.
void NewTaskForm::render() {
  const ui::UiPalette palette = ui_palette();
  name_->setPlaceholderText(ui::tr_key("scheduler.form.name_placeholder"));
  webhook_->setPlaceholderText(ui::tr_key("scheduler.form.webhook_placeholder"));
  // One pair for each entry of fields_, in the same order; an empty second key means that the
  // field has no hint.
  const std::pair<std::string_view, std::string_view> texts[] = {
      {"scheduler.form.name", {}},
      {"scheduler.form.url", {}},
      {"scheduler.form.webhook", "scheduler.form.webhook_hint"},
      {"scheduler.form.repeats", {}},
      {"scheduler.form.on", {}},
      {"scheduler.form.at", {}},
      {"scheduler.form.after_crawl.label", "scheduler.form.after_crawl.hint"}};
  for (std::size_t i = 0; i < fields_.size(); ++i) {
    fields_[i].label->setText(ui::tr_key(texts[i].first));
    set_text_colour(fields_[i].label, palette.foreground);
    if (fields_[i].hint) {
      fields_[i].hint->setText(ui::tr_key(texts[i].second));
      set_text_colour(fields_[i].hint, palette.muted_foreground);
    }
  }
  const std::vector<QString> cadences = cadence_labels();
  ui::set_choice_by_index(cadence_picker_, cadence_, QString(), cadences);
  const std::vector<QString> weekdays = texts_of(kWeekdayKeys);
  ui::set_choice_by_index(weekday_picker_, weekday_, QString(), weekdays);
  const std::vector<QString> exports = export_labels();
  ui::set_choice_by_index(export_picker_, export_, QString(), exports);
  // The weekday only for a weekly cadence, the time for a daily or weekly one.
  const bool day_shown = cadence_ == 3;
  const bool time_shown = cadence_ == 2 || cadence_ == 3;
  // Has to be read before the setVisible() calls below. isVisibleTo() tells whether a box would
  // show inside the form, even while the form itself is hidden, when isVisible() would be false
  // for every box. Daily to weekly counts as a change because the weekday appears; every hour to
  // every 6 hours does not.
  const bool fields_change = fields_[4].box->isVisibleTo(this) != day_shown ||
                             fields_[5].box->isVisibleTo(this) != time_shown;
  fields_[4].box->setVisible(day_shown);
  fields_[5].box->setVisible(time_shown);
  // A dialog keeps the height of its tallest form unless told: it fits the fields it shows now.
  if (fields_change && isVisible()) {
    // Once the hidden fields have left the layouts, which happens on their posted layout requests.
    if (auto* dialog = qobject_cast<QDialog*>(window())) QTimer::singleShot(0, dialog, &QWidget::adjustSize);
  }
  theme_inputs(this);
  error_label_->setVisible(error_.has_value());
  error_label_->setText(QString::fromStdString(error_.value_or(std::string())));
  set_text_colour(error_label_, palette.danger);
}

// Returns true when the dialog may close. Wrong input is caught first and never reaches the
// screen; after that the backend can still refuse. Either way the reason ends up in error_ and the
// typed values stay in place.
bool NewTaskForm::submit() {
  std::optional<std::string> refused;
  if (editing_) {
    // Compared with the row as it was when the form opened, not with a newer one, so only what the
    // user changed is sent and another program's later change to an untouched field is not written
    // back.
    const auto request = schedule_edit_request(inputs(), *editing_);
    if (!request) {
      // The request functions give a translation key, which becomes text here. A refusal from the
      // screen further down is already text and is shown as it is.
      error_ = translate(request.error()).str();
      render();
      return false;
    }
    if (!screen_) return true;
    refused = screen_->edit_schedule(editing_->id, request.value());
  } else {
    const core::Result<NewSchedule, std::string_view> request = new_schedule_request(inputs());
    if (!request) {
      error_ = translate(request.error()).str();
      render();
      return false;
    }
    if (!screen_) return true;
    refused = screen_->add_schedule(request.value());
  }
  // On success this is empty, which also clears the error left by an earlier attempt.
  error_ = refused;
  render();
  return !refused;
}

// --- A row -----------------------------------------------------------------------------

ScheduleRowView::ScheduleRowView(SchedulerScreen* screen, std::string id, const ui::UiPalette& palette)
    : screen_(screen), id_(std::move(id)) {
  // A QWidget subclass paints the background and border of its style sheet only with this
  // attribute; without it the frame set in update_row() would not appear.
  setAttribute(Qt::WA_StyledBackground);
  QHBoxLayout* line = row_layout(this, palette, 1);
  const int pad = ui::rem_px(palette, 0.875);
  line->setContentsMargins(pad, pad, pad, pad);

  // This column takes whatever width the fixed cells leave. With a minimum of 0 and an ignored
  // size hint, a long name or address cannot widen the row; it is cut instead.
  auto* main = new QWidget(this);
  main->setMinimumWidth(0);
  main->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  QVBoxLayout* column = column_layout(main, palette, 0.25);
  title_ = new QWidget(main);
  QHBoxLayout* title_row = row_layout(title_, palette, 0.5);
  name_ = text_at(QString(), 0.875, palette, title_, QColor(), QFont::DemiBold, false);
  // A long name is cut with an ellipsis before the badge, not clipped by the column.
  name_->setMinimumWidth(1);
  title_row->addWidget(name_);
  kind_ = ui::tinted_badge(QString(), palette.muted_foreground, palette, title_);
  title_row->addWidget(kind_);
  title_row->addStretch(1);
  // The title can change width without this row calling update_row(), so its resize events are
  // watched to fit the name again.
  title_->installEventFilter(this);
  column->addWidget(title_);
  target_ = text_at(QString(), 0.75, palette, main, palette.muted_foreground, QFont::Normal, false);
  shrink_with_ellipsis(target_);
  column->addWidget(target_);
  webhook_ = text_at(QString(), 0.75, palette, main, palette.muted_foreground);
  column->addWidget(webhook_);
  does_not_run_ = text_at(QString(), 0.75, palette, main, palette.danger);
  column->addWidget(does_not_run_);
  changes_ = new ChangeSummaryView(palette, main);
  column->addWidget(changes_);
  // The click handlers keep this guarded pointer and test it before each call; it turns null when
  // the screen is destroyed.
  QPointer<SchedulerScreen> self(screen);
  compare_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Outline, palette, main,
                            QStringLiteral("icons/git-compare.svg"));
  connect(compare_, &QPushButton::clicked, this, [this, self] {
    // Read at the click, so it is the pair from the latest update_row(). It can be empty, in which
    // case nothing happens.
    if (self && pair_) self->compare_runs(pair_->first, pair_->second);
  });
  column->addWidget(compare_, 0, Qt::AlignLeft);
  last_run_ = text_at(QString(), 0.75, palette, main);
  column->addWidget(last_run_);
  line->addWidget(main, 1);

  when_ = new QWidget(this);
  when_->setFixedWidth(kWhenWidth);
  QVBoxLayout* when_column = column_layout(when_, palette, 0.125);
  when_cadence_ = text_at(QString(), 0.875, palette, when_, QColor(), QFont::Normal, false);
  when_column->addWidget(when_cadence_);
  when_next_ = text_at(QString(), 0.75, palette, when_, palette.muted_foreground, QFont::Normal, false);
  when_column->addWidget(when_next_);
  // Every column after the main one keeps to the row's top: a row that
  // grows (a webhook, a run's changes) moves none of its buttons.
  line->addWidget(when_, 0, Qt::AlignTop);
  cadence_ = text_at(QString(), 0.875, palette, this, QColor(), QFont::Normal, false);
  cadence_->setFixedWidth(kCadenceWidth);
  line->addWidget(cadence_, 0, Qt::AlignTop);
  next_ = text_at(QString(), 0.875, palette, this, palette.muted_foreground, QFont::Normal, false);
  next_->setFixedWidth(kNextWidth);
  line->addWidget(next_, 0, Qt::AlignTop);
  exports_ = text_at(QString(), 0.875, palette, this, palette.muted_foreground, QFont::Normal, false);
  exports_->setFixedWidth(kExportsWidth);
  line->addWidget(exports_, 0, Qt::AlignTop);

  // The spinner and the run button take turns in a box of fixed size, so the buttons beside them
  // do not move when a run starts or ends.
  auto* slot = new QWidget(this);
  slot->setFixedSize(32, 32);
  QHBoxLayout* slot_row = row_layout(slot, palette, 0);
  spinner_ = ui::loading_spinner(palette.muted_foreground, ui::rem_px(palette, 1), slot);
  slot_row->addWidget(spinner_, 0, Qt::AlignCenter);
  run_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Ghost, palette, slot, QStringLiteral("icons/play.svg"));
  // A sign stands in when the icon could not be loaded, so the button is never blank.
  if (run_->icon().isNull()) run_->setText(QStringLiteral("▶"));
  connect(run_, &QPushButton::clicked, this, [this, self] {
    if (self) self->run_now(id_);
  });
  slot_row->addWidget(run_, 0, Qt::AlignCenter);
  line->addWidget(slot, 0, Qt::AlignTop);
  edit_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Ghost, palette, this, QStringLiteral("icons/pencil.svg"));
  if (edit_->icon().isNull()) edit_->setText(QStringLiteral("✎"));
  connect(edit_, &QPushButton::clicked, this, [this, self] {
    if (self) self->open_edit_dialog(id_);
  });
  line->addWidget(edit_, 0, Qt::AlignTop);
  remove_ = ui::kit_button(QString(), QString(), ui::ButtonStyle::Ghost, palette, this, QStringLiteral("icons/trash.svg"));
  connect(remove_, &QPushButton::clicked, this, [this, self] {
    if (self) self->confirm_delete(id_);
  });
  line->addWidget(remove_, 0, Qt::AlignTop);
  enabled_ = new ui::ToggleSwitch(QString(), false, palette, this);
  // The timer's lambda carries its own copy of the id and never reads the row, which may be gone
  // when it runs. With the screen as context, the call is dropped if the screen is destroyed
  // first.
  enabled_->on_change = [this, self](bool on) {
    // After the click: the reload that follows may move this row.
    if (self) QTimer::singleShot(0, self, [self, id = id_, on] {
      if (self) self->set_enabled(id, on);
    });
  };
  line->addWidget(enabled_, 0, Qt::AlignTop);
}

// Fills the kept widgets again from the row's current data; the screen calls it for every row at
// each render. Texts and colours are set each time because the language or theme may have changed
// as well as the data.
void ScheduleRowView::update_row(std::size_t position, const service::ScheduleRow& row, bool narrow,
                                 const ui::UiPalette& palette) {
  auto named = [position](QWidget* w, const char* id) {
    const QString name = ui::element_id(QString::fromLatin1(id), position);
    if (w->objectName() != name) w->setObjectName(name);
  };
  // Must come before the style sheet is built: the sheet selects the row by this name, and with a
  // stale name the frame would match nothing. Selecting by name also keeps the border off the
  // child widgets. Names follow the position, so deleting the first row renames the ones below it.
  named(this, "sc-row");
  const QString style = QStringLiteral("#%1 { background: %2; border: 1px solid %3; border-radius: %4px; }")
                            .arg(objectName(), ui::css(palette.background), ui::css(palette.border))
                            .arg(ui::rem_px(palette, 0.5));
  if (styleSheet() != style) setStyleSheet(style);
  named(compare_, "sc-cmp");
  named(exports_, "sc-exports");
  named(spinner_, "sc-running");
  named(run_, "sc-run");
  named(edit_, "sc-edit");
  named(remove_, "sc-del");
  named(enabled_, "sc-en");

  // The whole name is kept here because the label may hold a shortened one, which could not be
  // made longer again when the row widens.
  full_name_ = QString::fromStdString(row.name);
  set_text_colour(name_, palette.foreground);
  ui::tint_badge(kind_, ui::tr_key(row.is_download ? "scheduler.kind.download" : "scheduler.kind.crawl"),
                 palette.muted_foreground, palette);
  // Comes after the badge has its text, because the badge's width is taken off the room for the
  // name.
  fit_name();
  const QString target = QString::fromStdString(target_text(row));
  elide_to_width(target_, target);
  target_->setToolTip(target);
  set_text_colour(target_, palette.muted_foreground);
  webhook_->setVisible(row.alert_webhook.has_value());
  if (row.alert_webhook) webhook_->setText(ui::tr_key("scheduler.row.webhook", {arg("url", *row.alert_webhook)}));
  set_text_colour(webhook_, palette.muted_foreground);
  // A schedule stored past a limit fails at every run: said on its row, as
  // the console's list warns of it.
  named(does_not_run_, "sc-does-not-run");
  does_not_run_->setVisible(row.does_not_run.has_value());
  if (row.does_not_run) {
    does_not_run_->setText(ui::tr_key("scheduler.row.does_not_run", {arg("reason", *row.does_not_run)}));
  }
  set_text_colour(does_not_run_, palette.danger);
  const bool changes = row.last_result && row.last_result->changes;
  changes_->setVisible(changes);
  if (changes) changes_->set_summary(*row.last_result->changes, palette);
  pair_ = schedule_compare_pair(row);
  compare_->setVisible(pair_.has_value());
  compare_->setText(ui::tr_key("scheduler.row.compare"));
  compare_->setToolTip(ui::tr_key("scheduler.row.compare_tip"));
  // The message only decides whether there is a line at all; the words shown come from
  // run_result_text().
  const bool last = row.last_result && !row.last_result->message.empty();
  last_run_->setVisible(last);
  if (last) {
    last_run_->setText(ui::tr_key("scheduler.row.last_run", {arg("when", ui::format_date_time_text(row.last_run.value_or(""))),
                                                             arg("message", run_result_text(*row.last_result))}));
    // A run under way has neither succeeded nor failed: muted, as its spinner is.
    const std::optional<bool> ok = row.last_result->ok;
    set_text_colour(last_run_, !ok ? palette.muted_foreground : *ok ? palette.success : palette.danger);
  }

  const QString cadence = QString::fromStdString(cadence_text(row.spec));
  const QString next = QString::fromStdString(next_run_text(row.next));
  // Both forms get their texts below whatever the width, and only visibility differs. The narrow
  // form has no place for the exports.
  when_->setVisible(narrow);
  cadence_->setVisible(!narrow);
  next_->setVisible(!narrow);
  exports_->setVisible(!narrow);
  // Fixed cells: a longer text (a German one-time cadence, say) ends in "…"
  // and is whole in the tooltip instead of running into the next cell.
  auto fit = [](QLabel* label, const QString& text, int width) {
    // Measured against the constant and not the label's own width, which may not be laid out yet.
    // A text that fits needs no tooltip, so one left from a longer text is removed.
    set_elided_text(label, text, width);
    if (label->text() == text) label->setToolTip(QString());
  };
  fit(when_cadence_, cadence, kWhenWidth);
  fit(when_next_, next, kWhenWidth);
  fit(cadence_, cadence, kCadenceWidth);
  fit(next_, next, kNextWidth);
  const QString exports = QString::fromStdString(exports_text(row.exports));
  exports_->setToolTip(exports);
  exports_->setText(exports_->fontMetrics().elidedText(exports, Qt::ElideRight, kExportsWidth));
  for (QLabel* label : {when_cadence_, cadence_}) set_text_colour(label, palette.foreground);
  for (QLabel* label : {when_next_, next_, exports_}) set_text_colour(label, palette.muted_foreground);

  spinner_->setVisible(row.running);
  run_->setVisible(!row.running);
  run_->setToolTip(ui::tr_key("scheduler.row.run_now"));
  edit_->setToolTip(ui::tr_key("scheduler.row.edit"));
  remove_->setToolTip(ui::tr_key("scheduler.row.delete"));
  // The stored state wins: after a click, the reload brings the switch back in line with what the
  // backend holds.
  if (enabled_->isChecked() != row.enabled) enabled_->setChecked(row.enabled);
}

// Only watches: the event goes on to the title through the base class.
bool ScheduleRowView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == title_ && event->type() == QEvent::Resize) fit_name();
  return QWidget::eventFilter(watched, event);
}

// Shortens the name so that the badge stays visible after it. With a title 300 pixels wide, a
// badge of 60 and a spacing of 8, the name gets 232. It runs after each update and whenever the
// title is resized.
void ScheduleRowView::fit_name() {
  const int spacing = title_->layout()->spacing();
  const int room = title_->contentsRect().width() - kind_->sizeHint().width() - spacing;
  // Before the first layout the row has no width yet: the whole name until it has.
  if (title_->width() <= 1 || !title_->isVisible()) {
    name_->setText(full_name_);
    name_->setToolTip(QString());
    return;
  }
  set_elided_text(name_, full_name_, room);
  if (name_->text() == full_name_) name_->setToolTip(QString());
}

// --- The screen --------------------------------------------------------------------------

SchedulerScreen::SchedulerScreen(BackendHandle backend, QWidget* parent) : QWidget(parent), backend_(std::move(backend)) {
  // The widgets are built once here and get their texts in render(). The rows are read before the
  // first render() so that the list is there when the screen is first shown.
  setObjectName(QStringLiteral("screen-scheduler"));
  const ui::UiPalette palette = ui_palette();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* trailing = new QWidget;
  QHBoxLayout* trailing_row = row_layout(trailing, palette, 0.5);
  new_button_ = ui::kit_button(QStringLiteral("sc-new"), QString(), ui::ButtonStyle::Primary, palette, trailing,
                               QStringLiteral("icons/plus.svg"));
  connect(new_button_, &QPushButton::clicked, this, [this] { open_new_task_dialog(); });
  trailing_row->addWidget(new_button_);
  header_ = new HeaderBar(trailing, palette, this);
  // The link follows the subtitle on its line.
  QLabel* sub = header_->subtitle_label();
  // The subtitle's place in the header is given to a new line that holds both the subtitle and the
  // link. replaceWidget() hands back the old layout item, which the caller must delete; the label
  // itself is not deleted with it and moves into the line.
  auto* line = new QWidget(sub->parentWidget());
  QHBoxLayout* line_row = row_layout(line, palette, 0.5);
  delete static_cast<QVBoxLayout*>(sub->parentWidget()->layout())->replaceWidget(sub, line);
  sub->setParent(line);
  sub->setWordWrap(false);
  line_row->addWidget(sub);
  link_ = ui::text_link(QStringLiteral("sc-bg-link"), QString(),
                        [this] {
                          if (dispatch_action) dispatch_action(Action::OpenBackgroundService);
                        },
                        palette, line);
  // A link answers Enter as well as Space.
  link_->setAutoDefault(true);
  line_row->addWidget(link_);
  line_row->addStretch(1);
  column->addWidget(header_);

  list_ = new QScrollArea(this);
  list_->setObjectName(QStringLiteral("tasks"));
  list_->setWidgetResizable(true);
  list_->setFrameShape(QFrame::NoFrame);
  content_ = new QWidget;
  auto* rows = column_layout(content_, palette, 0.75);
  const int pad = ui::rem_px(palette, 1.25);
  rows->setContentsMargins(pad, pad, pad, pad);
  empty_ = new EmptyPanel(content_);
  empty_->setObjectName(QStringLiteral("empty-state"));
  rows->addWidget(empty_, 1);
  // Has to remain the last item of the layout, because render() finds it as count() - 1 to change
  // its stretch.
  rows->addStretch(1);
  rows_ = std::make_unique<ui::RetainedRows<ScheduleRowView>>(rows, 0);
  list_->setWidget(content_);
  column->addWidget(list_, 1);
  // One form for all new schedules, parked on the screen between dialogs. An edit makes a form of
  // its own.
  form_ = new NewTaskForm(this);
  schedules_ = backend_->list_schedules();
  connect(&ThemeNotifier::instance(), &ThemeNotifier::changed, this, [this] { render(); });
  check_background_service();
  // The screen is not visible yet, so this only marks a render as due.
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

// The layouts handle ordinary resizing. A render is needed only when the window crosses the narrow
// limit, since the rows then swap their cells.
void SchedulerScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  const bool narrow = (window() ? window()->width() : width()) < kNarrowWidth;
  if (narrow != narrow_rendered_) render();
}

// Used after the user's own actions. It renders even when the rows are unchanged, so that a
// control the backend did not follow, such as a switch, goes back to the stored state.
void SchedulerScreen::reload_schedules() {
  schedules_ = backend_->list_schedules();
  check_background_service();
  render();
}

// The light counterpart of reload_schedules(): without a difference nothing is drawn, and the
// background service is not asked.
void SchedulerScreen::refresh_schedules() {
  std::vector<service::ScheduleRow> fresh = backend_->list_schedules();
  if (same_schedule_rows(fresh, schedules_)) return;
  schedules_ = std::move(fresh);
  render();
}

// The backend is asked in a background task and the answer is applied to the screen later, so a
// render in the meantime uses the last known state.
void SchedulerScreen::check_background_service() {
  ui::spawn_backend_task<SchedulerScreen, Failable<BackgroundServiceStatus>>(
      this, backend_, [](Backend& backend) { return backend.background_service_status(); },
      [](SchedulerScreen& screen, Failable<BackgroundServiceStatus> status) {
        // A failed query becomes "unknown", which render() treats as not installed. The same
        // answer as before ends here without another render.
        const std::optional<bool> installed = status ? std::optional<bool>(status.value().installed) : std::nullopt;
        if (installed == screen.background_installed_) return;
        screen.background_installed_ = installed;
        screen.render();
      });
}

void SchedulerScreen::run_now(const std::string& id) {
  // A returned text means that the run was refused: it is shown as a notice and the rows are not
  // read again. On success the reload lets the row show the run.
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

// The dialog does not block, so the list may be reloaded while it is open. Only the id is kept for
// the deletion, never a row or its position.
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
  // The pair is stored before the move to the compare screen. If storing fails, the user stays
  // here and sees why.
  if (const Failable<void> stored = backend_->set_pending_open(previous, current); !stored) {
    push_notice(ui::ToastKind::Error, stored.error());
    return;
  }
  if (dispatch_action) dispatch_action(Action::GoCompare);
}

// The rows are read again whether or not the backend accepted. The refusal, empty on success, goes
// back to the form, which shows it and stays open.
std::optional<std::string> SchedulerScreen::add_schedule(const NewSchedule& request) {
  std::optional<std::string> refused = backend_->add_schedule(request);
  reload_schedules();
  return refused;
}

std::optional<std::string> SchedulerScreen::edit_schedule(const std::string& id, const ScheduleEdit& edit) {
  std::optional<std::string> refused = backend_->edit_schedule(id, edit);
  reload_schedules();
  return refused;
}

// Hosts both kinds of form. The dialog becomes the form's parent and deletes itself on closing, so
// an edit form goes with it.
void SchedulerScreen::open_form_dialog(NewTaskForm* form, const QString& id, const QString& title,
                                       const QString& confirm) {
  const ui::UiPalette palette = ui_palette();
  auto* dialog = new ui::KitDialog(title, 540, palette, window());
  dialog->setObjectName(id);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  form->setParent(dialog);
  dialog->body()->addWidget(form);
  form->show();
  theme_inputs(form);
  QPushButton* cancel = dialog->add_footer_button(QStringLiteral("sc-cancel"), ui::tr_key("scheduler.cancel"),
                                                  ui::ButtonStyle::Outline);
  connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  QPushButton* save = dialog->add_footer_button(QStringLiteral("sc-save"), confirm, ui::ButtonStyle::Primary);
  QPointer<NewTaskForm> held(form);
  connect(save, &QPushButton::clicked, dialog, [dialog, held] {
    // A refused submit leaves the dialog open with the error in the form. If the form is gone
    // there is nothing to send, and the dialog just closes.
    if (!held || held->submit()) dialog->accept();
  });
  // Without this the dialog would delete form_ along with itself, and the next new schedule would
  // use a dangling pointer. The finished signal comes while the form still exists, on save and on
  // cancel alike.
  if (form == form_) {
    // The form outlives each dialog: it goes back to the screen when one closes.
    QPointer<SchedulerScreen> self(this);
    connect(dialog, &QDialog::finished, this, [self, held] {
      if (self && held) {
        held->hide();
        held->setParent(self);
      }
    });
  }
  dialog->open();
}

void SchedulerScreen::open_new_task_dialog() {
  form_->reset_for_opening();
  open_form_dialog(form_, QStringLiteral("new-schedule-dialog"), ui::tr_key("scheduler.new.title"),
                   ui::tr_key("scheduler.new.confirm"));
}

void SchedulerScreen::open_edit_dialog(const std::string& id) {
  // Looks in the screen's own copy of the rows. An id that is no longer there opens nothing. The
  // form gets its own copy of the row, so a later reload does not change what the edit is compared
  // with.
  for (const service::ScheduleRow& row : schedules_) {
    if (row.id != id) continue;
    open_form_dialog(new NewTaskForm(this, row), QStringLiteral("edit-schedule-dialog"),
                     ui::tr_key("scheduler.edit.title"), ui::tr_key("scheduler.edit.confirm"));
    return;
  }
}

// Brings the header, the empty panel and all rows in line with the current state. Other methods
// change the members first and then call this.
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
  // Remembered so that resizeEvent() can tell when the window crosses the limit.
  narrow_rendered_ = narrow;
  const bool installed = background_installed_.value_or(false);

  header_->restyle(palette);
  header_->set_texts(ui::tr_key("scheduler.title"),
                     ui::tr_key(installed ? "scheduler.subtitle.background" : "scheduler.subtitle.app"));
  new_button_->setText(ui::tr_key("scheduler.new.button"));
  ui::style_kit_button(new_button_, ui::ButtonStyle::Primary, palette, QStringLiteral("icons/plus.svg"));
  link_->setText(ui::tr_key(installed ? "scheduler.background_link.settings" : "scheduler.background_link.install"));

  fill_background(content_, palette.background);
  empty_->setVisible(schedules_.empty());
  empty_->set(QStringLiteral("icons/calendar-clock.svg"), ui::tr_key("scheduler.empty.title"),
              ui::tr_key("scheduler.empty.body"), palette);
  // The list's end takes the free height only while rows stand above it.
  static_cast<QBoxLayout*>(content_->layout())->setStretch(content_->layout()->count() - 1, schedules_.empty() ? 0 : 1);
  std::vector<std::string> ids;
  for (const service::ScheduleRow& row : schedules_) ids.push_back(row.id);
  // Views are kept by schedule id, and the function given here makes one for an id that has none
  // yet. The result must be in the order of ids, because the loop below pairs view i with row i.
  const std::vector<ScheduleRowView*> views =
      rows_->sync(ids, [this, &palette](const std::string& id) { return new ScheduleRowView(this, id, palette); });
  for (std::size_t i = 0; i < views.size(); ++i) views[i]->update_row(i, schedules_[i], narrow, palette);
}

}  // namespace quarnel::app::screens
