/*
 * Answers Qt's questions about a side table from the hooks each table overrides: its columns,
 * widths, labels, sort and cell text. Sections are positions among the displayed columns, looked
 * up anew on each call, so a changed column set takes effect at once but the view must be told
 * through columns_may_differ(). The free functions build the row menu entries for an address,
 * copied in readable form and opened as stored.
 */
#include "app/screens/crawl/side/side_table.h"

#include "app/ui/tabular_figures.h"
#include "app/ui/ui_text.h"
#include "core/url/iri_form.h"

namespace quarnel::app::screens {

// The cycle of a header: none, ascending, descending, then none again.
ColumnSort next_sort(ColumnSort shown) {
  switch (shown) {
    case ColumnSort::none: return ColumnSort::ascending;
    case ColumnSort::ascending: return ColumnSort::descending;
    case ColumnSort::descending: return ColumnSort::none;
  }
  return ColumnSort::none;
}

int SideTableModel::columnCount(const QModelIndex& parent) const {
  // The table is flat: a valid parent is a cell, and cells have no children.
  return parent.isValid() ? 0 : static_cast<int>(displayed_columns().size());
}

QVariant SideTableModel::data(const QModelIndex& index, int role) const {
  // A view may still hold an index from before the columns shrank; the check keeps the lookup
  // below within the list.
  if (!index.isValid() || index.column() >= columnCount()) return {};
  const auto position = static_cast<std::size_t>(index.column());
  const auto row = static_cast<std::uint64_t>(index.row());
  const SideColumn column = displayed_columns()[position];
  switch (role) {
    case LoadedRole: return row_loaded(row);
    // The bar is 60% of the default width, at most 160: a column of 180 gives 108, one of 300
    // would give 180 and gets 160.
    case PlaceholderWidthRole: return static_cast<double>(std::min(default_width(column) * 0.6f, 160.0f));
    case Qt::TextAlignmentRole:
      return static_cast<int>((right_aligned(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    case Qt::FontRole:
      // A numeric (right-aligned) column keeps its digits in line.
      if (right_aligned(column)) return ui::tabular_figures(QFont());
      return {};
    case Qt::DisplayRole:
      // A row not fetched yet has no text; LoadedRole lets the view tell it from a loaded row with
      // an empty cell.
      if (!row_loaded(row)) return {};
      return cell_text(row, position);
    case Qt::ToolTipRole: {
      if (!row_loaded(row)) return {};
      const QString text = cell_text(row, position);
      if (text.isEmpty()) return {};
      return text;
    }
    default: return {};
  }
}

QVariant SideTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= columnCount()) return {};
  const SideColumn column = displayed_columns()[static_cast<std::size_t>(section)];
  if (role == Qt::DisplayRole) return column_label(column);
  if (role == Qt::ToolTipRole && sort_tooltips()) {
    const ColumnSort sort = column_sort(static_cast<std::size_t>(section));
    const char* key = sort == ColumnSort::descending  ? "crawl.table.sorted_desc"
                      : sort == ColumnSort::ascending ? "crawl.table.sorted_asc"
                                                      : "crawl.table.click_to_sort";
    return ui::tr_key(key, {arg("name", column_label(column).toStdString())});
  }
  if (role == Qt::TextAlignmentRole) {
    return static_cast<int>((right_aligned(column) ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
  }
  return {};
}

std::vector<std::pair<SideColumn, float>> SideTableModel::displayed_with_defaults() const {
  std::vector<std::pair<SideColumn, float>> out;
  for (const SideColumn& column : displayed_columns()) out.emplace_back(column, default_width(column));
  return out;
}

void SideTableModel::columns_may_differ() {
  // With no columns the last section would be -1, which is no valid range for this signal;
  // columns_changed is still sent.
  if (columnCount() > 0) Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  Q_EMIT columns_changed();
}

RowLink shown_address_copy(std::string_view copy_key, const std::string& address) {
  return RowLink{ui::tr_key(copy_key), ui::qtext(core::iri_form(address)), true};
}

std::vector<RowLink> address_copy_links(std::string_view copy_key, const std::string& address) {
  std::vector<RowLink> links{shown_address_copy(copy_key, address)};
  // The two forms are compared as the menu would copy them, so an address that reads the same
  // either way, such as a plain ASCII one, gets a single copy entry.
  if (links.front().text != ui::qtext(address)) {
    links.push_back(RowLink{ui::tr_key("crawl.copy_as_crawled"), ui::qtext(address), true});
  }
  return links;
}

std::vector<RowLink> address_links(std::string_view copy_key, std::string_view open_key, const std::string& address) {
  std::vector<RowLink> links = address_copy_links(copy_key, address);
  // Opening takes the address as stored, not the readable form; false marks the entry as one that
  // opens instead of copying.
  links.push_back(RowLink{ui::tr_key(open_key), ui::qtext(address), false});
  return links;
}

}  // namespace quarnel::app::screens
