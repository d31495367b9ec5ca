// SideTableView: one side table on screen, the QTableView over its model or,
// while the model has no rows and is not loading, the model's empty view. It
// tells the model which rows are on screen after every scroll and resize,
// builds the column widths from the model's width state (header minimums,
// user widths, the stretched last column), reports the user's drags back,
// sorts from header clicks, fits the columns once when the model asks, and
// offers each row's texts to copy and addresses to open in its context menu.
#pragma once

#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <functional>
#include <optional>
#include <vector>

#include "app/window/actions.h"
#include "app/screens/crawl/side/side_table.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

class EmptyPanel;
class PlaceholderCellPainter;

// A row menu's entries, in order: each copies its text to the clipboard or
// opens its address in the browser.
void add_row_links(QMenu& menu, const std::vector<RowLink>& links);

class SideTableView : public QStackedWidget {
  Q_OBJECT
 public:
  // `id` names the table ("broken-table", ...).
  SideTableView(SideTableModel* model, const QString& id, std::function<void(Action)> dispatch,
                QWidget* parent = nullptr);
  SideTableModel* model() const { return model_; }
  QTableView* table() const { return table_; }
  // Brings the view up to its model: table or empty view, widths, sort arrow.
  void render(const ui::UiPalette& palette);
  // Sizes every resizable column to its header and loaded cells, 48 to 900 px.
  void fit_columns();
  // Puts `row` at the top and repaints at once (the scroll benchmark).
  void jump_to(std::uint64_t row);
  std::pair<std::uint64_t, std::uint64_t> rows_on_screen() const;
  // Selects `row` without reporting it back as the user's choice.
  void select_row(std::uint64_t row);
  void report_rows();

 Q_SIGNALS:
  void row_chosen(std::uint64_t row);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void apply_widths();
  void show_sort();
  void show_current();
  void user_resized(int section, int size);
  float content_width(int section) const;

  SideTableModel* model_;
  std::function<void(Action)> dispatch_;
  QTableView* table_;
  PlaceholderCellPainter* painter_;
  EmptyPanel* empty_ = nullptr;
  QPushButton* empty_button_ = nullptr;
  std::optional<Action> empty_action_;
  QString empty_button_look_;
  ui::UiPalette palette_;
  bool applying_widths_ = false;
};

}  // namespace quarnel::app::screens
