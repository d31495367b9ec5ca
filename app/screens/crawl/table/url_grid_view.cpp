/*
 * Draws the crawl's URLs as a table and keeps its header, scroll position and selection in step
 * with the delegate, which holds the columns, their widths, the sort and the rows. Widths make a
 * round trip: the delegate's definitions go into the header, a drag goes back to the delegate, and
 * the definitions are applied anew, with applying_widths_ breaking the loop. Scrolls and resizes
 * report the rows on screen, so the delegate can load them. Selection leaves as signals when the
 * user moves it, while select_row sets it from outside without any.
 */
#include "app/screens/crawl/table/url_grid_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QUrl>
#include <cmath>

#include "app/screens/crawl/side/header_sections.h"
#include "app/screens/crawl/side/side_table_view.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::screens {

// Chooses per cell by LoadedRole: a loaded row takes the normal delegate path, any other gets a
// bar with 8 px free on both sides. In a column 60 px wide with a placeholder width of 90, the bar
// is min(90, 60 - 16) = 44 px.
void PlaceholderCellPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
  if (index.data(PagesDelegate::LoadedRole).toBool()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // A row still on its way: a bar of the column's placeholder width.
  const double bar_width = std::min(index.data(PagesDelegate::PlaceholderWidthRole).toDouble(),
                                    static_cast<double>(option.rect.width() - 16));
  // A column of 16 px or less leaves no room, and the width would be zero or negative.
  if (bar_width <= 0) return;
  const double bar_height = palette_.rem * 0.75;
  const QRectF bar(option.rect.left() + 8, option.rect.center().y() - bar_height / 2, bar_width, bar_height);
  // The view paints its cells with one painter, so the pen, brush and antialiasing set here must
  // not reach the next cell.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(ui::with_alpha_times(palette_.muted, 0.6));
  painter->drawRoundedRect(bar, palette_.rem * 0.25, palette_.rem * 0.25);
  painter->restore();
}

UrlGridView::UrlGridView(PagesDelegate* model, QWidget* parent) : QTableView(parent), pages_(model) {
  setObjectName(QStringLiteral("url-grid"));
  // Has to come before the connections below: setModel creates the selection model they attach to.
  setModel(model);
  painter_ = new PlaceholderCellPainter(this);
  setItemDelegate(painter_);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Tab leaves the grid for the next control; the arrows move inside it.
  setTabKeyNavigation(false);
  setSortingEnabled(false);  // the header click below sorts through the delegate
  setWordWrap(false);
  setTextElideMode(Qt::ElideRight);
  setShowGrid(false);
  setAlternatingRowColors(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // The vertical bar counts whole rows, so its valueChanged comes when the first row on screen
  // changes, not at each pixel.
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  verticalHeader()->setVisible(false);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(28);
  horizontalHeader()->setSectionsMovable(false);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setStretchLastSection(false);  // the width model stretches the last column
  horizontalHeader()->setMinimumSectionSize(static_cast<int>(kMinColumnWidth) / 2);
  horizontalHeader()->setSortIndicatorShown(true);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setTextElideMode(Qt::ElideRight);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) { pages_->toggle_sort(section); });
  // All widths are stored along with the section dragged, then applied again, which puts the
  // dragged column back within its limits: 1500 px ends at 900.
  connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int section, int, int) {
    if (applying_widths_) return;
    pages_->store_drag(section_widths(horizontalHeader()), section);
    apply_widths();
  });
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { report_rows(); });
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    apply_widths();
    show_sort();
    // A reset with the same columns, such as a reload, leaves the sideways scroll where the user
    // put it.
    if (pages_->columns() != shown_columns_) {
      shown_columns_ = pages_->columns();
      horizontalScrollBar()->setValue(0);
    }
  });
  connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { show_sort(); });
  connect(model, &PagesDelegate::reloaded, this, [this](bool keep_rows) {
    if (!keep_rows) scrollToTop();
  });
  connect(model, &PagesDelegate::fit_requested, this, [this] { fit(true); });
  // Reports a change of row only; moving between cells of one row stays silent.
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (current.isValid()) Q_EMIT row_selected(static_cast<std::uint64_t>(current.row()));
          });
  connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    if (!selectionModel()->hasSelection()) Q_EMIT selection_cleared();
  });
  apply_widths();
  shown_columns_ = pages_->columns();
}

// The painter keeps its own copy of the palette and storing it triggers no repaint, hence the
// explicit update.
void UrlGridView::set_palette(const ui::UiPalette& palette) {
  painter_->set_palette(palette);
  pages_->set_palette(palette);
  viewport()->update();
}

void UrlGridView::apply_widths() {
  applied_width_ = static_cast<float>(viewport()->width());
  // Setting section sizes makes the header emit sectionResized at once; without the flag each of
  // those would be stored as a drag by the user.
  applying_widths_ = true;
  apply_column_definitions(horizontalHeader(), pages_->column_definitions(font(), applied_width_));
  applying_widths_ = false;
}

void UrlGridView::show_sort() {
  const std::vector<std::uint8_t>& columns = pages_->columns();
  // Turns the sorted column's id into its position in the header: with columns {4, 7, 2} and sort
  // column 7 the arrow goes on section 1. A sort column the current set does not show gets no
  // arrow.
  const auto at = std::find(columns.begin(), columns.end(), pages_->sort_column());
  if (pages_->sort_direction() == kUnsorted || at == columns.end()) {
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    return;
  }
  horizontalHeader()->setSortIndicator(static_cast<int>(at - columns.begin()),
                                       pages_->sort_direction() == kSortAscending ? Qt::AscendingOrder
                                                                                  : Qt::DescendingOrder);
}

void UrlGridView::fit_columns() { fit(false); }

// Builds one width per column, in header order, so index i means the same column in the
// definitions, in columns() and in the stored widths. For content of 120 px, a default of 300 and
// limits of 80 to 900, the result is 300 with `keep_default_widths` and 120 without.
void UrlGridView::fit(bool keep_default_widths) {
  const std::vector<ColumnDef> defs = pages_->column_definitions(font(), static_cast<float>(viewport()->width()));
  std::vector<float> fitted;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    if (!defs[i].resizable) {
      fitted.push_back(defs[i].width);
      continue;
    }
    float width = pages_->content_width(static_cast<int>(i), font());
    // The first rows of a crawl are few and short (often the start page
    // alone): a column fitted to them alone would cut every later address.
    if (keep_default_widths) width = std::max(width, pages_->default_width(pages_->columns()[i]));
    fitted.push_back(std::clamp(width, defs[i].min, defs[i].max));
  }
  pages_->store_widths(fitted);
  apply_widths();
}

std::pair<std::uint64_t, std::uint64_t> UrlGridView::rows_on_screen() const {
  const int rows = model()->rowCount();
  if (rows == 0) return {0, 0};
  const int first = std::max(0, rowAt(0));
  int last = rowAt(viewport()->height() - 1);
  // rowAt gives -1 below the last row. With 5 rows of 28 px in a view 840 px high, the last row is
  // taken as 4 and the result is [0, 5).
  if (last < 0) last = rows - 1;
  return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last) + 1};
}

void UrlGridView::report_rows() {
  const auto [first, end] = rows_on_screen();
  // An empty table yields {0, 0} and asks for nothing.
  if (end > first) pages_->load_range(first, end);
}

void UrlGridView::select_row(std::uint64_t row) {
  if (row >= static_cast<std::uint64_t>(model()->rowCount())) return;
  // A row on screen that moves (a sorted grid while the crawl adds rows)
  // takes the view with it; one the user scrolled away from does not.
  const QModelIndex before = currentIndex();
  // Read before selectRow changes the current index. With rows [10, 20) on screen, a selection
  // moving from 15 to 40 scrolls the view; one moving from 5 to 40 does not.
  const auto [first, end] = rows_on_screen();
  const bool on_screen = before.isValid() && static_cast<std::uint64_t>(before.row()) >= first &&
                         static_cast<std::uint64_t>(before.row()) < end;
  // Keeps row_selected and selection_cleared from firing as if the user had chosen the row. It
  // also silences the view's own reaction to the new selection, which is why the scroll and the
  // repaint are done by hand below.
  const QSignalBlocker block(selectionModel());
  selectRow(static_cast<int>(row));
  if (on_screen && static_cast<std::uint64_t>(before.row()) != row) {
    // The rows just added are laid out first, or the scroll stops at the old end.
    executeDelayedItemsLayout();
    // Keeping the old column avoids a sideways jump.
    scrollTo(model()->index(static_cast<int>(row), before.column()), QAbstractItemView::EnsureVisible);
  }
  viewport()->update();
}

void UrlGridView::resizeEvent(QResizeEvent* event) {
  QTableView::resizeEvent(event);
  // A taller view uncovers rows without any scroll, so the scroll bar's signal alone would miss
  // them.
  report_rows();
}

void UrlGridView::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) apply_widths();
}

bool UrlGridView::viewportEvent(QEvent* event) {
  const bool handled = QTableView::viewportEvent(event);
  // The last column follows the table's width, also when a scroll bar comes or goes.
  if (event->type() == QEvent::Resize && std::abs(static_cast<float>(viewport()->width()) - applied_width_) > 0.5f) {
    // Runs only when the width differs from the one last applied: a change of height alone does
    // nothing, while a scroll bar taking 14 px of 900 sizes the columns for 886.
    apply_widths();
  }
  return handled;
}

QModelIndex UrlGridView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  if (action != MoveHome && action != MoveEnd) return QTableView::moveCursor(action, modifiers);
  const int rows = model()->rowCount();
  // An invalid index tells the base view that there is nowhere to move.
  if (rows == 0) return {};
  return model()->index(action == MoveHome ? 0 : rows - 1, 0);
}

void UrlGridView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(event->pos());
  if (!index.isValid()) return;
  const auto record = pages_->row(static_cast<std::uint64_t>(index.row()));
  if (!record) return;  // a row not fetched has nothing to offer
  // The menu runs its own event loop, during which rows can move. The browser action holds this
  // copy and so opens the address that was clicked, whatever row it has by then.
  const QString url = ui::qtext(record->url);
  QMenu menu(this);
  add_row_links(menu, address_copy_links("crawl.table.copy_url", record->url));
  menu.addAction(ui::tr_key("crawl.table.open_browser"), [url] { QDesktopServices::openUrl(QUrl(url)); });
  menu.addSeparator();
  menu.addAction(ui::tr_key("crawl.table.recrawl"))->setEnabled(false);
  menu.addAction(ui::tr_key("crawl.table.path_report"))->setEnabled(false);
  menu.exec(event->globalPos());
}

}  // namespace quarnel::app::screens
