// The URL grid's table view over PagesDelegate: rows select, columns do
// not; a header click sorts through the delegate; columns resize, within
// their header's need and 900 px, but do not move; the last column fills
// the table. It tells the delegate which rows are on screen after every scroll
// and resize, draws a muted bar in the cells of rows not fetched yet, and
// fits the columns to their content once the delegate asks (never narrower
// than their default widths then: those first rows are few).
#pragma once

#include <QStyledItemDelegate>
#include <QTableView>

#include "app/screens/crawl/table/pages_delegate.h"

namespace quarnel::app::screens {

class PlaceholderCellPainter : public QStyledItemDelegate {
 public:
  explicit PlaceholderCellPainter(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void set_palette(const ui::UiPalette& palette) { palette_ = palette; }

 private:
  ui::UiPalette palette_;
};

class UrlGridView : public QTableView {
  Q_OBJECT
 public:
  explicit UrlGridView(PagesDelegate* model, QWidget* parent = nullptr);
  PagesDelegate* pages() const { return pages_; }
  void set_palette(const ui::UiPalette& palette);
  // Sizes every column to its content, within its minimum and 900 px.
  void fit_columns();
  // The rows on screen, [first, end).
  std::pair<std::uint64_t, std::uint64_t> rows_on_screen() const;
  // Reports the rows on screen to the delegate.
  void report_rows();
  void select_row(std::uint64_t row);

 Q_SIGNALS:
  void row_selected(std::uint64_t row);
  void selection_cleared();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  // A new language brings new header labels: each column is measured
  // again, so none is narrower than its header in the new words.
  void changeEvent(QEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  // Home and End (with Ctrl or without) go to the first and the last row,
  // in the URL column: the grid selects rows, and the view stays at its start.
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;

 private:
  void apply_widths();
  void show_sort();
  // `keep_default_widths`: no column ends narrower than its default width.
  void fit(bool keep_default_widths);

  PagesDelegate* pages_;
  PlaceholderCellPainter* painter_;
  bool applying_widths_ = false;
  // The table width the column widths were last applied for.
  float applied_width_ = 0;
  // The column set last shown: another one (a new tab) starts at the left edge.
  std::vector<std::uint8_t> shown_columns_;
};

}  // namespace quarnel::app::screens
