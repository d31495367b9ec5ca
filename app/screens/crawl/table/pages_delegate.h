// PagesDelegate: the URL grid's model. It holds the grid's query (filter,
// search, sort) and visible columns, the total of that query and the paged
// row cache, and answers QTableView from the cache alone: a row not fetched
// yet is a placeholder (LoadedRole false) until its page arrives. Counts and
// pages are asked on the task runner; answers of an older generation are
// dropped. It never calls the backend on the UI thread.
//
// Signals keep this order: reloaded() follows the count answer and comes
// before the first page of that generation is asked (and before a grown
// result gets its rows); rows_arrived() follows
// each merged page; fit_requested() comes once, after the first rows that
// arrive once the column set changed.
#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/backend.h"
#include "app/screens/crawl/screen_tasks.h"
#include "app/screens/crawl/side/side_widths.h"
#include "app/screens/crawl/tab_catalogue.h"
#include "app/screens/crawl/table/row_cache.h"
#include "app/screens/crawl/table/windowed_rows.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

// Sort directions as the grid keeps them.
inline constexpr std::uint8_t kSortDescending = 0;
inline constexpr std::uint8_t kSortAscending = 1;
inline constexpr std::uint8_t kUnsorted = 2;

class PagesDelegate : public WindowedRows<core::PageRecord, QAbstractTableModel> {
  Q_OBJECT
 public:
  // The cell is from a fetched row; false: draw the placeholder bar.
  static constexpr int LoadedRole = Qt::UserRole + 1;
  // Width in px of a placeholder's bar.
  static constexpr int PlaceholderWidthRole = Qt::UserRole + 2;
  // The uncut value text (format_cell_value), empty when not fetched.
  static constexpr int ValueRole = Qt::UserRole + 3;

  PagesDelegate(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent = nullptr);

  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // The query and what the grid shows.
  const std::vector<std::uint8_t>& columns() const { return columns_; }
  TabKind tab() const { return tab_; }
  const std::string& filter_id() const { return filter_id_; }
  const std::string& search() const { return search_; }
  std::uint8_t sort_column() const { return sort_column_; }
  std::uint8_t sort_direction() const { return sort_direction_; }
  GridQuery query() const;
  // The rows the grid shows, the count the window gives beside it.
  std::uint64_t total_rows() const { return shown_rows(); }
  std::uint64_t generation() const { return cache_.generation(); }
  bool loading() const { return loading_; }
  bool has_results() const { return has_results_; }
  bool text_only() const { return text_only_; }
  // Which link figures the rows on show hold: the latest page says.
  LinkFigures link_figures() const { return link_figures_; }
  // The count or a page of the current query failed: the grid kept what it
  // showed, and a later reload asks again.
  bool answer_failed() const { return answer_failed_; }
  const BackendHandle& backend() const { return backend_; }

  // A new query of the current settings; `keep_rows` keeps the fetched rows
  // on show (and so the scroll position and the selection) until the new
  // ones replace them: still valid in an unsorted grid, whose rows only join
  // at the end while a crawl runs; asked for again in a sorted one, whose
  // order the crawl moves.
  void reload(bool keep_rows);
  // The same query from its first row, the rows on show kept until their
  // replacements arrive.
  void reload_from_top();
  // The same query with every row asked for again, the rows on show (and
  // the scroll position and selection) kept until their replacements
  // arrive: the crawl's end, whose analysis gives the rows new figures.
  void reload_every_row();
  // From tab and filter selection: a new tab brings its column set and
  // drops a sort by a column the set lacks.
  void set_filter(const std::string& filter_id, bool tab_changed, TabKind tab);
  void set_search(const std::string& search);
  // A header click: unsorted or sorted by another column → ascending,
  // ascending → descending, descending → unsorted.
  void toggle_sort(int position);
  void set_has_results(bool has_results) { has_results_ = has_results; }
  // The rows [first, end) are on screen: asks for their page when needed.
  void load_range(std::uint64_t first, std::uint64_t end) { load_rows(first, end); }

  // Widths: the user's (dragged or fitted) override the catalogue's default;
  // a column is never narrower than its header needs, measured where the
  // header was drawn, else estimated from its label. They live as long as
  // the grid, through tab, filter and search changes.
  float column_width(std::uint8_t column) const;
  float minimum_width(std::uint8_t column) const;
  // The catalogue's width, at least the minimum: the width without the user's.
  float default_width(std::uint8_t column) const;
  // The definitions the view applies for a table `visible_width` px wide:
  // every column within its minimum and 900 px; the last one widened to
  // fill the table, and then not to be dragged. Measures the headers at
  // `font` first.
  std::vector<ColumnDef> column_definitions(const QFont& font, float visible_width);
  // The user dragged the column at `section`; `sizes` are the widths on
  // screen. The dragged one stops at its minimum and 900 px.
  void store_drag(std::vector<float> sizes, int section);
  // Widths the view fitted; a filling last column keeps none.
  void store_widths(const std::vector<float>& reported);
  // The header's measured need: its label at 0.875 of the text size, with
  // padding, border and sort arrow.
  float header_width(std::uint8_t column, const QFont& font) const;
  // The width that fits the header and the fetched cells, 48 to 900 px.
  float content_width(int position, const QFont& font) const;

  void set_palette(const ui::UiPalette& palette);

 Q_SIGNALS:
  void reloaded(bool keep_rows);
  void rows_arrived();
  void fit_requested();

 protected:
  Fetch fetcher(std::uint64_t offset, std::uint64_t limit) const override;
  void page_arriving(const RowsPage<core::PageRecord>& page) override;
  void page_merged(bool got_rows) override;
  void page_failed(const std::string& error) override;

 private:
  enum class Kept : std::uint8_t { none, fresh, stale };
  void start_reload(Kept kept, bool to_top);
  QString shown_text(const core::PageRecord& record, std::uint8_t column) const;
  // A link figure the loaded crawl's analysis is still to give.
  bool figure_to_come(std::uint8_t column) const;
  QVariant cell_foreground(const core::PageRecord& record, std::uint8_t column, const QString& shown) const;

  std::vector<std::uint8_t> columns_;
  TabKind tab_ = 0;
  std::string filter_id_ = "internal.all";
  std::string search_;
  std::uint8_t sort_column_ = 0;
  std::uint8_t sort_direction_ = kUnsorted;
  std::vector<std::pair<SideColumn, float>> displayed() const;
  std::optional<float> user_width(std::uint8_t column) const;

  SideWidths widths_;
  bool loading_ = true;
  bool has_results_ = false;
  bool columns_changed_ = true;
  bool answer_failed_ = false;
  bool text_only_ = false;
  LinkFigures link_figures_ = LinkFigures::all;
  ui::UiPalette palette_;
};

// The cell text of the grid: content types up to their ";", every other
// column as format_cell_value gives it.
std::string grid_cell_text(const core::PageRecord& record, std::uint8_t column);
// The colour role of a status code: 2xx success, 3xx info, 4xx warning, any
// other non-zero code danger; 0 the muted foreground.
QColor status_code_colour(std::uint16_t code, const ui::UiPalette& palette);
// 500 for 4xx, 600 outside 200 to 499, normal for 2xx and 3xx.
int status_code_weight(std::uint16_t code);
// #686652 on light, #9D9898 on dark: zero counts and empty cells.
QColor dimmed_text_colour(bool dark);

}  // namespace quarnel::app::screens
