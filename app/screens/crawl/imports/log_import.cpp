/*
 * Runs the import of web-server logs from the first choice of files to the summary, with the
 * screen's `log_import` as the one place where dialog and import meet. The dialog's handlers
 * change that state, directly or through the operations at the end, and `render` picks one view
 * from it and fills that view in. `run_log_import` hands copies of the choices to a task; the task
 * reports progress through a mutex-guarded cell, and the step it returns writes the outcome back
 * into the state. Opening comes first, because it resets the state that paths, host and format are
 * then written to.
 */
#include "app/screens/crawl/imports/log_import.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "analysis/logs/log_findings.h"
#include "app/screens/crawl/detail/link_labels.h"
#include "app/screens/crawl/filter_menu.h"
#include "app/screens/crawl/imports/import_dialog_parts.h"
#include "app/screens/crawl/tone.h"
#include "app/window/theme.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/progress_bar.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {
namespace {

// The dialog follows the screen's state whenever that state changes, and a
// short timer while an import runs to move its progress.
class LogImportDialog : public ImportDialog {
 public:
  // The build calls add to the content column in the order they run, so their sequence is the
  // layout from top to bottom. `render` comes last because it touches widgets of each part, the
  // footer buttons and the timer included, and would meet null pointers any earlier.
  LogImportDialog(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent)
      : ImportDialog(screen, ui::tr_key("crawl.logs.dialog.title"), QStringLiteral("logs-import-dialog"), palette,
                     parent) {
    content()->setSpacing(ui::rem_px(palette, 0.75));
    QWidget* holder = content_widget();
    guide_ = new QWidget(holder);
    auto* guide = new QVBoxLayout(guide_);
    guide->setContentsMargins(0, 0, 0, 0);
    guide->setSpacing(ui::rem_px(palette, 0.25));
    guide->addWidget(text_of(ui::tr_key("crawl.logs.dialog.guide"), 0.75, palette.muted_foreground, palette, guide_));
    guide->addWidget(text_of(ui::tr_key("crawl.logs.dialog.ua_note"), 0.75, palette.muted_foreground, palette, guide_));
    content()->addWidget(guide_);
    needs_crawl_ = needs_crawl_line(palette, holder);
    content()->addWidget(needs_crawl_);
    build_progress(palette);
    build_form(palette);
    summary_ = new QWidget(holder);
    // A layout constructed with a widget installs itself there and is owned by it, which is why
    // `layout()` on the next line is not null.
    new QVBoxLayout(summary_);
    summary_->layout()->setContentsMargins(0, 0, 0, 0);
    content()->addWidget(summary_);
    build_footer();
    ticker_ = new QTimer(this);
    // The import's progress reports emit no change signal, so this poll, ten times a second, is
    // what makes the bar move.
    ticker_->setInterval(100);
    connect(ticker_, &QTimer::timeout, this, &LogImportDialog::render);
    render();
  }

  // Runs on state changes and on timer ticks alike, so it has to be repeatable: it derives
  // everything from the state and keeps no record of the view it showed before.
  void render() override {
    if (!screen_) return;
    const LogImportDialogState& state = screen_->log_import;
    const bool crawl_open = screen_->backend->current_crawl_id().has_value();
    const LogImportView view = log_import_view(state, crawl_open);
    if (view == LogImportView::progress) {
      // Starting an active QTimer restarts its interval. With the check, a state change in the
      // middle of a run does not push the next tick back.
      if (!ticker_->isActive()) ticker_->start();
    } else {
      ticker_->stop();
    }
    const ui::UiPalette palette = palette_in_use();
    guide_->setVisible(view != LogImportView::summary);
    QWidget* shown = needs_crawl_;
    switch (view) {
      case LogImportView::needs_crawl: shown = needs_crawl_; break;
      case LogImportView::progress: shown = progress_; update_progress(); break;
      case LogImportView::form: shown = form_; update_form(palette); break;
      // `update_summary` dereferences `state.summary` without a test. It may only be reached from
      // here, since `log_import_view` answers `summary` only when that value is set.
      case LogImportView::summary: shown = summary_; update_summary(palette); break;
    }
    cancel_->setVisible(view == LogImportView::progress);
    dismiss_->setVisible(view == LogImportView::form);
    run_->setVisible(view == LogImportView::form);
    // `run_log_import` tests for empty paths again, because it can also be called without this
    // button.
    run_->setEnabled(!state.paths.empty());
    close_->setVisible(view == LogImportView::needs_crawl || view == LogImportView::summary);
    show_view(shown, {needs_crawl_, progress_, form_, summary_}, view == LogImportView::progress);
  }

 private:
  void build_progress(const ui::UiPalette& palette) {
    progress_ = new QWidget(content_widget());
    auto* column = new QVBoxLayout(progress_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::rem_px(palette, 0.75));
    bar_ = new QProgressBar(progress_);
    bar_->setObjectName(QStringLiteral("logs-import-progress"));
    bar_->setRange(0, 100);
    bar_->setTextVisible(false);
    bar_->setFixedHeight(8);
    ui::style_progress_bar(bar_, palette);
    column->addWidget(bar_);
    progress_text_ = text_of(QString(), 0.8125, palette.foreground, palette, progress_);
    column->addWidget(progress_text_);
    content()->addWidget(progress_);
  }

  // Expects an import to be running, or at least the cell to exist. The lock covers just the two
  // copies, so the importing task is never held up by widget work.
  void update_progress() {
    float fraction = 0;
    std::string file;
    {
      std::lock_guard lock(screen_->log_import.progress->mutex);
      fraction = screen_->log_import.progress->fraction;
      file = screen_->log_import.progress->file;
    }
    // The bar clamps and truncates while the text rounds and does not clamp. A fraction of 0.678
    // sets the bar to 67 beside a text of 68 percent, and 1.2 gives a full bar beside 120 percent.
    const int value = static_cast<int>(std::clamp(fraction * 100.0f, 0.0f, 100.0f));
    // Many ticks fall within the same whole percent, and those leave the bar untouched.
    if (bar_->value() != value) bar_->setValue(value);
    progress_text_->setText(ui::qtext(log_progress_text(fraction, file)));
  }

  // Builds the static parts once and leaves the host hint, format text, current import and error
  // empty. `update_form` fills them from the state at each render, so a handler here only needs to
  // change the state.
  void build_form(const ui::UiPalette& palette) {
    form_ = new QWidget(content_widget());
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::rem_px(palette, 0.75));
    // The handlers hold a guarded pointer, which turns null when the screen is destroyed, so a
    // late click or file choice finds nothing to act on instead of a dangling reference.
    QPointer<CrawlScreen> self(screen_);
    // One width is measured over all three labels and passed to each row, so that the fields start
    // at the same x position. A new row needs its label in this list as well.
    const int label_width = label_column_width({ui::tr_key("crawl.logs.dialog.files"), ui::tr_key("crawl.logs.dialog.host"),
                                                ui::tr_key("crawl.logs.dialog.format")},
                                               150, 220, palette);
    // Files.
    files_ = new FileChoiceBlock(
        FileChoice{QStringLiteral("logs-choose"), "crawl.logs.dialog.choose", "crawl.logs.dialog.change",
                   QStringLiteral("logs-prompt"), "crawl.logs.dialog.choose_prompt", true, "crawl.logs.dialog.no_files",
                   QStringLiteral("logs-path")},
        [self](std::vector<std::string> paths) {
          if (self) set_log_paths(*self, std::move(paths));
        },
        palette, form_);
    column->addWidget(labelled_row(ui::tr_key("crawl.logs.dialog.files"), label_width, files_, palette, form_));
    // Host.
    auto* host = new QWidget(form_);
    auto* host_column = new QVBoxLayout(host);
    host_column->setContentsMargins(0, 0, 0, 0);
    host_column->setSpacing(ui::rem_px(palette, 0.25));
    host_ = held_input(QStringLiteral("logs-host"), ui::tr_key("crawl.logs.dialog.host_placeholder"),
                       [this](std::string text) {
                         // Typing updates the state without emitting `changed`, so a keystroke
                         // does not cause a render. The text is stored as typed; `run_log_import`
                         // trims it.
                         if (screen_) screen_->log_import.host_input = std::move(text);
                       },
                       palette, host);
    host_column->addWidget(host_);
    host_hint_ = text_of(QString(), 0.75, palette.muted_foreground, palette, host);
    host_column->addWidget(host_hint_);
    column->addWidget(labelled_row(ui::tr_key("crawl.logs.dialog.host"), label_width, host, palette, form_));
    // Format.
    auto* format = new QWidget(form_);
    auto* format_column = new QVBoxLayout(format);
    format_column->setContentsMargins(0, 0, 0, 0);
    format_column->setSpacing(ui::rem_px(palette, 0.25));
    // The handlers below each capture a copy of this list, so the index the menu reports refers to
    // the same order the menu was built from.
    const std::vector<CodedChoice> formats = log_format_choices();
    format_button_ = as_dropdown(
        ui::kit_button(QStringLiteral("logs-format"), QString(), ui::ButtonStyle::Outline, palette, format,
                       QStringLiteral("icons/chevron-down.svg")),
        240,
        [self, formats] {
          return self ? coded_menu(formats, static_cast<std::uint8_t>(self->log_import.format)) : std::vector<MenuEntry>{};
        },
        [self, formats](std::size_t choice) {
          // `choice` is a position in the list, not a format code. The bounds check must come
          // before it is used as an index, and the code is then read from the entry found there.
          if (!self || choice >= formats.size()) return;
          self->log_import.format = static_cast<service::LogFormat>(formats[choice].code);
          // The button's text is not set here: the signal leads to a render, and `update_form`
          // writes the label of the new format.
          Q_EMIT self->changed();
        });
    format_column->addWidget(format_button_, 0, Qt::AlignLeft);
    format_column->addWidget(text_of(ui::tr_key("crawl.logs.dialog.format_hint"), 0.75, palette.muted_foreground,
                                     palette, format));
    column->addWidget(labelled_row(ui::tr_key("crawl.logs.dialog.format"), label_width, format, palette, form_));
    current_ = text_of(QString(), 0.8125, palette.foreground, palette, form_);
    column->addWidget(current_);
    column->addWidget(text_of(ui::tr_key("crawl.logs.dialog.replaces"), 0.75, palette.muted_foreground, palette, form_));
    error_ = text_of(QString(), 0.8125, palette.danger, palette, form_);
    error_->setObjectName(QStringLiteral("logs-import-error"));
    column->addWidget(error_);
    content()->addWidget(form_);
  }

  // Copies state to widgets, never the other way. It runs on every render of the form, so text set
  // on these widgets elsewhere lasts only until the next change of state.
  void update_form(const ui::UiPalette&) {
    const LogImportDialogState& state = screen_->log_import;
    files_->set_paths(state.paths);
    sync_input(host_, state.host_input);
    // The start host appears only as a hint under the field. It is not put into the input, so an
    // untouched field still means that no host was given.
    host_hint_->setText(state.start_host
                            ? ui::tr_key("crawl.logs.dialog.host_hint", {arg("host", *state.start_host)})
                            : ui::tr_key("crawl.logs.dialog.host_hint_none"));
    format_button_->setText(ui::qtext(log_format_label(state.format)));
    current_->setVisible(state.current.has_value());
    if (state.current) current_->setText(ui::qtext(current_import_text(*state.current)));
    error_->setVisible(state.error.has_value());
    if (state.error) error_->setText(ui::qtext(*state.error));
  }

  // Adds one label and value pair. The fixed label width lines the values up across rows, which
  // are separate layouts and share no column otherwise; the value takes the remaining width.
  void summary_row(QVBoxLayout* column, const QString& label, QWidget* value, const ui::UiPalette& palette) {
    auto* row = new QHBoxLayout();
    row->setSpacing(ui::rem_px(palette, 0.5));
    QLabel* name = text_of(label, 0.8125, palette.muted_foreground, palette, summary_body());
    name->setFixedWidth(250);
    row->addWidget(name, 0, Qt::AlignTop);
    row->addWidget(value, 1);
    column->addLayout(row);
  }

  // The summary of an import: its rows are the result's, built once per result.
  void update_summary(const ui::UiPalette& palette) {
    const service::LogImportResult& result = *screen_->log_import.summary;
    // This list is the content handed to `fresh_summary`, not what is laid out below. Formats and
    // readings are appended so that results which differ only there do not look alike.
    std::vector<std::pair<std::string, std::string>> rows = log_summary_rows(result);
    for (const auto& [file, name] : result.formats) rows.emplace_back(file, log_format_display_name(name));
    for (const auto& [id, count] : result.readings) rows.emplace_back(reading_label(id), reading_value(result, id, count));
    QVBoxLayout* column = fresh_summary(summary_, std::move(rows), 0.25);
    // Null means there is no column to fill, so the widgets already in place stay. This matters
    // because each render of the summary view comes through here.
    if (column == nullptr) return;
    QWidget* body = summary_body();
    column->addWidget(text_of(ui::tr_key("crawl.logs.dialog.summary.title"), 0.875, palette.foreground, palette,
                              body, QFont::DemiBold));
    const std::vector<std::pair<std::string, std::string>> lines = log_summary_rows(result);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      summary_row(column, ui::qtext(lines[i].first),
                  text_of(ui::qtext(lines[i].second), 0.8125, palette.foreground, palette, body), palette);
      // The formats belong under the files row, which `log_summary_rows` puts at index 0.
      // Reordering the rows there would move this block under another label.
      if (i == 0 && !result.formats.empty()) {
        auto* formats = new QWidget(body);
        auto* format_lines = new QVBoxLayout(formats);
        format_lines->setContentsMargins(0, 0, 0, 0);
        format_lines->setSpacing(2);
        for (const auto& [file, name] : result.formats) {
          format_lines->addWidget(text_of(ui::qtext(file + " \u2014 " + log_format_display_name(name)), 0.8125,
                                          palette.foreground, palette, formats));
        }
        summary_row(column, ui::tr_key("crawl.logs.dialog.summary.formats"), formats, palette);
      }
    }
    if (result.summary.urls_capped) {
      column->addWidget(
          text_of(ui::tr_key("crawl.logs.dialog.summary.capped"), 0.8125, palette.warning, palette, body));
    }
    if (!result.readings.empty()) {
      // A heading over the findings' rows, not a row without a value.
      column->addSpacing(ui::rem_px(palette, 0.25));
      QLabel* readings = text_of(ui::tr_key("crawl.logs.dialog.summary.readings"), 0.8125, palette.foreground,
                                 palette, body, QFont::DemiBold);
      readings->setObjectName(QStringLiteral("logs-summary-readings"));
      column->addWidget(readings);
      for (const auto& [id, count] : result.readings) {
        summary_row(column, ui::qtext(reading_label(id)),
                    text_of(ui::qtext(reading_value(result, id, count)), 0.8125, palette.foreground, palette, body),
                    palette);
      }
    }
    column->addSpacing(ui::rem_px(palette, 0.5));
    column->addWidget(
        text_of(ui::tr_key("crawl.logs.dialog.replaces"), 0.75, palette.muted_foreground, palette, body));
    // The height is fitted only after a rebuild, once all rows are in, since the number of rows
    // varies with the formats and readings.
    fit_height(this);
  }

  // Creates the buttons for all views at once, and `render` shows those that suit the current one.
  // Two carry the same cancel label but act differently: `cancel_` asks the running import to stop
  // and leaves the dialog open, while `dismiss_` closes the form without an import.
  void build_footer() {
    QPointer<CrawlScreen> self(screen_);
    cancel_ = add_footer_button(QStringLiteral("logs-import-cancel"), ui::tr_key("app.cancel"), ui::ButtonStyle::Outline);
    connect(cancel_, &QPushButton::clicked, this, [self] {
      if (self) cancel_log_import(*self);
    });
    dismiss_ = add_footer_button(QStringLiteral("logs-import-dismiss"), ui::tr_key("app.cancel"),
                                 ui::ButtonStyle::Outline);
    connect(dismiss_, &QPushButton::clicked, this, &QDialog::reject);
    run_ = add_footer_button(QStringLiteral("logs-import-run"), ui::tr_key("crawl.logs.dialog.submit"),
                             ui::ButtonStyle::Primary);
    connect(run_, &QPushButton::clicked, this, [self] {
      if (self) run_log_import(*self);
    });
    close_ = add_footer_button(QStringLiteral("logs-import-close"), ui::tr_key("crawl.logs.dialog.close"),
                               ui::ButtonStyle::Primary);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  }

  // The pointers below do not own their widgets; Qt's parent tree does. The constructor's build
  // calls assign them before the first render, and they are not reassigned afterwards.
  QWidget* guide_ = nullptr;
  QWidget* needs_crawl_ = nullptr;
  QWidget* progress_ = nullptr;
  QProgressBar* bar_ = nullptr;
  QLabel* progress_text_ = nullptr;
  QWidget* form_ = nullptr;
  FileChoiceBlock* files_ = nullptr;
  QLineEdit* host_ = nullptr;
  QLabel* host_hint_ = nullptr;
  QPushButton* format_button_ = nullptr;
  QLabel* current_ = nullptr;
  QLabel* error_ = nullptr;
  QWidget* summary_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* dismiss_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* close_ = nullptr;
  QTimer* ticker_ = nullptr;
};

}  // namespace

// The order of the tests sets the priority. Without an open crawl nothing else counts, even a
// summary still held; a running import hides both form and summary; and the form is what remains
// when there is no result. An error therefore shows on the form, as a failed run leaves no
// summary.
LogImportView log_import_view(const LogImportDialogState& state, bool crawl_open) {
  if (!crawl_open) return LogImportView::needs_crawl;
  if (state.running) return LogImportView::progress;
  if (!state.summary) return LogImportView::form;
  return LogImportView::summary;
}

// Both ends are needed for a range. With only a first or only a last time the result is the bare
// dash, not half a window.
std::string log_window_text(const service::LogImportSummary& summary) {
  if (!summary.first || !summary.last) return "\u2013";
  return format_local_time(*summary.first) + " \u2013 " + format_local_time(*summary.last);
}

// Takes the name as the result gives it, not the enum. A name without a case here is shown as it
// is, so a new format still displays something.
std::string log_format_display_name(std::string_view format_name) {
  if (format_name == "w3c") return "W3C Extended";
  if (format_name == "combined") return "Combined";
  return std::string(format_name);
}

std::string log_format_label(service::LogFormat format) {
  switch (format) {
    case service::LogFormat::combined: return ui::tr_str("crawl.logs.dialog.format.combined");
    case service::LogFormat::w3c: return ui::tr_str("crawl.logs.dialog.format.w3c");
    // Covers `automatic` and any value without a case of its own, so the function returns a label
    // for every input.
    default: return ui::tr_str("crawl.logs.dialog.format.auto");
  }
}

std::vector<CodedChoice> log_format_choices() {
  // The codes must equal the numeric values of `service::LogFormat`, because the dialog casts the
  // enum to a code to open the menu and casts the chosen code back to the enum.
  return {{0, log_format_label(service::LogFormat::automatic)},
          {1, log_format_label(service::LogFormat::combined)},
          {2, log_format_label(service::LogFormat::w3c)}};
}

std::string current_import_text(const service::LogImportResult& current) {
  const std::uint64_t files = current.summary.files.size();
  return ui::tr_plural("crawl.logs.dialog.current", files,
                       {arg("files", std::to_string(files)), arg("window", log_window_text(current.summary))});
}

// Builds the rows in display order; the files row has to stay first for `update_summary`. Two
// files named a.log and b.log give "2 (a.log, b.log)", and an empty list gives "0 ()".
std::vector<std::pair<std::string, std::string>> log_summary_rows(const service::LogImportResult& result) {
  const service::LogImportSummary& s = result.summary;
  std::string files = std::to_string(s.files.size()) + " (";
  for (std::size_t i = 0; i < s.files.size(); ++i) {
    if (i > 0) files += ", ";
    files += s.files[i];
  }
  files += ")";
  const std::string written =
      ui::tr_plural("crawl.logs.dialog.summary.rows", result.hits,
                    {arg("hits", ui::format_count(result.hits)), arg("days", ui::format_count(result.days))});
  return {{ui::tr_str("crawl.logs.dialog.summary.files"), files},
          {ui::tr_str("crawl.logs.dialog.summary.lines"), ui::format_count(s.lines_read)},
          {ui::tr_str("crawl.logs.dialog.summary.parsed"), ui::format_count(s.lines_parsed)},
          {ui::tr_str("crawl.logs.dialog.summary.unreadable"), ui::format_count(s.lines_unreadable)},
          {ui::tr_str("crawl.logs.dialog.summary.bot"), ui::format_count(s.bot_lines)},
          {ui::tr_str("crawl.logs.dialog.summary.other_host"), ui::format_count(s.other_host_lines)},
          {ui::tr_str("crawl.logs.dialog.summary.window"), log_window_text(s)},
          {ui::tr_str("crawl.logs.dialog.summary.host"), s.host},
          {ui::tr_str("crawl.logs.dialog.summary.written"), written}};
}

// An id without a filter entry is shown itself, so a finding the filter menu does not list still
// gets a labelled row.
std::string reading_label(const std::string& finding_id) {
  const FilterEntry* entry = find_filter_entry(finding_id);
  return entry == nullptr ? finding_id : filter_entry_label(*entry);
}

std::string reading_value(const service::LogImportResult& result, const std::string& finding_id, std::uint64_t count) {
  const service::LogImportSummary& s = result.summary;
  // A missing end counts as too short. The span is floored to whole seconds before the comparison:
  // exactly the limit passes, while half a second less floors to one second below it and fails.
  // Only the never-hit finding depends on this; the others show their count over any window.
  const bool week = s.first && s.last &&
                    std::chrono::floor<std::chrono::seconds>(*s.last - *s.first).count() >= analysis::kNeverHitWindowSeconds;
  if (finding_id == "logs.indexable_never_hit" && !week) return ui::tr_str("crawl.logs.dialog.summary.needs_week");
  return ui::format_count(count);
}

std::string log_progress_text(float fraction, const std::string& file) {
  const long percent = std::lround(static_cast<double>(fraction) * 100.0);
  return ui::tr_str("crawl.logs.dialog.progress", {arg("file", file), arg("percent", std::to_string(percent))});
}

// A bare host name without a scheme parses as a relative path, leaving the host empty, so it
// yields none even though the URL counts as valid. Surrounding blanks are removed first, as strict
// parsing would not tolerate them.
std::optional<std::string> host_of_address(const std::string& address) {
  const QUrl url(ui::qtext(address).trimmed(), QUrl::StrictMode);
  if (!url.isValid() || url.host().isEmpty()) return std::nullopt;
  return url.host().toStdString();
}

// Puts the state back to an empty form but emits nothing and leaves `start_host` alone;
// `open_log_import` does both afterwards. The progress cell is cleared in place under its lock,
// not replaced.
void reset_log_import(CrawlScreen& screen) {
  LogImportDialogState& s = screen.log_import;
  s.paths.clear();
  s.running = false;
  s.format = service::LogFormat::automatic;
  s.summary.reset();
  s.current.reset();
  s.error.reset();
  {
    std::lock_guard lock(s.progress->mutex);
    s.progress->fraction = 0;
    s.progress->file.clear();
  }
  s.cancel.import_started();
  s.host_input.clear();
}

void open_log_import(CrawlScreen& screen, QWidget* window) {
  reset_log_import(screen);
  std::optional<std::string> host;
  // The first configured start URL takes precedence. The text in the address field is consulted
  // only when there is no such URL or no host can be read from it.
  if (!screen.config.start_urls.empty()) host = host_of_address(screen.config.start_urls.front());
  if (!host) host = host_of_address(std::string(core::text::trim_white_space(screen.url_input)));
  screen.log_import.start_host = host;
  BackendHandle handle = screen.backend;
  QPointer<CrawlScreen> self(&screen);
  // The backend is asked inside the task, and only the returned step touches the screen, after
  // checking that it still exists. The dialog opens without waiting, so the line about the current
  // import stays hidden until this answer arrives.
  screen.tasks()->spawn(&screen, [handle, self]() -> ApplyStep {
    std::optional<service::LogImportResult> current = handle->log_import_summary();
    return [self, current = std::move(current)]() mutable {
      if (!self) return;
      self->log_import.current = std::move(current);
      Q_EMIT self->changed();
    };
  });
  auto* dialog = new LogImportDialog(screen, ui_palette(), window);
  // `open` returns at once, so no code here could delete the dialog after use; the attribute makes
  // it delete itself on closing.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  Q_EMIT screen.changed();
}

// Replaces the earlier choice instead of adding to it. Dropping the summary is what brings the
// dialog back to the form, and an error from the previous choice goes with it.
void set_log_paths(CrawlScreen& screen, std::vector<std::string> paths) {
  screen.log_import.paths = std::move(paths);
  screen.log_import.summary.reset();
  screen.log_import.error.reset();
  Q_EMIT screen.changed();
}

void run_log_import(CrawlScreen& screen) {
  LogImportDialogState& s = screen.log_import;
  // A second call during a run is ignored without an error. This must precede the resets below,
  // which would otherwise wipe the progress of the run under way.
  if (s.running) return;
  if (s.paths.empty()) {
    s.error = ui::tr_str("crawl.logs.dialog.error.no_paths");
    Q_EMIT screen.changed();
    return;
  }
  const std::string trimmed(core::text::trim_white_space(s.host_input));
  // A field that is empty or holds only white space is passed on as no host, not as an empty one.
  const std::optional<std::string> host = trimmed.empty() ? std::nullopt : std::optional<std::string>(trimmed);
  s.running = true;
  s.error.reset();
  s.summary.reset();
  {
    std::lock_guard lock(s.progress->mutex);
    s.progress->fraction = 0;
    s.progress->file.clear();
  }
  // Has to come before `check` is taken from the same object below, so that the new import's check
  // belongs to this run and not to an earlier request to cancel.
  s.cancel.import_started();
  // The callback shares ownership of the cell and does not reach through the screen, so reports
  // can still be written after the screen is gone. Fraction and file change under one lock, so a
  // reader never pairs a new fraction with an old file name.
  const std::shared_ptr<LogImportProgress> cell = s.progress;
  service::LogProgress report = [cell](float fraction, std::string_view file) {
    std::lock_guard lock(cell->mutex);
    cell->fraction = fraction;
    cell->file.assign(file);
  };
  service::LogCancel check = s.cancel.check();
  BackendHandle handle = screen.backend;
  // The task works on copies of paths and format, so later changes to the state cannot alter an
  // import that has already started.
  const std::vector<std::string> paths = s.paths;
  const service::LogFormat format = s.format;
  QPointer<CrawlScreen> self(&screen);
  screen.tasks()->spawn(&screen, [handle, paths, host, format, report, check, self]() -> ApplyStep {
    Failable<service::LogImportResult> answer = handle->import_logs(paths, host, format, report, check);
    return [self, answer = std::move(answer)]() mutable {
      if (!self) return;
      LogImportDialogState& state = self->log_import;
      state.running = false;
      if (!answer) {
        // Cancelling and failing both arrive as a missing answer, and the cancel flag tells them
        // apart. An import that completes despite a late request has an answer and is shown as a
        // success.
        state.error = state.cancel.requested()
                          ? ui::tr_str("crawl.logs.dialog.error.cancelled")
                          : ui::tr_str("crawl.logs.dialog.error.import", {arg("err", answer.error())});
      } else {
        state.summary = std::move(*answer);
        self->reload_side_tables(false);
        // The import's bot hits and findings join the counts.
        self->counts_moved();
      }
      Q_EMIT self->changed();
    };
  });
  Q_EMIT screen.changed();
}

// Only records the request. `running` stays true and the progress view stays up until the import
// returns and its closing step clears the flag.
void cancel_log_import(CrawlScreen& screen) {
  screen.log_import.cancel.cancel_requested();
  Q_EMIT screen.changed();
}

}  // namespace quarnel::app::screens
