// SideTableModel: the model of one of the crawl screen's side tables
// (broken links, link opportunities, bot hits, imported data). It knows the
// total of its query and keeps the rows it has fetched by index (the paged
// row cache the URL grid uses); the view tells it which rows are on screen
// and it asks the backend, on the task runner, for a window around them.
// Every reload raises the cache's generation, which the requests carry: an
// answer of an older generation is dropped, so a sort or filter change
// never shows rows of the query before it. No call reaches the backend on
// the UI thread.
//
// Signals keep this order: counted(keep_rows) follows a count answer and
// comes before the first window of that generation is asked; rows_arrived()
// follows each page merged; columns_changed() whenever the displayed
// columns, their labels or their sort may differ.
//
// A table answers its count with its row operation (limit 0, or 1 where
// the backend wants a row). A failed call keeps its message for the empty
// view; the broken-links and opportunity operations never fail (the
// backend queues their errors and answers empty).
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/window/actions.h"
#include "app/backend/backend.h"
#include "app/screens/crawl/screen_tasks.h"
#include "app/screens/crawl/side/side_widths.h"
#include "app/screens/crawl/table/row_cache.h"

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

// One entry of a row's context menu: its label, the address and whether it
// copies the address (else it opens it in the browser).
struct RowLink {
  QString label;
  QString address;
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
  // on screen until fresh ones replace them.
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
  std::uint64_t visible_first() const { return visible_first_; }
  std::uint64_t visible_end() const { return visible_end_; }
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
  std::uint64_t visible_first_ = 0;
  std::uint64_t visible_end_ = 0;
};

// A window of rows from the asked offset and the total of the whole query.
template <class Row>
struct SidePage {
  std::vector<Row> rows;
  std::uint64_t total = 0;
};

// The row loading over rows of one record type; a table gives its
// background call and, for the count, the limit its backend wants.
template <class Row>
class SideRows : public SideTableModel {
 public:
  using RowPtr = std::shared_ptr<const Row>;
  using Fetch = std::function<Failable<SidePage<Row>>()>;

  SideRows(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent)
      : SideTableModel(parent), backend_(std::move(backend)), tasks_(std::move(tasks)) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    return static_cast<int>(std::min<std::uint64_t>(cache_.total(), 0x7fffffff));
  }
  std::uint64_t row_count() const override { return cache_.total(); }
  std::uint64_t generation() const override { return cache_.generation(); }
  std::optional<RowRange> pending() const override { return cache_.pending(); }
  bool row_loaded(std::uint64_t index) const override { return cache_.row(index) != nullptr; }
  std::size_t loaded_rows() const override { return cache_.size(); }
  RowPtr row(std::uint64_t index) const { return cache_.row(index); }
  const RowCache<Row>& cache() const { return cache_; }

  void load_window(std::uint64_t first, std::uint64_t end) override {
    visible_first_ = first;
    visible_end_ = end;
    if (const std::optional<RowRange> range = cache_.request_for(first, end)) ask_page(*range);
  }

  void reload(bool keep_rows) override {
    if (!keep_rows) beginResetModel();
    const std::uint64_t generation = cache_.reset(keep_rows);
    loading_ = !keep_rows;
    error_.reset();
    if (!keep_rows) endResetModel();
    Fetch count = fetcher(0, count_limit());
    QPointer<SideRows> self(this);
    tasks_->spawn(this, [count, generation, keep_rows, self]() -> ApplyStep {
      Failable<SidePage<Row>> answer = count();
      return [self, generation, keep_rows, answer = std::move(answer)]() mutable {
        if (self) self->apply_count(generation, keep_rows, std::move(answer));
      };
    });
  }

 protected:
  // The backend call for [offset, offset + limit) of the current query, with
  // copies of the query fields and the backend handle.
  virtual Fetch fetcher(std::uint64_t offset, std::uint64_t limit) const = 0;
  // The limit of the count request.
  virtual std::uint64_t count_limit() const { return 0; }

  BackendHandle backend_;
  std::shared_ptr<TaskRunner> tasks_;

 private:
  void apply_count(std::uint64_t generation, bool keep_rows, Failable<SidePage<Row>> answer) {
    if (generation != cache_.generation()) return;
    std::uint64_t total = 0;
    if (answer) {
      total = answer->total;
    } else {
      error_ = answer.error();
    }
    loading_ = false;
    if (keep_rows) {
      resize_to(total);
    } else {
      beginResetModel();
      cache_.set_total(total);
      endResetModel();
    }
    columns_may_differ();
    Q_EMIT counted(keep_rows);
    std::uint64_t first = 0;
    std::uint64_t end = kPageMargin;
    if (keep_rows && visible_end_ > visible_first_) {
      first = visible_first_;
      end = visible_end_;
    }
    load_window(first, end);
  }

  void ask_page(RowRange range) {
    Fetch fetch = fetcher(range.start, range.end - range.start);
    const std::uint64_t generation = cache_.generation();
    QPointer<SideRows> self(this);
    tasks_->spawn(this, [fetch, generation, range, self, latest = page_asks_.next()]() -> ApplyStep {
      if (!latest()) return {};
      Failable<SidePage<Row>> answer = fetch();
      return [self, generation, range, answer = std::move(answer)]() mutable {
        if (self) self->apply_page(generation, range, std::move(answer));
      };
    });
  }

  void apply_page(std::uint64_t generation, RowRange range, Failable<SidePage<Row>> answer) {
    if (!answer) {
      if (cache_.merge_failure(generation)) error_ = answer.error();
      return;
    }
    const std::uint64_t total = answer->total;
    const std::uint64_t before = cache_.total();
    if (!cache_.merge(generation, range, std::move(answer->rows), before)) return;
    error_.reset();
    resize_to(total);
    const std::uint64_t shown_end = std::min(range.end, cache_.total());
    if (columnCount() > 0 && shown_end > range.start) {
      Q_EMIT dataChanged(index(static_cast<int>(range.start), 0),
                         index(static_cast<int>(shown_end - 1), columnCount() - 1));
    }
    Q_EMIT rows_arrived();
  }

  // The row count follows a new total at the end, so the view keeps its
  // selection and scroll position.
  void resize_to(std::uint64_t total) {
    const int before = rowCount();
    const int after = static_cast<int>(std::min<std::uint64_t>(total, 0x7fffffff));
    if (after > before) {
      beginInsertRows({}, before, after - 1);
      cache_.set_total(total);
      endInsertRows();
    } else if (after < before) {
      beginRemoveRows({}, after, before - 1);
      cache_.set_total(total);
      endRemoveRows();
    } else {
      cache_.set_total(total);
    }
  }

  RowCache<Row> cache_;
  PageAsks page_asks_;
};

}  // namespace quarnel::app::screens
