// CardsTableModel: the cards table over the rows fetched so far. It installs
// each new list with its first page (the shown columns follow that page),
// asks the screen to fetch pages around the rows on screen, keeps the widths
// the user or the fit action gave each column kind, and turns a header
// activation into the next sort order; its last column fills the table.
// Filtering, searching and sorting are the backend's; the model never
// reorders rows.
#pragma once

#include <QAbstractTableModel>
#include <QFont>
#include <QStyledItemDelegate>
#include <functional>
#include <optional>
#include <vector>

#include "app/screens/ai_pages/card_row_cache.h"
#include "app/screens/ai_pages/cards_columns.h"
#include "app/screens/crawl/side/side_widths.h"
#include "app/ui/ui_palette.h"

namespace quarnel::app::ai_pages {

// Set on a cell whose row is not fetched yet: the width of its placeholder bar.
inline constexpr int kPlaceholderRole = Qt::UserRole + 1;

class CardsTableModel : public QAbstractTableModel {
 public:
  using PageFetcher = std::function<void(PageRequest)>;

  explicit CardsTableModel(PageFetcher fetch, QObject* parent = nullptr);

  void set_palette(const ui::UiPalette& palette) { palette_ = palette; }
  const ui::UiPalette& palette() const { return palette_; }

  // A new list; a failed one arrives as no rows and a total of 0.
  void reset(std::vector<core::CardRow> first_page, store::CardQuery query, std::uint64_t total);
  // The rows on screen changed.
  void load_rows(std::uint64_t first, std::uint64_t last);
  void store_page(const PageRequest& request, const Failable<store::CardPage>& answer);

  // The order after activating section's header, with the headers showing
  // it at once; none for a column that does not sort.
  std::optional<std::pair<store::CardSort, bool>> activate_header(int section);
  std::optional<std::string> row_url(int row) const;
  std::optional<CardColumn> column_at(int section) const;
  const std::vector<CardColumn>& columns() const { return columns_; }
  const CardRowCache& cache() const { return cache_; }

  // The shown columns' definitions for a table `visible_width` wide, their
  // headers measured in `font`: the last column fills what the others leave.
  std::vector<screens::ColumnDef> column_definitions(const QFont& font, float visible_width);
  // The width that fits a section to its header and fetched rows.
  float content_width(int section, const QFont& font) const;
  // Widths reported for every shown section (after a fit, say); each is kept
  // for its column kind, so it outlives a change of the shown columns.
  void store_widths(const std::vector<float>& reported);
  // The user dragged `section`; `sizes` are every section's width on screen.
  void store_drag(std::vector<float> sizes, int section);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  float header_width(CardColumn column, const QFont& font) const;

  PageFetcher fetch_;
  ui::UiPalette palette_;
  CardRowCache cache_;
  std::vector<std::pair<screens::SideColumn, float>> displayed() const;

  std::vector<CardColumn> columns_ = {CardColumn::url};
  screens::SideWidths widths_;
};

// The text size of the table's cells: 0.875 rem; URL and feeds 0.75 rem.
QFont cell_font(const QFont& base, const ui::UiPalette& palette, bool small, bool monospace);

// Draws a grey bar in cells whose row is not fetched yet.
class PlaceholderCellDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

QColor tone_colour(CellTone tone, const ui::UiPalette& palette);

}  // namespace quarnel::app::ai_pages
