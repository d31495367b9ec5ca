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

QHBoxLayout* labelled(const QString& label, const ui::UiPalette& palette, QWidget* parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(ui::rem_px(palette, 0.75));
  QLabel* name = text_of(label, 0.8125, palette.foreground, palette, parent, QFont::Medium);
  name->setWordWrap(false);
  name->setFixedWidth(140);
  row->addWidget(name);
  return row;
}

class DataImportDialog : public ImportDialog {
 public:
  DataImportDialog(CrawlScreen& screen, const ui::UiPalette& palette, QWidget* parent)
      : ImportDialog(screen, ui::tr_key("crawl.import.title"), QStringLiteral("import-dialog"), palette, parent) {
    name_ = held_input(QStringLiteral("import-name"), ui::tr_key("crawl.import.name_placeholder"),
                       [this](std::string text) {
                         if (screen_) screen_->data_import.name_input = std::move(text);
                       },
                       palette, this);
    render();
  }

  void render() override {
    if (!screen_) return;
    const DataImportState& state = screen_->data_import;
    const bool crawl_open = screen_->backend->current_crawl_id().has_value();
    if (!drawing_needed(signature(state, crawl_open))) return;
    const ui::UiPalette palette = palette_in_use();
    const bool name_focused = hold_input(name_, state.name_input, this);
    QVBoxLayout* column = fresh_column(0.625, palette);
    column->addWidget(text_of(ui::tr_key("crawl.import.guide"), 0.8125, palette.muted_foreground, palette, content_));
    const DataImportView view = data_import_view(state, crawl_open);
    if (view == DataImportView::needs_crawl) {
      add_needs_crawl_line(column, palette, content_);
    } else if (view == DataImportView::summary) {
      summary(column, palette);
    } else {
      form(column, view, palette);
    }
    body()->addWidget(content_);
    footer(crawl_open && !state.report);
    if (name_focused && name_->isVisible()) name_->setFocus();
    fit_height(this);
  }

 private:
  std::size_t signature(const DataImportState& s, bool crawl_open) const {
    std::size_t sig = std::hash<bool>{}(crawl_open) ^ (std::hash<bool>{}(s.loading) << 1) ^
                      (std::hash<bool>{}(s.running) << 2) ^ (std::hash<bool>{}(s.report.has_value()) << 3) ^
                      (std::hash<std::string>{}(s.error.value_or("")) << 4) ^
                      (std::hash<std::string>{}(s.file.value_or("")) << 5) ^
                      (std::hash<bool>{}(s.preview.has_value()) << 6);
    sig = sig * 31 + (s.url_column ? *s.url_column + 1 : 0);
    sig = sig * 31 + (s.priority_column ? *s.priority_column + 1 : 0);
    if (s.preview) sig = sig * 31 + s.preview->columns.size() * 7 + s.preview->rows.size();
    return sig;
  }

  void summary(QVBoxLayout* column, const ui::UiPalette& palette) {
    column->addWidget(text_of(ui::tr_key("crawl.import.summary.title"), 0.875, palette.foreground, palette, content_,
                              QFont::DemiBold));
    for (const auto& [label, value] : import_summary_rows(*screen_->data_import.report)) {
      QHBoxLayout* row = labelled(ui::qtext(label), palette, content_);
      row->itemAt(0)->widget()->setFixedWidth(260);
      set_tone(static_cast<QLabel*>(row->itemAt(0)->widget()), palette.muted_foreground, palette);
      row->addWidget(text_of(ui::qtext(value), 0.8125, palette.foreground, palette, content_), 1);
      column->addLayout(row);
    }
  }

  void form(QVBoxLayout* column, DataImportView view, const ui::UiPalette& palette) {
    const DataImportState& state = screen_->data_import;
    QPointer<CrawlScreen> self(screen_);
    std::vector<std::string> paths;
    if (state.file) paths.push_back(*state.file);
    QWidget* file = file_choice_block(
        FileChoice{QStringLiteral("import-choose"), "crawl.import.choose", "crawl.import.change",
                   QStringLiteral("import-prompt"), "crawl.import.choose_prompt", false, "crawl.import.no_file",
                   QStringLiteral("import-file")},
        paths,
        [self](std::vector<std::string> chosen) {
          if (self) load_import_file(*self, chosen.front());
        },
        palette, content_);
    column->addWidget(labelled_row(ui::tr_key("crawl.import.file"), 140, file, palette, content_));
    if (state.error) {
      QLabel* error = text_of(ui::qtext(*state.error), 0.8125, palette.danger, palette, content_);
      error->setObjectName(QStringLiteral("import-error"));
      column->addWidget(error);
    }
    if (view == DataImportView::loading) {
      column->addWidget(text_of(ui::tr_key("crawl.import.loading"), 0.8125, palette.muted_foreground, palette, content_));
      return;
    }
    if (view == DataImportView::no_preview) {
      column->addWidget(text_of(ui::tr_key("crawl.import.preview.empty"), 0.8125, palette.muted_foreground, palette, content_));
      return;
    }
    const ImportPreview& preview = *state.preview;
    column->addWidget(text_of(ui::tr_key("crawl.import.separator", {arg("separator", separator_name(preview.delimiter))}),
                              0.8125, palette.foreground, palette, content_));
    column->addWidget(text_of(ui::tr_key(preview.has_header ? "crawl.import.header" : "crawl.import.no_header"), 0.8125,
                              palette.foreground, palette, content_));
    QHBoxLayout* name_row = labelled(ui::tr_key("crawl.import.name"), palette, content_);
    name_->setParent(content_);
    name_row->addWidget(name_);
    name_->show();
    name_row->addWidget(text_of(ui::tr_key("crawl.import.name_hint"), 0.75, palette.muted_foreground, palette, content_), 1);
    column->addLayout(name_row);

    QHBoxLayout* url_row = labelled(ui::tr_key("crawl.import.url_column"), palette, content_);
    const QString url_label = state.url_column ? ui::qtext(preview_column_name(state, state.url_column))
                                               : ui::tr_key("crawl.import.url_column_none");
    url_row->addWidget(as_dropdown(
        ui::kit_button(QStringLiteral("import-url-column"), url_label, ui::ButtonStyle::Outline, palette, content_,
                       QStringLiteral("icons/chevron-down.svg")),
        240,
        [self] { return self ? keyed_menu(url_column_choices(self->data_import)) : std::vector<MenuEntry>{}; },
        [self](std::size_t choice) {
          if (!self) return;
          self->data_import.url_column = choice;
          Q_EMIT self->changed();
        }));
    url_row->addStretch(1);
    column->addLayout(url_row);

    QHBoxLayout* priority_row = labelled(ui::tr_key("crawl.import.priority_column"), palette, content_);
    const QString priority_label = state.priority_column ? ui::qtext(preview_column_name(state, state.priority_column))
                                                         : ui::tr_key("crawl.import.priority_none");
    priority_row->addWidget(as_dropdown(
        ui::kit_button(QStringLiteral("import-priority-column"), priority_label, ui::ButtonStyle::Outline, palette,
                       content_, QStringLiteral("icons/chevron-down.svg")),
        240,
        [self] {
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
          const auto entries = priority_column_entries(self->data_import);
          if (choice >= entries.size()) return;
          self->data_import.priority_column = entries[choice].first;
          Q_EMIT self->changed();
        }));
    priority_row->addStretch(1);
    column->addLayout(priority_row);

    auto* scroll = new QScrollArea(content_);
    scroll->setObjectName(QStringLiteral("import-preview"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto* table = new QWidget(scroll);
    auto* grid = new QGridLayout(table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(ui::rem_px(palette, 0.5));
    grid->setVerticalSpacing(ui::rem_px(palette, 0.25));
    for (std::size_t c = 0; c < preview.columns.size(); ++c) {
      grid->addWidget(crawl::import_column_cell(ui::qtext(preview.columns[c].name), true,
                                                crawl::preview_cell_number(true, 0, c), palette, table),
                      0, static_cast<int>(c));
    }
    for (std::size_t r = 0; r < preview.rows.size(); ++r) {
      const std::vector<std::string> texts = crawl::preview_row_texts(preview.rows[r], preview.columns.size());
      // Rows count from the header row, so no data cell shares a header cell's number.
      const std::size_t row = r + 1;
      for (std::size_t c = 0; c < texts.size(); ++c) {
        grid->addWidget(crawl::import_column_cell(ui::qtext(texts[c]), false, crawl::preview_cell_number(false, row, c),
                                                  palette, table),
                        static_cast<int>(row), static_cast<int>(c));
      }
    }
    grid->setColumnStretch(static_cast<int>(preview.columns.size()), 1);
    scroll->setWidget(table);
    scroll->setFixedHeight(table->sizeHint().height() + 16);
    column->addWidget(scroll);
    if (!state.url_column) {
      QLabel* warning = text_of(ui::tr_key("crawl.import.no_url_column"), 0.75, palette.warning, palette, content_);
      warning->setObjectName(QStringLiteral("import-no-url-column"));
      column->addWidget(warning);
    }
    column->addWidget(text_of(ui::tr_key("crawl.import.priority_hint"), 0.75, palette.muted_foreground, palette, content_));
  }

  void footer(bool form) {
    clear_footer();
    if (!form) {
      QPushButton* close = add_footer_button(QStringLiteral("import-close"), ui::tr_key("crawl.import.close"),
                                             ui::ButtonStyle::Primary);
      connect(close, &QPushButton::clicked, this, &QDialog::accept);
      return;
    }
    QPushButton* cancel = add_footer_button(QStringLiteral("import-cancel"), ui::tr_key("app.cancel"),
                                            ui::ButtonStyle::Outline);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    QPushButton* run = add_footer_button(QStringLiteral("import-run"), ui::tr_key("crawl.import.submit"),
                                         ui::ButtonStyle::Primary);
    run->setEnabled(data_import_ready(screen_->data_import));
    QPointer<CrawlScreen> self(screen_);
    connect(run, &QPushButton::clicked, this, [self] {
      if (self) run_data_import(*self);
    });
  }

  QLineEdit* name_ = nullptr;
};

}  // namespace

DataImportView data_import_view(const DataImportState& state, bool crawl_open) {
  if (!crawl_open) return DataImportView::needs_crawl;
  if (state.report) return DataImportView::summary;
  if (state.loading) return DataImportView::loading;
  if (!state.preview) return DataImportView::no_preview;
  return DataImportView::form;
}

bool data_import_ready(const DataImportState& state) {
  return !state.loading && !state.running && state.preview && state.url_column;
}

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
  return ui::tr_str("crawl.import.separator.spreadsheet");
}

std::string preview_column_name(const DataImportState& state, std::optional<std::uint64_t> index) {
  if (!state.preview || !index || *index >= state.preview->columns.size()) return {};
  return state.preview->columns[*index].name;
}

std::vector<KeyedChoice> url_column_choices(const DataImportState& state) {
  std::vector<KeyedChoice> out;
  if (!state.preview) return out;
  for (std::size_t i = 0; i < state.preview->columns.size(); ++i) {
    out.push_back({std::nullopt, state.preview->columns[i].name, state.url_column == i});
  }
  return out;
}

std::vector<std::pair<std::optional<std::uint64_t>, std::string>> priority_column_entries(const DataImportState& state) {
  std::vector<std::pair<std::optional<std::uint64_t>, std::string>> out{
      {std::nullopt, ui::tr_str("crawl.import.priority_none")}};
  if (!state.preview) return out;
  for (std::size_t i = 0; i < state.preview->columns.size(); ++i) {
    if (state.preview->columns[i].numeric) out.emplace_back(i, state.preview->columns[i].name);
  }
  return out;
}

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
  reset_data_import(screen);
  auto* dialog = new DataImportDialog(screen, ui_palette(), window);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->open();
  Q_EMIT screen.changed();
}

void load_import_file(CrawlScreen& screen, const std::string& path) {
  DataImportState& s = screen.data_import;
  if (!importable_extension(path)) {
    s.error = ui::tr_str("crawl.import.error.extension");
    s.preview.reset();
    Q_EMIT screen.changed();
    return;
  }
  const QFileInfo info(ui::qtext(path));
  if (!info.isFile() || !info.isReadable()) {
    s.error = ui::tr_str("crawl.import.error.file");
    s.preview.reset();
    Q_EMIT screen.changed();
    return;
  }
  s.file = path;
  s.preview.reset();
  s.report.reset();
  s.error.reset();
  s.loading = true;
  const std::string stem = info.completeBaseName().toStdString();
  BackendHandle handle = screen.backend;
  QPointer<CrawlScreen> self(&screen);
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
        state.priority_column.reset();
        state.error.reset();
        if (core::text::trim_white_space(state.name_input).empty()) state.name_input = stem;
        state.preview = std::move(*answer);
      }
      Q_EMIT self->changed();
    };
  });
  Q_EMIT screen.changed();
}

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
  s.running = true;
  s.error.reset();
  BackendHandle handle = screen.backend;
  const std::string path = *s.file;
  const std::optional<std::size_t> url_column = static_cast<std::size_t>(*s.url_column);
  const std::optional<std::size_t> priority_column =
      s.priority_column ? std::optional<std::size_t>(static_cast<std::size_t>(*s.priority_column)) : std::nullopt;
  QPointer<CrawlScreen> self(&screen);
  screen.tasks()->spawn(&screen, [handle, path, name, url_column, priority_column, self]() -> ApplyStep {
    Failable<service::ImportReport> answer = handle->import_data(path, name, url_column, priority_column);
    return [self, answer = std::move(answer)]() mutable {
      if (!self) return;
      DataImportState& state = self->data_import;
      state.running = false;
      if (!answer) {
        state.error = ui::tr_str("crawl.import.error.import", {arg("err", answer.error())});
      } else {
        state.report = std::move(*answer);
        self->pages_table()->reload(false);
        self->reload_imported();
        if (self->right_panel_section == RightSection::issues) self->refresh_once();
      }
      Q_EMIT self->changed();
    };
  });
  Q_EMIT screen.changed();
}

}  // namespace quarnel::app::screens
