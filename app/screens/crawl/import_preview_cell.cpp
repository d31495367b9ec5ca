/*
 * Builds the label cells of the import preview and works out how wide its columns are.
 * preview_column_widths() measures with the same fonts and padding that import_column_cell() cuts
 * its text with, so a column below its upper limit shows its values whole. The widths are
 * therefore worked out first and handed to the cells.
 */
#include "app/screens/crawl/import_preview_cell.h"

#include <QFontMetrics>
#include <QLabel>
#include <algorithm>

#include "app/ui/element_id.h"
#include "app/ui/shared_rows.h"
#include "app/ui/ui_text.h"

namespace quarnel::app::crawl {

// Row 3, column 2 gives 3002 and header column 2 gives 2. The numbers stay distinct while data
// rows start at 1 and column indexes stay below 1000.
std::uint64_t preview_cell_number(bool header, std::uint64_t row, std::uint64_t column) {
  return header ? column : row * 1000 + column;
}

std::vector<std::string> preview_row_texts(const std::vector<std::string>& row, std::size_t columns) {
  std::vector<std::string> texts(columns);
  // A row longer than the preview loses its surplus values.
  for (std::size_t i = 0; i < columns && i < row.size(); ++i) texts[i] = row[i];
  return texts;
}

namespace {

QFont cell_font(bool header, const ui::UiPalette& palette) {
  QFont font;
  font.setPixelSize(ui::rem_px(palette, 0.75));
  if (header) font.setWeight(QFont::Medium);
  return font;
}

// Room for the label's own margin around the text.
constexpr int kCellPadding = 8;

}  // namespace

std::vector<int> preview_column_widths(const std::vector<std::string>& names,
                                       const std::vector<std::vector<std::string>>& rows,
                                       std::optional<std::uint64_t> url_column, const ui::UiPalette& palette) {
  const QFontMetrics header(cell_font(true, palette));
  const QFontMetrics data(cell_font(false, palette));
  std::vector<int> widths;
  for (std::size_t c = 0; c < names.size(); ++c) {
    int widest = header.horizontalAdvance(ui::qtext(names[c]));
    for (const auto& row : rows) {
      if (c < row.size()) widest = std::max(widest, data.horizontalAdvance(ui::qtext(row[c])));
    }
    const int most = url_column && *url_column == c ? 480 : 200;
    // A widest text of 50 px gives 58 and is raised to 90; one of 300 px gives 308, which the URL
    // column keeps and another column cuts to 200.
    widths.push_back(std::clamp(widest + kCellPadding, kPreviewCellWidth, most));
  }
  return widths;
}

QWidget* import_column_cell(const QString& text, bool header, std::uint64_t number, const ui::UiPalette& palette,
                            QWidget* parent, int width_px) {
  // A value longer than its column is cut with an ellipsis; its tooltip
  // gives it whole.
  const QFont font = cell_font(header, palette);
  const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, width_px - kCellPadding);
  QLabel* cell = ui::fixed_cell(shown, width_px, false, parent);
  cell->setObjectName(ui::element_id(QStringLiteral("import-cell"), number));
  // Keeps markup in a file's value from being rendered as rich text in the cell.
  cell->setTextFormat(Qt::PlainText);
  cell->setToolTip(text);
  cell->setFont(font);
  cell->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                          .arg(ui::css(header ? palette.foreground : palette.muted_foreground)));
  return cell;
}

}  // namespace quarnel::app::crawl
