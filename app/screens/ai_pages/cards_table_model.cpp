/*
 * Connects the row cache, the column rules and the stored widths to Qt's table view. reset
 * installs a list; after that load_rows passes the cache's page requests to the fetcher, and
 * store_page takes the answers and repaints the rows they cover. Until a row arrives, data gives
 * only a placeholder width for it, which the delegate draws as a bar. Fonts and colours come from
 * the palette set on the model, and widths are kept by column kind, so a reset leaves them alone.
 */
#include "app/screens/ai_pages/cards_table_model.h"

#include <QFontMetricsF>
#include <QPainter>

#include "app/ui/ui_text.h"

namespace quarnel::app::ai_pages {

namespace {

// Widths are kept per column kind.
screens::SideColumn width_key(CardColumn column) { return {static_cast<std::uint8_t>(column), 0}; }

}  // namespace

QColor tone_colour(CellTone tone, const ui::UiPalette& palette) {
  switch (tone) {
    case CellTone::normal: return palette.foreground;
    case CellTone::muted: return palette.muted_foreground;
    case CellTone::success: return palette.success;
    case CellTone::warning: return palette.warning;
    case CellTone::danger: return palette.danger;
    case CellTone::info: return palette.info;
  }
  // Reached only for a value outside the enumerators.
  return palette.foreground;
}

QFont cell_font(const QFont& base, const ui::UiPalette& palette, bool small, bool monospace) {
  QFont font = base;
  if (monospace) font.setFamily(palette.mono_family);
  // Adding 0.5 before the cast rounds to the nearest pixel: at a rem of 16 the sizes are 14 and
  // 12, at a rem of 18 they are 16 and 14.
  font.setPixelSize(static_cast<int>(palette.rem * (small ? 0.75 : 0.875) + 0.5));
  return font;
}

CardsTableModel::CardsTableModel(PageFetcher fetch, QObject* parent)
    : QAbstractTableModel(parent), fetch_(std::move(fetch)) {}

// The columns must be chosen before first_page is moved into the cache. Both changes sit inside
// one model reset because the row count and the column count can change together.
void CardsTableModel::reset(std::vector<core::CardRow> first_page, store::CardQuery query, std::uint64_t total) {
  beginResetModel();
  columns_ = shown_card_columns(first_page);
  cache_.reset(std::move(first_page), std::move(query), total);
  endResetModel();
}

void CardsTableModel::load_rows(std::uint64_t first, std::uint64_t last) {
  // The fetcher may be empty; a request is then dropped instead of calling an empty std::function.
  if (auto request = cache_.load_rows(first, last); request && fetch_) fetch_(std::move(*request));
}

// The cache is told first, even of a failure, so that it can close the request. Views are notified
// only when rows came in; after a failure the cells stay placeholders.
void CardsTableModel::store_page(const PageRequest& request, const Failable<store::CardPage>& answer) {
  if (!cache_.store_page(request, answer) || !answer || columns_.empty()) return;
  const int first = static_cast<int>(request.range.start);
  // The range's end is exclusive while dataChanged takes an inclusive last row: 460 to 620
  // repaints rows 460 to 619. The end is also held to the total, so no index lies past the list.
  const int last = static_cast<int>(std::min<std::uint64_t>(request.range.end, cache_.total())) - 1;
  if (last >= first) Q_EMIT dataChanged(index(first, 0), index(last, columnCount() - 1));
}

// A section is a position in the shown columns, so the same number can mean another column after a
// reset.
std::optional<CardColumn> CardsTableModel::column_at(int section) const {
  if (section < 0 || static_cast<std::size_t>(section) >= columns_.size()) return std::nullopt;
  return columns_[static_cast<std::size_t>(section)];
}

// Changes only the order held in the cached query. The rows keep their places until the caller
// uses the returned order to load a new list and calls reset.
std::optional<std::pair<store::CardSort, bool>> CardsTableModel::activate_header(int section) {
  const auto column = column_at(section);
  if (!column) return std::nullopt;
  const auto sort = card_column_info(*column).sort;
  if (!sort) return std::nullopt;
  const auto next = next_card_sort(cache_.query().sort, cache_.query().descending, *sort);
  cache_.set_sort(next.first, next.second);
  // Covers all sections because the tooltip of the column that was sorted before changes too.
  Q_EMIT headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
  return next;
}

// None for a row that is not fetched yet. The URL is the stored one, not the iri_form text the
// cell displays.
std::optional<std::string> CardsTableModel::row_url(int row) const {
  if (row < 0) return std::nullopt;
  const core::CardRow* card = cache_.row(static_cast<std::uint64_t>(row));
  if (card == nullptr || card->url.empty()) return std::nullopt;
  return card->url;
}

// Headers are measured at the normal size in the base family, also for columns whose cells are
// small or monospace.
float CardsTableModel::header_width(CardColumn column, const QFont& font) const {
  const QFont header = cell_font(font, palette_, false, false);
  return screens::header_width_of(
      static_cast<float>(QFontMetricsF(header).horizontalAdvance(ui::qtext(card_column_label(column)))));
}

// Pairs follow section order, which the width functions rely on to match sizes to columns.
std::vector<std::pair<screens::SideColumn, float>> CardsTableModel::displayed() const {
  std::vector<std::pair<screens::SideColumn, float>> out;
  for (const CardColumn column : columns_) {
    out.emplace_back(width_key(column), card_column_info(column).default_width);
  }
  return out;
}

std::vector<screens::ColumnDef> CardsTableModel::column_definitions(const QFont& font, float visible_width) {
  // Header widths and the available width must be in place before the definitions are built, since
  // both shape the result.
  for (const CardColumn column : columns_) widths_.store_header_width(width_key(column), header_width(column, font));
  *widths_.available_width = visible_width;
  return widths_.column_definitions(displayed());
}

float CardsTableModel::content_width(int section, const QFont& font) const {
  const auto column = column_at(section);
  if (!column) return screens::kMinColumnWidth;
  // The same size and family choice as data makes for its font role. The two must change together,
  // or a fit is measured in a font the cells do not use.
  const bool small = *column == CardColumn::url || *column == CardColumn::feeds;
  const QFontMetricsF metrics(cell_font(font, palette_, small, *column == CardColumn::url));
  std::vector<float> widths;
  // Rows not fetched yet take no part, so a later fit can give another width.
  for (const auto& [index, row] : cache_.rows()) {
    widths.push_back(static_cast<float>(metrics.horizontalAdvance(ui::qtext(card_cell(row, *column).text))));
  }
  return fitted_width(header_width(*column, font), widths);
}

// The reported widths must be in section order, matching the keys built here.
void CardsTableModel::store_widths(const std::vector<float>& reported) {
  std::vector<screens::SideColumn> keys;
  for (const CardColumn column : columns_) keys.push_back(width_key(column));
  widths_.store_column_widths(keys, reported);
}

void CardsTableModel::store_drag(std::vector<float> sizes, int section) {
  // Stops a negative section before the cast below would turn it into a huge index.
  if (section < 0) return;
  widths_.store_drag(displayed(), std::move(sizes), static_cast<std::size_t>(section));
}

int CardsTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  // Counts the whole list, not just the fetched rows, so the view can scroll to rows that are
  // still to be loaded. Qt counts rows in int, hence the cap.
  return static_cast<int>(std::min<std::uint64_t>(cache_.total(), static_cast<std::uint64_t>(INT32_MAX)));
}

int CardsTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant CardsTableModel::data(const QModelIndex& index, int role) const {
  // An invalid index has column -1, which column_at turns into none.
  const auto column = column_at(index.column());
  if (!index.isValid() || !column) return {};
  const core::CardRow* row = cache_.row(static_cast<std::uint64_t>(index.row()));
  // Only unfetched rows answer the placeholder role. Fetched ones fall through to the default
  // case, and the delegate tells the two apart by that.
  if (row == nullptr) {
    if (role == kPlaceholderRole) return card_column_info(*column).placeholder_width;
    return {};
  }
  const CellText cell = card_cell(*row, *column);
  switch (role) {
    case Qt::DisplayRole: return ui::qtext(cell.text);
    case Qt::ToolTipRole:
      if (*column == CardColumn::url || *column == CardColumn::title || *column == CardColumn::feeds) {
        return ui::qtext(cell.text);
      }
      return {};
    case Qt::ForegroundRole: return tone_colour(cell.tone, palette_);
    case Qt::TextAlignmentRole:
      // Alignment is a flags type, so it is wrapped explicitly to travel in a QVariant.
      return QVariant::fromValue(Qt::Alignment(Qt::AlignVCenter | (cell.number ? Qt::AlignRight : Qt::AlignLeft)));
    case Qt::FontRole: {
      const bool small = *column == CardColumn::url || *column == CardColumn::feeds;
      return cell_font(QFont(), palette_, small, *column == CardColumn::url);
    }
    default: return {};
  }
}

QVariant CardsTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  const auto column = column_at(section);
  if (orientation != Qt::Horizontal || !column) return {};
  const std::string label = card_column_label(*column);
  if (role == Qt::DisplayRole) return ui::qtext(label);
  if (role == Qt::ToolTipRole) {
    const auto sort = card_column_info(*column).sort;
    if (!sort) return {};
    // Reads the order from the cached query, so the text is right as soon as activate_header has
    // set it.
    return ui::qtext(card_sort_tooltip(label, *sort == cache_.query().sort, cache_.query().descending));
  }
  if (role == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

void PlaceholderCellDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
  const QVariant placeholder = index.data(kPlaceholderRole);
  if (!placeholder.isValid()) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  // The cast gives null when the view sits on another model, such as a proxy; a default palette is
  // used then.
  const auto* model = dynamic_cast<const CardsTableModel*>(index.model());
  const ui::UiPalette palette = model ? model->palette() : ui::UiPalette{};
  const double height = palette.rem * 0.75;
  // The bar starts 8 pixels in and leaves 8 free on the right: in a cell 100 wide, a placeholder
  // of 120 is cut to 84.
  const QRectF bar(option.rect.left() + 8, option.rect.center().y() - height / 2,
                   std::min<double>(placeholder.toFloat(), option.rect.width() - 16), height);
  // The painter is shared with the cells drawn next, so the pen, brush and antialiasing must not
  // leak out.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  painter->setPen(Qt::NoPen);
  painter->setBrush(ui::with_alpha_times(palette.muted, 0.6));
  painter->drawRoundedRect(bar, palette.rem * 0.25, palette.rem * 0.25);
  painter->restore();
}

}  // namespace quarnel::app::ai_pages
