/*
 * Takes a data file from choice through preview to import, and shows the report at the end. The
 * choices and results live in the screen's DataImportState, not in the dialog: handlers and tasks
 * write there and emit changed(), and render() derives what is visible from it. open_data_import()
 * clears the state, load_import_file() fills in the preview and the URL column, and
 * run_data_import() needs both a file and that column and leaves the report that switches the
 * dialog to its summary. Backend calls run in spawned tasks that return a second step, which
 * writes the answer into the state if the screen still exists.
 */
#include "app/screens/crawl/imports/data_import.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <filesystem>

#include "app/screens/crawl/import_preview_cell.h"
#include "app/screens/crawl/imports/import_dialog_parts.h"
#include "app/screens/crawl/tone.h"
#include "app/window/theme.h"
#include "app/ui/icons.h"
#include "app/ui/kit_dialog.h"
#include "app/ui/number_format.h"
#include "app/ui/ui_text.h"
#include "core/text/unicode.h"

namespace quarnel::app::screens {
namespace {

// Puts the label first in the row: update_summary() takes item 0 back out as a QLabel and replaces
// the 140 px set here.
QHBoxLayout* labelled(const QString& label, const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(ui::rem_px(palette, 0.75));
  QLabel* name = text_of(label, 0.8125, palette.foreground, palette, parent, QFont::Medium);
  name->setWordWrap(false);
  name->setFixedWidth(140);
  row->addWidget(name);
  return row;
}

// The three views and the footer buttons are made once in the constructor; afterwards render()
// only shows, hides and updates them. Just the summary's rows and the preview table are built
// later, when there is data for them.
class DataImportDialog : public ImportDialog {
 public:
  DataImportDialog(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent)
      : ImportDialog(screen, ui::tr_key("crawl.import.title"), QStringLiteral("import-dialog"), palette, parent) {
    content()->setSpacing(ui::rem_px(palette, 0.625));
    QWidget* holder = content_widget();
    content()->addWidget(
        text_of(ui::tr_key("crawl.import.guide"), 0.8125, palette.muted_foreground, palette, holder));
    needs_crawl_ = needs_crawl_line(palette, holder);
    content()->addWidget(needs_crawl_);
    summary_ = new QWidget(holder);
    // A layout constructed with a widget installs itself there, so layout() on the next line is
    // not null.
    new QVBoxLayout(summary_);
    summary_->layout()->setContentsMargins(0, 0, 0, 0);
    content()->addWidget(summary_);
    build_form(palette);
    build_footer();
    // Comes last because render() uses the views and footer buttons made above. Called from the
    // constructor, it resolves to this class's own override.
    render();
  }

  // Brings the dialog in line with the state and can be called any number of times. It does
  // nothing once the screen is gone.
  void render() override {
    if (!screen_) return;
    const DataImportState& state = screen_->data_import;
    const bool crawl_open = screen_->backend->current_crawl_id().has_value();
    const ui::UiPalette palette = palette_in_use();
    const DataImportView view = data_import_view(state, crawl_open);
    // The form is the default: it serves the loading, no_preview and form views, which
    // update_form() tells apart.
    QWidget* shown = form_;
    if (view == DataImportView::needs_crawl) {
      shown = needs_crawl_;
    } else if (view == DataImportView::summary) {
      shown = summary_;
      update_summary(palette);
    } else {
      update_form(view, palette);
    }
    // Cancel and Run belong to an open crawl without a report, also while a file is loading; with
    // no crawl, or with a report, Close takes their place.
    const bool form = crawl_open && !state.report;
    cancel_->setVisible(form);
    run_->setVisible(form);
    run_->setEnabled(data_import_ready(state));
    close_->setVisible(!form);
    show_view(shown, {needs_crawl_, summary_, form_});
  }

 private:
  void update_summary(const ui::UiPalette& palette) {
    // The report is read unchecked: render() calls this for the summary view alone, which
    // data_import_view() gives only when a report is set.
    const std::vector<std::pair<std::string, std::string>> rows = import_summary_rows(*screen_->data_import.report);
    QVBoxLayout* column = fresh_summary(summary_, rows, 0.625);
    // Without a column to fill there is nothing to add, and the sizing below is skipped too.
    if (column == nullptr) return;
    QWidget* body = summary_body();
    column->addWidget(text_of(ui::tr_key("crawl.import.summary.title"), 0.875, palette.foreground, palette,
                              body, QFont::DemiBold));
    // The label column takes the widest label: a fixed 260 px cut the
    // longest one in English already ("... unreadable URL" without its ")").
    std::vector<QLabel*> labels;
    int label_width = 260;
    for (const auto& [label, value] : rows) {
      QHBoxLayout* row = labelled(ui::qtext(label), palette, body);
      auto* name = static_cast<QLabel*>(row->itemAt(0)->widget());
      set_tone(name, palette.muted_foreground, palette);
      // The label's font is settled only once it is polished; measured earlier, the width could
      // belong to another font.
      name->ensurePolished();
      // A text of 300 px makes the column 304 px wide, while one of 200 px leaves it at 260.
      label_width = std::max(label_width, name->fontMetrics().horizontalAdvance(name->text()) + 4);
      labels.push_back(name);
      row->addWidget(text_of(ui::qtext(value), 0.8125, palette.foreground, palette, body), 1);
      column->addLayout(row);
    }
    // Beyond 440 px a label wraps, and the figures keep their room.
    constexpr int kWidest = 440;
    // A second pass, because the common width is known only after the last label was measured. 304
    // px is set as it is without wrapping; 500 px becomes 440 with wrapping.
    for (QLabel* name : labels) {
      name->setWordWrap(label_width > kWidest);
      name->setFixedWidth(std::min(label_width, kWidest));
    }
    fit_height(this);
  }

  void build_form(const ui::UiPalette& palette) {
    form_ = new QWidget(content_widget());
    auto* column = new QVBoxLayout(form_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(ui::rem_px(palette, 0.625));
    // The handlers below hold this guarded pointer, which turns null when the screen is destroyed,
    // and test it before each use.
    QPointer<CrawlScreen> self(screen_);
    file_ = new FileChoiceBlock(
        FileChoice{QStringLiteral("import-choose"), "crawl.import.choose", "crawl.import.change",
                   QStringLiteral("import-prompt"), "crawl.import.choose_prompt", false, "crawl.import.no_file",
                   QStringLiteral("import-file")},
        [self](std::vector<std::string> chosen) {
          // One import reads one file, so only the first chosen path counts.
          if (self) load_import_file(*self, chosen.front());
        },
        palette, form_);
    column->addWidget(labelled_row(ui::tr_key("crawl.import.file"), label_column_width({ui::tr_key("crawl.import.file")}, 140, 220, palette), file_, palette, form_));
    // Starts empty; update_form() sets its text and shows it while the state holds an error.
    error_ = text_of(QString(), 0.8125, palette.danger, palette, form_);
    error_->setObjectName(QStringLiteral("import-error"));
    column->addWidget(error_);
    loading_ = text_of(ui::tr_key("crawl.import.loading"), 0.8125, palette.muted_foreground, palette, form_);
    column->addWidget(loading_);
    no_preview_ = text_of(ui::tr_key("crawl.import.preview.empty"), 0.8125, palette.muted_foreground, palette, form_);
    column->addWidget(no_preview_);

    preview_ = new QWidget(form_);
    auto* preview = new QVBoxLayout(preview_);
    preview->setContentsMargins(0, 0, 0, 0);
    preview->setSpacing(ui::rem_px(palette, 0.625));
    separator_ = text_of(QString(), 0.8125, palette.foreground, palette, preview_);
    preview->addWidget(separator_);
    header_ = text_of(QString(), 0.8125, palette.foreground, palette, preview_);
    preview->addWidget(header_);
    QHBoxLayout* name_row = labelled(ui::tr_key("crawl.import.name"), palette, preview_);
    // The name goes into the state without a changed() signal: it does not decide whether Run is
    // enabled, and run_data_import() checks it when the import starts.
    name_ = held_input(QStringLiteral("import-name"), ui::tr_key("crawl.import.name_placeholder"),
                       [this](std::string text) {
                         if (screen_) screen_->data_import.name_input = std::move(text);
                       },
                       palette, preview_);
    name_row->addWidget(name_);
    name_row->addWidget(text_of(ui::tr_key("crawl.import.name_hint"), 0.75, palette.muted_foreground, palette, preview_), 1);
    preview->addLayout(name_row);

    QHBoxLayout* url_row = labelled(ui::tr_key("crawl.import.url_column"), palette, preview_);
    url_column_ = as_dropdown(
        ui::kit_button(QStringLiteral("import-url-column"), QString(), ui::ButtonStyle::Outline, palette, preview_,
                       QStringLiteral("icons/chevron-down.svg")),
        240,
        [self] { return self ? keyed_menu(url_column_choices(self->data_import)) : std::vector<MenuEntry>{}; },
        [self](std::size_t choice) {
          // The position in the menu is the column's index, as url_column_choices() lists the
          // columns in order with no entry before them.
          if (!self) return;
          self->data_import.url_column = choice;
          Q_EMIT self->changed();
        });
    url_row->addWidget(url_column_);
    url_row->addStretch(1);
    preview->addLayout(url_row);

    QHBoxLayout* priority_row = labelled(ui::tr_key("crawl.import.priority_column"), palette, preview_);
    priority_column_ = as_dropdown(
        ui::kit_button(QStringLiteral("import-priority-column"), QString(), ui::ButtonStyle::Outline, palette,
                       preview_, QStringLiteral("icons/chevron-down.svg")),
        240,
        [self] {
          // Stays empty when the screen is gone, which gives a menu without choices.
          std::vector<KeyedChoice> choices;
          if (self) {
            for (const auto& [index, name] : priority_column_entries(self->data_import)) {
              choices.push_back({std::nullopt, name, index == self->data_import.priority_column});
            }
          }
          return keyed_menu(choices);
        },
        [self](std::size_t choice) {
          if (!self) return;
          // The menu leaves out columns that are not numeric, so a position has to be translated
          // through the same list. With columns 1 and 3 numeric, choice 2 means column 3, and
          // choice 0 clears the column.
          const auto entries = priority_column_entries(self->data_import);
          // The list is built anew at the click and may be shorter than the one the menu was
          // opened with.
          if (choice >= entries.size()) return;
          self->data_import.priority_column = entries[choice].first;
          Q_EMIT self->changed();
        });
    priority_row->addWidget(priority_column_);
    priority_row->addStretch(1);
    preview->addLayout(priority_row);

    table_scroll_ = new QScrollArea(preview_);
    table_scroll_->setObjectName(QStringLiteral("import-preview"));
    table_scroll_->setFrameShape(QFrame::NoFrame);
    table_scroll_->setStyleSheet(
        QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    // No vertical bar is needed, as update_form() sets the area's height from the whole table's.
    table_scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    preview->addWidget(table_scroll_);
    no_url_column_ = text_of(ui::tr_key("crawl.import.no_url_column"), 0.75, palette.warning, palette, preview_);
    no_url_column_->setObjectName(QStringLiteral("import-no-url-column"));
    preview->addWidget(no_url_column_);
    preview->addWidget(text_of(ui::tr_key("crawl.import.priority_hint"), 0.75, palette.muted_foreground, palette, preview_));
    column->addWidget(preview_);
    content()->addWidget(form_);
  }

  // Serves the three views that share the form. The file, error and loading lines are updated for
  // each of them, the preview's controls only when there is a preview to read.
  void update_form(DataImportView view, const ui::UiPalette& palette) {
    const DataImportState& state = screen_->data_import;
    std::vector<std::string> paths;
    // No path or one, as the block takes a list.
    if (state.file) paths.push_back(*state.file);
    file_->set_paths(paths);
    error_->setVisible(state.error.has_value());
    if (state.error) error_->setText(ui::qtext(*state.error));
    loading_->setVisible(view == DataImportView::loading);
    no_preview_->setVisible(view == DataImportView::no_preview);
    const bool with_preview = view == DataImportView::form;
    preview_->setVisible(with_preview);
    if (!with_preview) return;
    // Set whenever the view is form: data_import_view() returns that only after finding a preview.
    const ImportPreview& preview = *state.preview;
    separator_->setText(ui::tr_key("crawl.import.separator", {arg("separator", separator_name(preview.delimiter))}));
    header_->setText(ui::tr_key(preview.has_header ? "crawl.import.header" : "crawl.import.no_header"));
    sync_input(name_, state.name_input);
    url_column_->setText(state.url_column ? ui::qtext(preview_column_name(state, state.url_column))
                                          : ui::tr_key("crawl.import.url_column_none"));
    priority_column_->setText(state.priority_column ? ui::qtext(preview_column_name(state, state.priority_column))
                                                    : ui::tr_key("crawl.import.priority_none"));
    no_url_column_->setVisible(!state.url_column);
    // The table of a file's first rows is built once per preview and URL
    // column, the one column given room for its addresses.
    if (!(table_of_ && *table_of_ == preview && table_url_column_ == state.url_column)) {
      table_of_ = preview;
      table_url_column_ = state.url_column;
      std::vector<std::string> names;
      for (const auto& column : preview.columns) names.push_back(column.name);
      // One width per name, so widths[c] below is in range for each preview column.
      const std::vector<int> widths = crawl::preview_column_widths(names, preview.rows, state.url_column, palette);
      auto* table = new QWidget;
      auto* grid = new QGridLayout(table);
      grid->setContentsMargins(0, 0, 0, 0);
      grid->setHorizontalSpacing(ui::rem_px(palette, 0.5));
      grid->setVerticalSpacing(ui::rem_px(palette, 0.25));
      for (std::size_t c = 0; c < preview.columns.size(); ++c) {
        grid->addWidget(crawl::import_column_cell(ui::qtext(preview.columns[c].name), true,
                                                  crawl::preview_cell_number(true, 0, c), palette, table, widths[c]),
                        0, static_cast<int>(c));
      }
      for (std::size_t r = 0; r < preview.rows.size(); ++r) {
        // Filled up or cut to the number of columns, which keeps widths[c] in range for rows of
        // another length too.
        const std::vector<std::string> texts = crawl::preview_row_texts(preview.rows[r], preview.columns.size());
        // Rows count from the header row, so no data cell shares a header cell's number.
        const std::size_t row = r + 1;
        for (std::size_t c = 0; c < texts.size(); ++c) {
          grid->addWidget(crawl::import_column_cell(ui::qtext(texts[c]), false,
                                                    crawl::preview_cell_number(false, row, c), palette, table,
                                                    widths[c]),
                          static_cast<int>(row), static_cast<int>(c));
        }
      }
      // An empty column past the last one takes the spare width, so the cells stay together at the
      // left.
      grid->setColumnStretch(static_cast<int>(preview.columns.size()), 1);
      // takeWidget() hands the old table back to the caller, so it has to be deleted here;
      // deleteLater() puts that off until control returns to the event loop.
      if (QWidget* old = table_scroll_->takeWidget()) old->deleteLater();
      table_scroll_->setWidget(table);
      // Measured after the grid is filled, since the size hint comes from the cells.
      table_scroll_->setFixedHeight(table->sizeHint().height() + 16);
      fit_height(this);
    }
  }

  // Makes the buttons of both footers; render() decides which of them show. Run does not close the
  // dialog, as the report or an error still has to appear in it.
  void build_footer() {
    cancel_ = add_footer_button(QStringLiteral("import-cancel"), ui::tr_key("app.cancel"), ui::ButtonStyle::Outline);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    run_ = add_footer_button(QStringLiteral("import-run"), ui::tr_key("crawl.import.submit"), ui::ButtonStyle::Primary);
    QPointer<CrawlScreen> self(screen_);
    connect(run_, &QPushButton::clicked, this, [self] {
      if (self) run_data_import(*self);
    });
    close_ = add_footer_button(QStringLiteral("import-close"), ui::tr_key("crawl.import.close"),
                               ui::ButtonStyle::Primary);
    connect(close_, &QPushButton::clicked, this, &QDialog::accept);
  }

  // The three views of which render() shows one at a time.
  QWidget* needs_crawl_ = nullptr;
  QWidget* summary_ = nullptr;
  QWidget* form_ = nullptr;
  FileChoiceBlock* file_ = nullptr;
  QLabel* error_ = nullptr;
  QLabel* loading_ = nullptr;
  QLabel* no_preview_ = nullptr;
  QWidget* preview_ = nullptr;
  QLabel* separator_ = nullptr;
  QLabel* header_ = nullptr;
  QLineEdit* name_ = nullptr;
  QPushButton* url_column_ = nullptr;
  QPushButton* priority_column_ = nullptr;
  QScrollArea* table_scroll_ = nullptr;
  // The preview and URL column the present table was built from, kept as copies so that
  // update_form() can tell whether it still fits.
  std::optional<ImportPreview> table_of_;
  std::optional<std::uint64_t> table_url_column_;
  QLabel* no_url_column_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QPushButton* run_ = nullptr;
  QPushButton* close_ = nullptr;
};

}  // namespace

// The order of the tests is the priority: a missing crawl hides even a finished report, and a
// report outranks loading. A file still being read gives loading, though its preview is missing
// too.
DataImportView data_import_view(const DataImportState& state, bool crawl_open) {
  if (!crawl_open) return DataImportView::needs_crawl;
  if (state.report) return DataImportView::summary;
  if (state.loading) return DataImportView::loading;
  if (!state.preview) return DataImportView::no_preview;
  return DataImportView::form;
}

// An error does not count against it: after a failed import the preview and URL column are still
// there, so Run can be pressed again.
bool data_import_ready(const DataImportState& state) {
  return !state.loading && !state.running && state.preview && state.url_column;
}

// Goes by the part after the last dot, whatever its case: "Clicks.CSV" passes, "clicks.csv.gz"
// does not. The file itself is not opened.
bool importable_extension(const std::string& path) {
  const std::string extension = QFileInfo(ui::qtext(path)).suffix().toLower().toStdString();
  for (const char* known : {"csv", "tsv", "xlsx", "xlsm", "xls", "ods"}) {
    if (extension == known) return true;
  }
  return false;
}

std::string separator_name(const std::optional<service::Delimiter>& delimiter) {
  if (!delimiter) return ui::tr_str("crawl.import.separator.spreadsheet");
  switch (*delimiter) {
    case service::Delimiter::comma: return ui::tr_str("crawl.import.separator.comma");
    case service::Delimiter::semicolon: return ui::tr_str("crawl.import.separator.semicolon");
    case service::Delimiter::tab: return ui::tr_str("crawl.import.separator.tab");
  }
  // Reached only for a value outside the three listed.
  return ui::tr_str("crawl.import.separator.spreadsheet");
}

// Gives an empty name for no index, no preview or an index past the columns, so callers need not
// check first.
std::string preview_column_name(const DataImportState& state, std::optional<std::uint64_t> index) {
  if (!state.preview || !index || *index >= state.preview->columns.size()) return {};
  return state.preview->columns[*index].name;
}

std::vector<KeyedChoice> url_column_choices(const DataImportState& state) {
  std::vector<KeyedChoice> out;
  if (!state.preview) return out;
  for (std::size_t i = 0; i < state.preview->columns.size(); ++i) {
    // Comparing an empty optional with an index is false, so without a URL column no choice is
    // marked.
    out.push_back({std::nullopt, state.preview->columns[i].name, state.url_column == i});
  }
  return out;
}

// The menu and its click handler both use this list and depend on its order. The entry for no
// column comes first, even without a preview.
std::vector<std::pair<std::optional<std::uint64_t>, std::string>> priority_column_entries(const DataImportState& state) {
  std::vector<std::pair<std::optional<std::uint64_t>, std::string>> out{
      {std::nullopt, ui::tr_str("crawl.import.priority_none")}};
  if (!state.preview) return out;
  for (std::size_t i = 0; i < state.preview->columns.size(); ++i) {
    // The index kept is the column's place in the preview, not in this list.
    if (state.preview->columns[i].numeric) out.emplace_back(i, state.preview->columns[i].name);
  }
  return out;
}

// Two columns named Clicks and Position make the last value "2 (Clicks, Position)"; without
// columns it reads "0 ()".
std::vector<std::pair<std::string, std::string>> import_summary_rows(const service::ImportReport& report) {
  std::string names;
  for (const store::ImportColumn& column : report.columns) {
    if (!names.empty()) names += ", ";
    names += column.name;
  }
  return {{ui::tr_str("crawl.import.summary.rows"), ui::format_count(report.rows_read)},
          {ui::tr_str("crawl.import.summary.matched"), ui::format_count(report.rows_matched)},
          {ui::tr_str("crawl.import.summary.not_in_crawl"), ui::format_count(report.rows_not_in_crawl)},
          {ui::tr_str("crawl.import.summary.skipped"), ui::format_count(report.rows_skipped)},
          {ui::tr_str("crawl.import.summary.columns"), std::to_string(report.columns.size()) + " (" + names + ")"}};
}

// Leaves running as it is: an import started from an earlier dialog may still be under way, and
// data_import_ready() holds Run back until its answer arrives.
void reset_data_import(CrawlScreen& screen) {
  DataImportState& s = screen.data_import;
  s.file.reset();
  s.preview.reset();
  s.url_column.reset();
  s.priority_column.reset();
  s.report.reset();
  s.error.reset();
  s.name_input.clear();
  s.loading = false;
}

void open_data_import(CrawlScreen& screen, QWidget* window) {
  // Has to come before the dialog is made, whose constructor already renders from this state.
  reset_data_import(screen);
  auto* dialog = new DataImportDialog(screen, ui_palette(), window);
  // open() returns at once, so the dialog outlives this function and deletes itself on closing.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  Q_EMIT screen.changed();
}

// Both checks come before a task is spawned. A refused path leaves an error and no preview, which
// also disables Run.
void load_import_file(CrawlScreen& screen, const std::string& path) {
  DataImportState& s = screen.data_import;
  if (!importable_extension(path)) {
    s.error = ui::tr_str("crawl.import.error.extension");
    s.preview.reset();
    Q_EMIT screen.changed();
    return;
  }
  const QFileInfo info(ui::qtext(path));
  // A folder named like a data file passes the extension test and is stopped here.
  if (!info.isFile() || !info.isReadable()) {
    s.error = ui::tr_str("crawl.import.error.file");
    s.preview.reset();
    Q_EMIT screen.changed();
    return;
  }
  // What belonged to the file before goes away first, so the form shows neither its preview nor
  // its error while the new one loads.
  s.file = path;
  s.preview.reset();
  s.report.reset();
  s.error.reset();
  s.loading = true;
  // Cuts at the last dot only: "clicks.may.csv" gives "clicks.may".
  const std::string stem = info.completeBaseName().toStdString();
  BackendHandle handle = screen.backend;
  QPointer<CrawlScreen> self(&screen);
  // The task works on its own copies of the handle and path; the screen is touched only in the
  // step it returns.
  screen.tasks()->spawn(&screen, [handle, path, stem, self]() -> ApplyStep {
    Failable<ImportPreview> answer = handle->preview_import_file(path);
    return [self, stem, answer = std::move(answer)]() mutable {
      if (!self) return;
      DataImportState& state = self->data_import;
      state.loading = false;
      if (!answer) {
        state.error = ui::tr_str("crawl.import.error.preview", {arg("err", answer.error())});
      } else {
        state.url_column = answer->url_column;
        // An index chosen for the previous file would point at an unrelated column of this one.
        state.priority_column.reset();
        state.error.reset();
        // Fills in a blank name only, so one the user typed survives the choice of a file.
        if (core::text::trim_white_space(state.name_input).empty()) state.name_input = stem;
        // Moved last, because the URL column above is read from the same answer.
        state.preview = std::move(*answer);
      }
      Q_EMIT self->changed();
    };
  });
  Q_EMIT screen.changed();
}

// Checks the name, the file and the URL column in that order, and starts nothing if one is
// missing. The trimmed name is the one sent.
void run_data_import(CrawlScreen& screen) {
  DataImportState& s = screen.data_import;
  const std::string name(core::text::trim_white_space(s.name_input));
  if (name.empty()) {
    s.error = ui::tr_str("crawl.import.error.name");
    Q_EMIT screen.changed();
    return;
  }
  if (!s.file) return;
  if (!s.url_column) {
    s.error = ui::tr_str("crawl.import.no_url_column");
    Q_EMIT screen.changed();
    return;
  }
  // Set before the task starts, so that the render after changed() finds data_import_ready() false
  // and disables Run.
  s.running = true;
  s.error.reset();
  BackendHandle handle = screen.backend;
  const std::string path = *s.file;
  // The path, name and columns are copied, so changes made in the form meanwhile do not reach the
  // running import.
  const std::optional<std::size_t> url_column = static_cast<std::size_t>(*s.url_column);
  const std::optional<std::size_t> priority_column =
      s.priority_column ? std::optional<std::size_t>(static_cast<std::size_t>(*s.priority_column)) : std::nullopt;
  QPointer<CrawlScreen> self(&screen);
  screen.tasks()->spawn(&screen, [handle, path, name, url_column, priority_column, self]() -> ApplyStep {
    Failable<service::ImportReport> answer = handle->import_data(path, name, url_column, priority_column);
    return [self, answer = std::move(answer)]() mutable {
      if (!self) return;
      DataImportState& state = self->data_import;
      // Cleared on success and failure alike, or Run would stay disabled.
      state.running = false;
      if (!answer) {
        state.error = ui::tr_str("crawl.import.error.import", {arg("err", answer.error())});
      } else {
        // Setting the report is what turns the dialog to its summary. The page table, imported
        // rows and counts are refreshed only on this path, as a failed import leaves just an
        // error.
        state.report = std::move(*answer);
        self->pages_table()->reload(false);
        self->reload_imported();
        // The imported columns' findings join the counts.
        self->counts_moved();
      }
      Q_EMIT self->changed();
    };
  });
  Q_EMIT screen.changed();
}

}  // namespace quarnel::app::screens
