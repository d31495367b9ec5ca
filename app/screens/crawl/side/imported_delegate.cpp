/*
 * Shows the rows of one imported source behind three fixed columns, and turns the chosen source,
 * filter and sort into the backend query. The source decides the columns, so a change of source
 * goes through set_columns, which resets the model, before reload asks for rows. A position
 * resolves through displayed_columns() to a kind and an index, and the column key made from them
 * is what the sort stores and the query sends. Cell text and fitted widths come from the cached
 * rows.
 */
#include "app/screens/crawl/side/imported_delegate.h"

#include <array>

#include "app/screens/crawl/imported_cells.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {
namespace {

// The first kind past kFixed: kinds 0 to 2 index that table, and 3 says that the index picks one
// of the source's columns. A fourth fixed column would need this value, displayed_columns() and
// the 3 in cell_text changed with it.
constexpr std::uint8_t kSourceColumn = 3;

struct FixedColumn {
  const char* key;
  const char* label;
  float width;
};
constexpr std::array<FixedColumn, 3> kFixed = {{
    {"url", "crawl.imported.col.url", 260},
    {"matched", "crawl.imported.col.state", 100},
    {"source", "crawl.imported.col.source", 85},
}};

}  // namespace

// The index counts only for source columns; one past the list gives an empty label.
std::string imported_column_label(std::uint8_t kind, std::size_t index, const std::vector<store::ImportColumn>& columns) {
  if (kind < kFixed.size()) return ui::tr_str(kFixed[kind].label);
  return index < columns.size() ? columns[index].name : std::string();
}

std::string imported_filter_label(std::uint8_t code) {
  switch (code) {
    case 1: return ui::tr_str("crawl.imported.filter.matched");
    case 2: return ui::tr_str("crawl.imported.filter.not_in_crawl");
    default: return ui::tr_str("crawl.imported.filter.all");
  }
}

ImportedDelegate::ImportedDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent)
    : SideRows(std::move(backend), std::move(tasks), parent) {
  // Its columns follow the source; they are never fitted on their own.
  autofit_pending = false;
}

service::ImportedRowsQuery ImportedDelegate::query() const {
  service::ImportedRowsQuery q;
  q.source = source;
  q.filter = filter == 0 ? store::ImportedRowFilter::all
             : filter == 1 ? store::ImportedRowFilter::matched
                           : store::ImportedRowFilter::not_in_crawl;
  q.sort = sort;
  q.descending = descending;
  return q;
}

void ImportedDelegate::set_columns(std::vector<store::ImportColumn> new_columns) {
  // The column count can change here, so the swap has to stand between the two reset calls; views
  // would otherwise keep indexes into columns that are gone.
  beginResetModel();
  columns = std::move(new_columns);
  // The maps name columns by position: another set makes them meaningless.
  widths.forget();
  endResetModel();
  columns_may_differ();
}

void ImportedDelegate::apply_sources(const std::vector<ImportedSourceRow>& sources) {
  auto named = [&](const std::string& name) -> const ImportedSourceRow* {
    for (const ImportedSourceRow& s : sources) {
      if (s.name == name) return &s;
    }
    return nullptr;
  };
  // A chosen source survives while its name is still listed. With "b" chosen and only "a" and "c"
  // listed, it is dropped here and the next line picks "a"; an empty list leaves no source and no
  // columns.
  if (source && named(*source) == nullptr) source.reset();
  if (!source && !sources.empty()) source = sources.front().name;
  const ImportedSourceRow* chosen = source ? named(*source) : nullptr;
  set_columns(chosen != nullptr ? chosen->columns : std::vector<store::ImportColumn>{});
  reload(false);
}

void ImportedDelegate::set_source(std::optional<std::string> name, std::vector<store::ImportColumn> source_columns) {
  source = std::move(name);
  set_columns(std::move(source_columns));
  reload(false);
}

void ImportedDelegate::set_filter(std::uint8_t code) {
  filter = code;
  reload(false);
}

std::vector<SideColumn> ImportedDelegate::displayed_columns() const {
  std::vector<SideColumn> out{{0, 0}, {1, 0}, {2, 0}};
  // With two source columns the result has five positions, and position 4 is columns[1].
  for (std::size_t i = 0; i < columns.size(); ++i) out.push_back(SideColumn{kSourceColumn, static_cast<std::uint16_t>(i)});
  return out;
}

float ImportedDelegate::default_width(SideColumn column) const {
  if (column.kind < kFixed.size()) return kFixed[column.kind].width;
  if (column.index < columns.size() && columns[column.index].numeric) return 85;
  return 110;
}

QString ImportedDelegate::column_label(SideColumn column) const {
  return ui::qtext(imported_column_label(column.kind, column.index, columns));
}

bool ImportedDelegate::right_aligned(SideColumn column) const {
  return column.kind == kSourceColumn && column.index < columns.size() && columns[column.index].numeric;
}

std::string ImportedDelegate::column_key(SideColumn column) const {
  if (column.kind < kFixed.size()) return kFixed[column.kind].key;
  return column.index < columns.size() ? columns[column.index].name : std::string();
}

ColumnSort ImportedDelegate::column_sort(std::size_t position) const {
  const std::vector<SideColumn> shown = displayed_columns();
  // The sort is held by key, not by position, so the arrow's place is found by comparing keys.
  if (position >= shown.size() || !sort || *sort != column_key(shown[position])) return ColumnSort::none;
  return descending ? ColumnSort::descending : ColumnSort::ascending;
}

void ImportedDelegate::apply_column_sort(std::size_t position, ColumnSort chosen) {
  const std::vector<SideColumn> shown = displayed_columns();
  if (position >= shown.size()) return;
  if (chosen == ColumnSort::none) {
    sort.reset();
    // Cleared too, so an unsorted query does not carry the last direction.
    descending = false;
  } else {
    sort = column_key(shown[position]);
    descending = chosen == ColumnSort::descending;
  }
  reload(false);
  columns_may_differ();
}

// The positions are the columns' own indexes: three fixed ones, then the
// source's columns in order.
QString ImportedDelegate::cell_text(std::uint64_t index, std::size_t position) const {
  // With two source columns, positions 0 to 4 can have text and 5 gives an empty string.
  if (position >= columns.size() + 3) return {};
  return ui::qtext(crawl::imported_cell_text(cache().rows(), index, position).value_or(std::string()));
}

std::optional<float> ImportedDelegate::fitted_width(std::size_t position, const QFont& font, double rem) const {
  return crawl::imported_content_width(cache().rows(), columns, position, font, rem);
}

EmptyView ImportedDelegate::empty_view() const {
  EmptyView view;
  // An error outranks the filter's texts: it becomes the title, with no body and no import button.
  if (error_) {
    view.icon = QStringLiteral("icons/triangle-alert.svg");
    view.title = ui::qtext(*error_);
    return view;
  }
  const bool plain = filter == 0;
  view.icon = QStringLiteral("icons/file-input.svg");
  view.title = ui::tr_key(plain ? "crawl.imported.empty.title" : "crawl.imported.empty_search.title");
  view.body = ui::tr_key(plain ? "crawl.imported.empty.body" : "crawl.imported.empty_search.body");
  view.button_id = QStringLiteral("imported-empty-import");
  view.button_label = ui::tr_key("menu.file.import_data");
  view.button_action = Action::ImportData;
  return view;
}

std::vector<RowLink> ImportedDelegate::row_links(std::uint64_t index) const {
  const RowPtr r = row(index);
  if (!r) return {};
  return address_links("crawl.imported.copy_url", "crawl.imported.open_url", r->url);
}

ImportedDelegate::Fetch ImportedDelegate::fetcher(std::uint64_t offset, std::uint64_t limit) const {
  BackendHandle backend = backend_;
  // The query is copied with its page range, so the closure runs without reading the delegate,
  // whose filter or source may have changed by then.
  service::ImportedRowsQuery q = query();
  q.offset = offset;
  q.limit = limit;
  return [backend, q]() -> Failable<SidePage<store::ImportedRow>> {
    Failable<ImportedRowsPage> page = backend->imported_rows(q);
    // A failure has no page to read, so its error is passed on before the rows are touched.
    if (!page) return core::fail(std::move(page).error());
    return SidePage<store::ImportedRow>{std::move(page->rows), page->total};
  };
}

}  // namespace quarnel::app::screens
