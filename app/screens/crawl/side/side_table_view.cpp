/*
 * Keeps a table, its header and an empty page in step with a row model that loads in the
 * background. Model signals drive the page switch, the widths and the sort arrow; scrolls, resizes
 * and page switches lead to report_rows(), which hands the model the visible range to fetch.
 * Widths run through the model's width state: a drag or a fit is stored there, then apply_widths()
 * puts the result on the header with applying_widths_ raised, so that its own resizes are not
 * taken for drags.
 */
#include "app/screens/crawl/side/side_table_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QScrollBar>
#include <QUrl>
#include <QVBoxLayout>
#include <cmath>

#include "app/screens/crawl/empty_state.h"
#include "app/screens/crawl/side/header_sections.h"
#include "app/screens/crawl/table/url_grid_view.h"
#include "app/screens/crawl/tone.h"
#include "app/ui/kit_dialog.h"

namespace quarnel::app::screens {
namespace {

// The table with its row menu: the row's addresses to copy or open.
class RowMenuTable : public QTableView {
 public:
  RowMenuTable(SideTableModel* model, QWidget* parent) : QTableView(parent), model_(model) {
    // Tab leaves the table for the next control; the arrows move inside it.
    setTabKeyNavigation(false);
  }

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    const std::vector<RowLink> links = model_->row_links(static_cast<std::uint64_t>(index.row()));
    if (links.empty()) return;  // a row not fetched has nothing to offer
    QMenu menu(this);
    add_row_links(menu, links);
    menu.exec(event->globalPos());
  }

 private:
  SideTableModel* model_;
};

// The font header labels are measured in, for both apply_widths() and content_width(). The size is
// rounded, 12.6 giving 13, and held at 1 or more because Qt refuses a pixel size of zero.
QFont header_font(const QFont& base, const ui::UiPalette& palette) {
  QFont font = base;
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(palette.rem * kHeaderTextScale))));
  return font;
}

}  // namespace

void add_row_links(QMenu& menu, const std::vector<RowLink>& links) {
  for (const RowLink& link : links) {
    const QString text = link.text;
    if (link.copies) {
      // A failed clipboard write is not reported.
      menu.addAction(link.label, [text] { QApplication::clipboard()->setText(text); });
    } else {
      menu.addAction(link.label, [text] { QDesktopServices::openUrl(QUrl(text)); });
    }
  }
}

SideTableView::SideTableView(SideTableModel* model, const QString& id, std::function<void(Action)> dispatch,
                             QWidget* parent)
    : QStackedWidget(parent), model_(model), dispatch_(std::move(dispatch)) {
  setObjectName(id + QStringLiteral("-area"));
  table_ = new RowMenuTable(model, this);
  table_->setObjectName(id);
  table_->setModel(model);
  painter_ = new PlaceholderCellPainter(table_);
  table_->setItemDelegate(painter_);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setSortingEnabled(false);  // header clicks sort through the model
  table_->setWordWrap(false);
  table_->setTextElideMode(Qt::ElideRight);
  table_->setShowGrid(false);
  table_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  table_->setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  table_->verticalHeader()->setVisible(false);
  table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  table_->verticalHeader()->setDefaultSectionSize(28);
  QHeaderView* header = table_->horizontalHeader();
  // Sections that cannot move keep a section's number equal to its position in
  // displayed_columns(), which the handlers below rely on.
  header->setSectionsMovable(false);
  header->setSectionsClickable(true);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);  // the width model stretches the last column
  header->setSortIndicatorShown(true);
  header->setMinimumSectionSize(static_cast<int>(kMinColumnWidth) / 2);
  header->setTextElideMode(Qt::ElideRight);
  addWidget(table_);
  // Resizes are watched on the viewport, whose width also changes when the vertical scroll bar
  // comes or goes.
  table_->viewport()->installEventFilter(this);

  connect(header, &QHeaderView::sectionClicked, this,
          [this](int section) { model_->header_clicked(static_cast<std::size_t>(section)); });
  // Fires for resizes made by code too. Without the flag, apply_widths() would be stored as a drag
  // and run again through user_resized().
  connect(header, &QHeaderView::sectionResized, this, [this](int section, int, int size) {
    if (!applying_widths_) user_resized(section, size);
  });
  connect(table_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { report_rows(); });
  // Fresh rows start at the top; kept rows leave the scroll position alone.
  connect(model, &SideTableModel::counted, this, [this](bool keep_rows) {
    if (!keep_rows) table_->scrollToTop();
    show_current();
  });
  connect(model, &SideTableModel::rows_arrived, this, [this] {
    show_current();
    // A page that leaves no rows loaded keeps the request standing. The flag falls before the fit,
    // so raising it once leads to one fit.
    if (model_->autofit_pending && model_->loaded_rows() > 0) {
      model_->autofit_pending = false;
      fit_columns();
    }
  });
  connect(model, &SideTableModel::columns_changed, this, [this] {
    apply_widths();
    show_sort();
  });
  // Connected after setModel(), so the table has already handled the reset when the widths and the
  // arrow are put back.
  connect(model, &QAbstractItemModel::modelReset, this, [this] {
    apply_widths();
    show_sort();
  });
  // setModel() gives the table its selection model, so this must come after it. Mouse and arrow
  // keys both arrive here; a cleared current row is not reported.
  connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current, const QModelIndex&) {
            if (current.isValid()) Q_EMIT row_chosen(static_cast<std::uint64_t>(current.row()));
          });
}

void SideTableView::select_row(std::uint64_t row) {
  if (row >= static_cast<std::uint64_t>(model_->rowCount())) return;
  // The blocker silences the selection model for the table as well, so the repaint is asked for by
  // hand below.
  const QSignalBlocker block(table_->selectionModel());
  table_->selectRow(static_cast<int>(row));
  table_->viewport()->update();
}

void SideTableView::render(const ui::UiPalette& palette) {
  palette_ = palette;
  painter_->set_palette(palette);
  apply_widths();
  show_sort();
  show_current();
}

void SideTableView::show_current() {
  // reports_loading() is also false for a crawl without URLs, so that crawl gets the empty page
  // even before its count has come.
  const bool empty = model_->row_count() == 0 && !model_->reports_loading();
  if (!empty) {
    setCurrentWidget(table_);
    // Must follow the switch: report_rows() does nothing while another page is current.
    report_rows();
    return;
  }
  // Made once, set again in place: the import button of the empty view may
  // be the one the user is about to press.
  if (empty_ == nullptr) {
    empty_ = new EmptyPanel(this);
    // Drops the five characters of "-area" that the constructor added: "broken-table-area" becomes
    // "broken-table-empty".
    empty_->setObjectName(objectName().chopped(5) + QStringLiteral("-empty"));
    empty_button_ = new QPushButton(empty_);
    connect(empty_button_, &QPushButton::clicked, this, [this] {
      // Read at the click, not captured, because a later empty view may replace the action while
      // the button stays.
      if (dispatch_ && empty_action_) dispatch_(*empty_action_);
    });
    empty_->column()->addWidget(empty_button_, 0, Qt::AlignHCenter);
    addWidget(empty_);
  }
  const EmptyView view = model_->empty_view();
  empty_->set(view.icon, view.title, view.body, palette_);
  empty_action_ = view.button_action;
  empty_button_->setVisible(view.button_action.has_value());
  if (view.button_action) {
    empty_button_->setObjectName(view.button_id);
    empty_button_->setText(view.button_label);
    const QString look = look_key(palette_);
    if (look != empty_button_look_) {
      empty_button_look_ = look;
      ui::style_kit_button(empty_button_, ui::ButtonStyle::Outline, palette_);
    }
  }
  setCurrentWidget(empty_);
}

// Order matters: the header minimums and the available width must be in the width state before the
// column definitions are built from it.
void SideTableView::apply_widths() {
  QHeaderView* header = table_->horizontalHeader();
  const QFont font = header_font(table_->font(), palette_);
  const QFontMetricsF metrics(font);
  const std::vector<SideColumn> shown = model_->displayed_columns();
  for (const SideColumn& column : shown) {
    model_->widths.store_header_width(column, header_width_of(static_cast<float>(
                                                  metrics.horizontalAdvance(model_->column_label(column)))));
  }
  *model_->widths.available_width = static_cast<float>(table_->viewport()->width());
  applying_widths_ = true;
  apply_column_definitions(header, model_->column_definitions());
  applying_widths_ = false;
}

// Stores the widths of all columns, the dragged one at the size the signal reported, then lays
// them out again so that the last column follows.
void SideTableView::user_resized(int section, int size) {
  if (section < 0) return;
  std::vector<float> sizes = section_widths(table_->horizontalHeader());
  if (static_cast<std::size_t>(section) < sizes.size()) sizes[static_cast<std::size_t>(section)] = static_cast<float>(size);
  model_->widths.store_drag(model_->displayed_with_defaults(), std::move(sizes), static_cast<std::size_t>(section));
  apply_widths();
}

// A width from the model's fitted_width() is returned as it is. Otherwise the widest of the label
// and the loaded cells counts, over the rows on screen and up to kPageMargin rows after them, so
// the cost does not grow with the table. A longest text of 120.4 px becomes 139.4 with the added
// 19, is rounded up to 140 and then held within the column limits.
float SideTableView::content_width(int section) const {
  const std::vector<SideColumn> shown = model_->displayed_columns();
  if (section < 0 || static_cast<std::size_t>(section) >= shown.size()) return kMinColumnWidth;
  if (const std::optional<float> fitted = model_->fitted_width(static_cast<std::size_t>(section), table_->font(),
                                                               palette_.rem)) {
    return *fitted;
  }
  const QFont font = header_font(table_->font(), palette_);
  float widest = header_width_of(static_cast<float>(
      QFontMetricsF(font).horizontalAdvance(model_->column_label(shown[static_cast<std::size_t>(section)]))));
  const QFontMetricsF cells(table_->font());
  const auto [first, end] = rows_on_screen();
  const std::uint64_t stop = std::min<std::uint64_t>(end + kPageMargin, model_->row_count());
  for (std::uint64_t row = first; row < stop; ++row) {
    if (!model_->row_loaded(row)) continue;
    const QString text = model_->cell_text(row, static_cast<std::size_t>(section));
    widest = std::max(widest, static_cast<float>(cells.horizontalAdvance(text)) + 19.0f);
  }
  return std::clamp(std::ceil(widest), kMinColumnWidth, kMaxColumnWidth);
}

void SideTableView::fit_columns() {
  const std::vector<ColumnDef> defs = model_->column_definitions();
  std::vector<float> fitted;
  for (std::size_t i = 0; i < defs.size(); ++i) {
    // Columns that cannot be resized hand back their present width, so the list keeps one entry
    // per displayed column.
    fitted.push_back(defs[i].resizable ? content_width(static_cast<int>(i)) : defs[i].width);
  }
  model_->store_column_widths(fitted);
  apply_widths();
}

// The header has a single arrow: the first sorted column gets it, and section -1 takes it away.
void SideTableView::show_sort() {
  QHeaderView* header = table_->horizontalHeader();
  for (int i = 0; i < header->count(); ++i) {
    const ColumnSort sort = model_->column_sort(static_cast<std::size_t>(i));
    if (sort == ColumnSort::none) continue;
    header->setSortIndicator(i, sort == ColumnSort::ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
    return;
  }
  header->setSortIndicator(-1, Qt::AscendingOrder);
}

// Returns a half-open range. rowAt() gives -1 past the last row, so a table shorter than its
// viewport ends at its last row: three rows of 28 px in 200 px give {0, 3}.
std::pair<std::uint64_t, std::uint64_t> SideTableView::rows_on_screen() const {
  const int rows = model_->rowCount();
  if (rows == 0) return {0, 0};
  const int first = std::max(0, table_->rowAt(0));
  int last = table_->rowAt(table_->viewport()->height() - 1);
  if (last < 0) last = rows - 1;
  return {static_cast<std::uint64_t>(first), static_cast<std::uint64_t>(last) + 1};
}

void SideTableView::report_rows() {
  if (currentWidget() != table_) return;
  const auto [first, end] = rows_on_screen();
  if (end > first) model_->load_window(first, end);
}

// A row past the end becomes the last one: 500 in a table of 200 rows goes to 199. The rows are
// reported here as well, because a scroll bar that does not move emits no valueChanged.
void SideTableView::jump_to(std::uint64_t row) {
  const int rows = model_->rowCount();
  if (rows == 0) return;
  const int target = static_cast<int>(std::min<std::uint64_t>(row, static_cast<std::uint64_t>(rows - 1)));
  table_->scrollTo(model_->index(target, 0), QAbstractItemView::PositionAtTop);
  report_rows();
  table_->viewport()->repaint();
}

bool SideTableView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_->viewport() && event->type() == QEvent::Resize) {
    // The last column follows the table's width.
    const float before = *model_->widths.available_width;
    // A change of height alone leaves the widths as they are but can uncover rows, so the rows are
    // reported either way.
    if (std::abs(before - static_cast<float>(table_->viewport()->width())) > 0.5f) apply_widths();
    report_rows();
  }
  return QStackedWidget::eventFilter(watched, event);
}

}  // namespace quarnel::app::screens
