#include "app/screens/crawl/import_preview_cell.h"

#include <QLabel>

#include "app/ui/element_id.h"
#include "app/ui/shared_rows.h"

namespace quarnel::app::crawl {

std::uint64_t preview_cell_number(bool header, std::uint64_t row, std::uint64_t column) {
  return header ? column : row * 1000 + column;
}

std::vector<std::string> preview_row_texts(const std::vector<std::string>& row, std::size_t columns) {
  std::vector<std::string> texts(columns);
  for (std::size_t i = 0; i < columns && i < row.size(); ++i) texts[i] = row[i];
  return texts;
}

QWidget* import_column_cell(const QString& text, bool header, std::uint64_t number, const ui::UiPalette& palette,
                            QWidget* parent) {
  // Every column of the preview is as wide, so a long value is cut; its
  // tooltip gives it whole.
  QLabel* cell = ui::fixed_cell(text, 90, false, parent);
  cell->setObjectName(ui::element_id(QStringLiteral("import-cell"), number));
  cell->setTextFormat(Qt::PlainText);
  cell->setToolTip(text);
  QFont font = cell->font();
  font.setPixelSize(ui::rem_px(palette, 0.75));
  if (header) font.setWeight(QFont::Medium);
  cell->setFont(font);
  cell->setStyleSheet(QStringLiteral("color: %1; background: transparent;")
                          .arg(ui::css(header ? palette.foreground : palette.muted_foreground)));
  return cell;
}

}  // namespace quarnel::app::crawl
