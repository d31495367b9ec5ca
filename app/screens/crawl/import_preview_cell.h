// One cell of the data-import dialog's preview grid, for the header row
// (the file's column names) and the data rows alike.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::crawl {

// A header cell's number is its column; a data cell's is row × 1000 + column,
// rows counted in the grid, where the header row is row 0.
std::uint64_t preview_cell_number(bool header, std::uint64_t row, std::uint64_t column);
// One text per preview column; a short row gets empty texts at its end.
std::vector<std::string> preview_row_texts(const std::vector<std::string>& row, std::size_t columns);

// "import-cell-<number>", 90 px wide, 0.75 rem, its whole text as its
// tooltip; a header cell in medium weight and the text colour, a data cell
// in the muted one.
QWidget* import_column_cell(const QString& text, bool header, std::uint64_t number, const ui::UiPalette& palette,
                            QWidget* parent = nullptr);

}  // namespace quarnel::app::crawl
