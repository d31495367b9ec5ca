// SideTableModel: the model of one of the crawl screen's side tables
// (broken links, link opportunities, bot hits, imported data). It knows the
// total of its query and keeps the rows it has fetched by index; the view
// tells it which rows are on screen and it asks the backend, on the task
// runner, for a window around them (the loader the URL grid uses too).
// Every reload raises the cache's generation, which the requests carry: an
// answer of an older generation is dropped, so a sort or filter change
// never shows rows of the query before it. No call reaches the backend on
// the UI thread.
//
// Signals keep this order: counted(keep_rows) follows a count answer and
// comes before the first window of that generation is asked (after it, for
// a reload that kept its rows, whose count waits for it); rows_arrived()
// follows each page merged; columns_changed() whenever the displayed
// columns, their labels or their sort may differ.
//
// A table answers its count with its row operation (limit 0, or 1 where
// the backend wants a row). A failed call keeps its message for the empty
// view; the broken-links and opportunity operations never fail (the
// backend queues their errors and answers empty).
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/screens/crawl/screen_tasks.h"
#include "app/screens/crawl/side/side_widths.h"
#include "app/screens/crawl/table/row_cache.h"
#include "app/screens/crawl/table/windowed_rows.h"

namespace quarnel::app::screens {

// The table kit's three sorts of a column.
enum class ColumnSort : std::uint8_t { none, ascending, descending };

// A header click: none or another column's sort → ascending, ascending →
// descending, descending → none.
ColumnSort next_sort(ColumnSort shown);

// What a side table's empty view shows, translated.
struct EmptyView {
  QString icon;
  QString title;
  QString body;
  // An import button below the texts: its element id, label and action.
  QString button_id;
  QString button_label;
  std::optional<Action> button_action;
};

// One entry of a row's context menu: its label, its text and whether it
// copies the text (an address, an anchor, a sentence) as plain text, else
// opens the address in the browser.
struct RowLink {
  QString label;
  QString text;
  bool copies = false;
};

class SideTableModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  static constexpr int LoadedRole = Qt::UserRole + 1;
  static constexpr int PlaceholderWidthRole = Qt::UserRole + 2;

  explicit SideTableModel(QObject* parent) : QAbstractTableModel(parent) {}

  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  // --- Row loading -----------------------------------------------------------
  // The rows [first, end) are on screen: asks for a window around them unless
  // they are fetched or the request in flight covers them.
  virtual void load_window(std::uint64_t first, std::uint64_t end) = 0;
  // Starts over for the current query; `keep_rows` leaves the fetched rows
  // on screen until fresh ones, in the query's order of now, replace them.
  virtual void reload(bool keep_rows) = 0;
  virtual std::uint64_t row_count() const = 0;
  virtual std::uint64_t generation() const = 0;
  virtual std::optional<RowRange> pending() const = 0;
  virtual bool row_loaded(std::uint64_t index) const = 0;
  virtual std::size_t loaded_rows() const = 0;
  bool loading() const { return loading_; }
  // The loading indication shows only while a crawl with URLs loads.
  bool reports_loading() const { return loading_ && crawl_has_urls; }
  const std::optional<std::string>& error() const { return error_; }
  bool crawl_has_urls = false;
  // Fit the resizable columns to their content once rows are present.
  bool autofit_pending = true;

  // --- Columns -----------------------------------------------------------------
  virtual std::vector<SideColumn> displayed_columns() const = 0;
  virtual float default_width(SideColumn column) const = 0;
  virtual QString column_label(SideColumn column) const = 0;
  virtual bool right_aligned(SideColumn column) const { (void)column; return false; }
  // Whether the headers tell their sort in a tooltip (the tables that sort
  // through their own header cells).
  virtual bool sort_tooltips() const { return false; }
  // The arrow the header shows on the column at `position`.
  virtual ColumnSort column_sort(std::size_t position) const = 0;
  // The column's new sort as the kit reports it: the query changes and the
  // table reloads; a column that cannot be sorted only repaints.
  virtual void apply_column_sort(std::size_t position, ColumnSort sort) = 0;
  virtual void header_clicked(std::size_t position) {
    apply_column_sort(position, next_sort(column_sort(position)));
  }
  // The text of the loaded row at `row` in the column at `position`.
  virtual QString cell_text(std::uint64_t row, std::size_t position) const = 0;
  // The width that fits the column at `position` to its header and loaded
  // rows, measured in `font` at `rem`; none leaves the measure to the view.
  virtual std::optional<float> fitted_width(std::size_t position, const QFont& font, double rem) const {
    (void)position, (void)font, (void)rem;
    return std::nullopt;
  }
  virtual EmptyView empty_view() const = 0;
  virtual std::vector<RowLink> row_links(std::uint64_t row) const = 0;

  SideWidths widths;
  std::vector<std::pair<SideColumn, float>> displayed_with_defaults() const;
  std::vector<ColumnDef> column_definitions() { return widths.column_definitions(displayed_with_defaults()); }
  void store_column_widths(const std::vector<float>& reported) {
    widths.store_column_widths(displayed_columns(), reported);
  }

 Q_SIGNALS:
  void counted(bool keep_rows);
  void rows_arrived();
  void columns_changed();

 protected:
  void columns_may_differ();

  bool loading_ = true;
  std::optional<std::string> error_;
};

template <class Row>
using SidePage = RowsPage<Row>;

// The side tables' row loading over rows of one record type; a table gives
// its background call and, for the count, the limit its backend wants.
template <class Row>
class SideRows : public WindowedRows<Row, SideTableModel> {
  using Loader = WindowedRows<Row, SideTableModel>;

 public:
  using typename Loader::Fetch;
  using typename Loader::RowPtr;

  SideRows(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent)
      : Loader(std::move(backend), std::move(tasks), parent) {}

  std::uint64_t row_count() const override { return this->shown_rows(); }
  std::uint64_t generation() const override { return this->cache_.generation(); }
  std::optional<RowRange> pending() const override { return this->cache_.pending(); }
  bool row_loaded(std::uint64_t index) const override { return this->cache_.row(index) != nullptr; }
  std::size_t loaded_rows() const override { return this->cache_.size(); }

  void load_window(std::uint64_t first, std::uint64_t end) override { this->load_rows(first, end); }

  void reload(bool keep_rows) override {
    if (!keep_rows) this->beginResetModel();
    // Kept rows stay on show but are asked for again: every side table's
    // order, its default one too, moves as a crawl adds rows.
    const std::uint64_t generation = keep_rows ? this->cache_.reset_stale() : this->cache_.reset(false);
    this->loading_ = !keep_rows;
    this->error_.reset();
    if (!keep_rows) this->endResetModel();
    Fetch count = this->fetcher(0, count_limit());
    QPointer<SideRows> self(this);
    this->tasks_->spawn(this, [count, generation, keep_rows, self]() -> ApplyStep {
      Failable<SidePage<Row>> answer = count();
      return [self, generation, keep_rows, answer = std::move(answer)]() mutable {
        if (self) self->apply_count(generation, keep_rows, std::move(answer));
      };
    });
  }

 protected:
  // The limit of the count request.
  virtual std::uint64_t count_limit() const { return 0; }

  void page_merged(bool) override {
    this->error_.reset();
    Q_EMIT this->rows_arrived();
  }
  void page_failed(const std::string& error) override { this->error_ = error; }

 private:
  void apply_count(std::uint64_t generation, bool keep_rows, Failable<SidePage<Row>> answer) {
    if (generation != this->cache_.generation()) return;
    std::uint64_t total = 0;
    if (answer) {
      total = answer->total;
    } else {
      this->error_ = answer.error();
    }
    this->loading_ = false;
    if (keep_rows) {
      this->apply_kept_count(total);
      this->columns_may_differ();
      Q_EMIT this->counted(keep_rows);
      return;
    }
    this->beginResetModel();
    this->set_rows(total);
    this->endResetModel();
    this->columns_may_differ();
    Q_EMIT this->counted(keep_rows);
    this->load_after_count(keep_rows);
  }
};

// The side tables whose columns are ids in display order, each id naming
// one column of the table's catalogue: a cell is the text the table gives
// for a loaded row and the column's id.
template <class Row>
class ListedSideRows : public SideRows<Row> {
 public:
  using SideRows<Row>::SideRows;

  std::vector<std::uint8_t> columns;

  std::vector<SideColumn> displayed_columns() const override {
    std::vector<SideColumn> out;
    for (std::uint8_t id : columns) out.push_back(SideColumn{id, 0});
    return out;
  }
  QString cell_text(std::uint64_t index, std::size_t position) const override {
    const auto r = this->row(index);
    if (!r || position >= columns.size()) return {};
    return QString::fromStdString(listed_text(*r, columns[position]));
  }

 protected:
  virtual std::string listed_text(const Row& row, std::uint8_t id) const = 0;
};

// The copy entries of an address: as the window shows it (its IRI form),
// then, where that differs, as crawled (the stored, exported form).
std::vector<RowLink> address_copy_links(std::string_view copy_key, const std::string& address);
// The one copy entry of an address beside others: as the window shows it.
RowLink shown_address_copy(std::string_view copy_key, const std::string& address);
// A row's context menu for its one address: copy it, open it.
std::vector<RowLink> address_links(std::string_view copy_key, std::string_view open_key, const std::string& address);

}  // namespace quarnel::app::screens
