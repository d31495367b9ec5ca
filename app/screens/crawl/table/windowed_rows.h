// WindowedRows: the row loading every crawl table shares, the URL grid and
// the side tables alike. It sits between a table model and its base class,
// keeps the paged row cache and the rows on screen, asks the backend on the
// task runner for a window of pages around those rows, and merges each
// answer of the current generation: the row count follows the new total at
// the end (so the view keeps its selection and scroll position), the
// changed cells are announced, then the model hears of the page through
// page_merged() or page_failed(). A request replaced by a newer one before
// it ran is not asked. No call reaches the backend on the UI thread.
//
// The row count the view sees (shown_rows) may lag the query's total: after
// a count that kept its rows, a result that grew gets its new rows together
// with the page that fills them, so rows on show never turn into
// placeholders while their replacements are on their way.
#pragma once

#include <QPointer>
#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/backend/backend.h"
#include "app/screens/crawl/screen_tasks.h"
#include "app/screens/crawl/table/row_cache.h"

namespace quarnel::app::screens {

// A window of rows from the asked offset and the total of the whole query.
template <class Row>
struct RowsPage {
  std::vector<Row> rows;
  std::uint64_t total = 0;
  // The URL grid's: which link figures these rows hold.
  LinkFigures link_figures = LinkFigures::all;
};

// `Base` is the model's Qt table model class.
template <class Row, class Base>
class WindowedRows : public Base {
 public:
  using RowPtr = std::shared_ptr<const Row>;
  using Fetch = std::function<Failable<RowsPage<Row>>()>;

  WindowedRows(BackendHandle backend, std::shared_ptr<TaskRunner> tasks, QObject* parent)
      : Base(parent), backend_(std::move(backend)), tasks_(std::move(tasks)) {}

  int rowCount(const QModelIndex& parent = {}) const override {
    if (parent.isValid()) return 0;
    return static_cast<int>(std::min<std::uint64_t>(shown_rows_, 0x7fffffff));
  }
  // The rows the view has: the count shown beside the table.
  std::uint64_t shown_rows() const { return shown_rows_; }
  RowPtr row(std::uint64_t index) const { return cache_.row(index); }
  const RowCache<Row>& cache() const { return cache_; }
  std::uint64_t visible_first() const { return visible_first_; }
  std::uint64_t visible_end() const { return visible_end_; }

 protected:
  // The backend call for [offset, offset + limit) of the current query, with
  // copies of the query fields and the backend handle.
  virtual Fetch fetcher(std::uint64_t offset, std::uint64_t limit) const = 0;
  // A page of the current generation arrived, before its rows are merged
  // and announced.
  virtual void page_arriving(const RowsPage<Row>& page) { (void)page; }
  // A page of the current generation was merged; `got_rows` when it held any.
  virtual void page_merged(bool got_rows) { (void)got_rows; }
  // A page of the current generation failed; the rows already fetched stay.
  virtual void page_failed(const std::string& error) { (void)error; }

  // The rows [first, end) are on screen: asks for a window around them unless
  // they are fetched or the request in flight covers them.
  void load_rows(std::uint64_t first, std::uint64_t end) {
    visible_first_ = first;
    visible_end_ = end;
    if (const std::optional<RowRange> range = cache_.request_for(first, end)) ask_page(*range);
  }

  // After a count: the rows on screen when the old rows were kept and some
  // were shown, else the first window.
  void load_after_count(bool keep_rows) {
    if (keep_rows && visible_end_ > visible_first_) load_rows(visible_first_, visible_end_);
    else load_rows(0, kPageMargin);
  }

  // The count of a reload that kept its rows: a smaller result loses its
  // last rows at once; a larger one grows when the page of the rows on
  // screen arrives (at once when none is needed or none were shown).
  void apply_kept_count(std::uint64_t total) {
    cache_.set_total(total);
    // Nothing on show to keep, or fewer rows: the count applies at once.
    if (total < shown_rows_ || shown_rows_ == 0) resize_to(total);
    load_after_count(true);
    if (!cache_.pending()) resize_to(total);
  }

  // The row count follows a new total by inserting or removing rows at the end.
  void resize_to(std::uint64_t total) {
    const int before = rowCount();
    const int after = static_cast<int>(std::min<std::uint64_t>(total, 0x7fffffff));
    if (after > before) {
      this->beginInsertRows({}, before, after - 1);
      set_rows(total);
      this->endInsertRows();
    } else if (after < before) {
      this->beginRemoveRows({}, after, before - 1);
      set_rows(total);
      this->endRemoveRows();
    } else {
      set_rows(total);
    }
  }

  // The total and the rows shown, between a model reset's begin and end.
  void set_rows(std::uint64_t total) {
    cache_.set_total(total);
    shown_rows_ = total;
  }

  BackendHandle backend_;
  std::shared_ptr<TaskRunner> tasks_;
  RowCache<Row> cache_;
  std::uint64_t visible_first_ = 0;
  std::uint64_t visible_end_ = 0;
  std::uint64_t shown_rows_ = 0;

 private:
  void ask_page(RowRange range) {
    Fetch fetch = fetcher(range.start, range.end - range.start);
    const std::uint64_t generation = cache_.generation();
    QPointer<WindowedRows> self(this);
    tasks_->spawn(this, [fetch, generation, range, self, latest = page_asks_.next()]() -> ApplyStep {
      if (!latest()) return {};
      Failable<RowsPage<Row>> answer = fetch();
      return [self, generation, range, answer = std::move(answer)]() mutable {
        if (self) self->apply_page(generation, range, std::move(answer));
      };
    });
  }

  void apply_page(std::uint64_t generation, RowRange range, Failable<RowsPage<Row>> answer) {
    if (!answer) {
      if (!cache_.merge_failure(generation)) return;
      // The rows on show and their count stay, a count that waited for this
      // page too: a grown result would show placeholders where rows were.
      page_failed(answer.error());
      return;
    }
    const bool got_rows = !answer->rows.empty();
    const std::uint64_t total = answer->total;
    if (generation != cache_.generation()) return;
    page_arriving(*answer);
    if (!cache_.merge(generation, range, std::move(answer->rows), total)) return;
    resize_to(total);
    const std::uint64_t shown_end = std::min(range.end, cache_.total());
    const int columns = this->columnCount();
    if (columns > 0 && shown_end > range.start) {
      Q_EMIT this->dataChanged(this->index(static_cast<int>(range.start), 0),
                               this->index(static_cast<int>(shown_end - 1), columns - 1));
    }
    page_merged(got_rows);
  }

  PageAsks page_asks_;
};

}  // namespace quarnel::app::screens
