// The data-import dialog and its run: a CSV, TSV or spreadsheet file keyed
// by URL, previewed (how it was read, its first rows), given a URL column,
// an optional numeric priority column and a source name, and imported into
// the open crawl. The state lives in the screen's `data_import`; the
// preview and the import run on the task runner and come back in one update
// each, so the dialog never sees half of a result.
#pragma once

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/screens/crawl/choice_menus.h"
#include "app/screens/crawl/crawl_screen.h"

namespace quarnel::app::screens {

enum class DataImportView : std::uint8_t { needs_crawl, summary, loading, no_preview, form };
DataImportView data_import_view(const DataImportState& state, bool crawl_open);

// Whether "import-run" can be pressed.
bool data_import_ready(const DataImportState& state);
// The extensions the dialog takes, compared in lower case.
bool importable_extension(const std::string& path);
std::string separator_name(const std::optional<service::Delimiter>& delimiter);
// The name of the preview's column at `index`; empty past the last or without a preview.
std::string preview_column_name(const DataImportState& state, std::optional<std::uint64_t> index);
// The URL column's menu: every column; the priority menu: None, then the numeric ones.
std::vector<KeyedChoice> url_column_choices(const DataImportState& state);
std::vector<std::pair<std::optional<std::uint64_t>, std::string>> priority_column_entries(const DataImportState& state);
std::vector<std::pair<std::string, std::string>> import_summary_rows(const service::ImportReport& report);

// The operations of the screen.
void reset_data_import(CrawlScreen& screen);
void open_data_import(CrawlScreen& screen, QWidget* window);
void load_import_file(CrawlScreen& screen, const std::string& path);
void run_data_import(CrawlScreen& screen);

}  // namespace quarnel::app::screens
