#include "app/screens/crawl/view_export.h"

#include "app/backend/tab_export_columns.h"
#include "app/ui/cell_text.h"
#include "export/format_name.h"
#include "export/table_writer.h"

namespace quarnel::app::screens {

Failable<std::uint64_t> export_grid_view(Backend& backend, const GridQuery& query, const std::string& path,
                                         std::uint64_t page_rows) {
  if (query.search.empty() && !query.sort) return backend.export_tab(query.filter, path);
  const analysis::FilterDef* def = analysis::find_filter(query.filter);
  core::Tab tab = core::Tab::internal;
  if (def != nullptr) {
    tab = def->tab;
  } else {
    const std::string_view prefix = std::string_view(query.filter).substr(0, query.filter.find('.'));
    for (int t = 0; t < 30; ++t) {
      if (core::tab_key(static_cast<core::Tab>(t)) == prefix) tab = static_cast<core::Tab>(t);
    }
  }
  const std::vector<std::uint8_t> columns = tab_export_columns(tab);
  exporting::Table table;
  table.header = export_column_titles(columns);
  std::uint64_t written_rows = 0;
  table.rows = std::make_unique<exporting::StreamedRows>(
      [&backend, query, columns, page_rows, &written_rows](const exporting::RowSink& sink) {
        for (std::uint64_t offset = 0;; offset += page_rows) {
          const GridPage page = backend.query_urls(query, offset, page_rows);
          for (const core::PageRecord& record : page.rows) {
            exporting::Row row;
            row.reserve(columns.size());
            for (std::uint8_t c : columns) row.push_back(exporting::Cell::TextOrEmpty(ui::format_cell_value(record, c)));
            if (auto written = sink(std::move(row)); !written) return written;
            ++written_rows;
          }
          if (page.rows.size() < page_rows || offset + page.rows.size() >= page.total) break;
        }
        return exporting::WriteStatus{};
      });
  const auto written = exporting::write_table(path, exporting::export_format_of_path(path), table);
  if (!written) return core::fail(written.error().message);
  return written_rows;
}

}  // namespace quarnel::app::screens
