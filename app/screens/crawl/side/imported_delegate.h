// ImportedDelegate: the imported-data table, one row per source and URL of
// the data files imported into the crawl: the URL, whether the crawl holds
// it, the source and, while one source is chosen, that source's columns.
// It follows the crawl's list of sources: the chosen one while it exists,
// else the first. A change of columns forgets the widths the user gave.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/import_records.h"
#include "app/screens/crawl/side/side_table.h"
#include "service/imports/import_records.h"

namespace quarnel::app::screens {

// The label of a column: the three fixed ones translated, a source column
// by its stored name (empty past the last).
std::string imported_column_label(std::uint8_t kind, std::size_t index, const std::vector<store::ImportColumn>& columns);
std::string imported_filter_label(std::uint8_t code);

class ImportedDelegate : public SideRows<store::ImportedRow> {
 public:
  ImportedDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent = nullptr);

  std::vector<store::ImportColumn> columns;
  std::optional<std::string> source;
  std::optional<std::string> sort;
  bool descending = false;
  std::uint8_t filter = 0;

  service::ImportedRowsQuery query() const;
  void set_columns(std::vector<store::ImportColumn> new_columns);
  // The crawl's sources after an open or an import.
  void apply_sources(const std::vector<ImportedSourceRow>& sources);
  void set_source(std::optional<std::string> name, std::vector<store::ImportColumn> source_columns);
  void set_filter(std::uint8_t code);
  // The last column after stretching.
  float fill_width() const { return widths.fill_width(displayed_with_defaults()); }

  std::vector<SideColumn> displayed_columns() const override;
  float default_width(SideColumn column) const override;
  QString column_label(SideColumn column) const override;
  bool right_aligned(SideColumn column) const override;
  bool sort_tooltips() const override { return true; }
  ColumnSort column_sort(std::size_t position) const override;
  void apply_column_sort(std::size_t position, ColumnSort sort) override;
  QString cell_text(std::uint64_t row, std::size_t position) const override;
  std::optional<float> fitted_width(std::size_t position, const QFont& font, double rem) const override;
  EmptyView empty_view() const override;
  std::vector<RowLink> row_links(std::uint64_t row) const override;

 protected:
  Fetch fetcher(std::uint64_t offset, std::uint64_t limit) const override;
  std::uint64_t count_limit() const override { return 1; }

 private:
  std::string column_key(SideColumn column) const;
};

}  // namespace quarnel::app::screens
