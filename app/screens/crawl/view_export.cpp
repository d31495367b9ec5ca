#include "app/screens/crawl/view_export.h"

#include <cmath>

#include "app/backend/service/service_error_text.h"
#include "app/backend/tab_export_columns.h"
#include "app/i18n/translate.h"
#include "app/screens/crawl/column_catalogue.h"
#include "app/ui/cell_text.h"
#include "export/format_name.h"
#include "export/table_writer.h"

namespace quarnel::app::screens {

namespace {

core::Tab tab_of_filter(const std::string& filter) {
  if (const analysis::FilterDef* def = analysis::find_filter(filter)) return def->tab;
  const std::string_view prefix = std::string_view(filter).substr(0, filter.find('.'));
  for (int t = 0; t < 30; ++t) {
    if (core::tab_key(static_cast<core::Tab>(t)) == prefix) return static_cast<core::Tab>(t);
  }
  return core::Tab::internal;
}

}  // namespace

exporting::Cell grid_export_cell(const core::PageRecord& record, std::uint8_t column, LinkFigures figures) {
  if (link_figure_missing(figures, column)) return exporting::Cell();
  // Every figure is a number in the file, whatever side the grid draws it
  // on (the hreflang count sits left, beside the languages).
  if (const std::optional<double> n = ui::cell_number(record, column)) {
    const double whole = std::trunc(*n);
    if (whole == *n && std::fabs(whole) < 9.0e15) return exporting::Cell::Int(static_cast<std::int64_t>(whole));
    return exporting::Cell::Float(*n);
  }
  return exporting::Cell::TextOrEmpty(ui::format_cell_value(record, column));
}

Failable<std::uint64_t> export_grid_view(Backend& backend, const GridQuery& query,
                                         const std::vector<std::uint8_t>& shown_columns, const std::string& path,
                                         std::uint64_t page_rows) {
  exporting::Table table;
  std::vector<std::uint8_t> columns = shown_columns;
  if (columns.empty()) columns = tab_export_columns(tab_of_filter(query.filter));
  // The headers the grid shows, in the language on screen; the grid shows
  // addresses decoded, the file keeps them as stored.
  for (std::uint8_t c : columns) {
    const std::string label = column_label_key(c);
    if (!ui::is_address_column(c)) {
      table.header.push_back(label);
      continue;
    }
    const TextArg args[] = {arg("column", label)};
    table.header.push_back(translate("crawl.export.exact_address", std::nullopt, args).str());
  }
  std::uint64_t written_rows = 0;
  // A page that could not be read stops the file, which is then not kept:
  // an export cut short is a failure, not a smaller table.
  std::optional<std::string> page_error;
  table.rows = std::make_unique<exporting::StreamedRows>(
      [&backend, query, columns, page_rows, &written_rows, &page_error](const exporting::RowSink& sink) {
        for (std::uint64_t offset = 0;; offset += page_rows) {
          const GridPage page = backend.query_urls(query, offset, page_rows);
          if (page.error) {
            page_error = page.error;
            return exporting::WriteStatus(core::fail(core::CoreError::other(*page.error)));
          }
          for (const core::PageRecord& record : page.rows) {
            exporting::Row row;
            row.reserve(columns.size());
            for (std::uint8_t c : columns) row.push_back(grid_export_cell(record, c, page.link_figures));
            if (auto written = sink(std::move(row)); !written) return written;
            ++written_rows;
          }
          if (page.rows.size() < page_rows || offset + page.rows.size() >= page.total) break;
        }
        return exporting::WriteStatus{};
      });
  const auto written = exporting::write_table(path, exporting::export_format_of_path(path), table);
  if (page_error) return core::fail(*page_error);
  if (!written) return core::fail(file_error_text(written.error(), path));
  return written_rows;
}

}  // namespace quarnel::app::screens
