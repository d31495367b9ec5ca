// A read-only table of text cells drawn in one widget: a header row, then
// rows of cells, the odd rows striped, each cell in its own colour and cut
// with "…" where it does not fit (its tooltip gives it whole). The tables of
// the secondary screens show a few hundred rows at most; one painted widget
// keeps them quick to build on every reload.
#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

struct TextColumn {
  QString heading;
  int width = 0;      // fixed pixels; 0: a share of the free width
  int min_width = 0;  // of a sharing column
  Qt::Alignment align = Qt::AlignLeft;
};

struct TextCell {
  QString text;
  QColor colour;  // invalid: the foreground
};

class TextTable : public QWidget {
 public:
  explicit TextTable(const ui::UiPalette& palette, QWidget* parent = nullptr);
  void set_palette(const ui::UiPalette& palette);
  void set_columns(std::vector<TextColumn> columns);
  // A row with fewer cells than columns shows empty cells; extra cells are not shown.
  void set_rows(std::vector<std::vector<TextCell>> rows);
  void set_font_rem(double rem_count);
  // Makes the rows choosable: a click on a row, or Enter or Space on the row
  // the arrows moved to, calls this with the row's index. The table then
  // takes the keyboard focus by Tab and by click.
  void set_on_activate(std::function<void(std::size_t row)> on_activate);
  std::optional<std::size_t> current_row() const { return current_; }

  std::size_t row_count() const { return rows_.size(); }
  const std::vector<std::vector<TextCell>>& rows() const { return rows_; }
  const std::vector<TextColumn>& columns() const { return columns_; }
  // The text shown in a cell: the cell's, or empty past its row's end.
  QString cell_text(std::size_t row, std::size_t column) const;
  int row_height() const { return row_height_; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Left edge and width of each column at the current width.
  std::vector<std::pair<int, int>> column_spans() const;

  ui::UiPalette palette_;
  std::vector<TextColumn> columns_;
  std::vector<std::vector<TextCell>> rows_;
  std::function<void(std::size_t)> on_activate_;
  std::optional<std::size_t> current_;
  int row_height_ = 28;
  int padding_ = 12;
};

}  // namespace quarnel::app::screens
