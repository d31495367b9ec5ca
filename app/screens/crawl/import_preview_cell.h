// One cell of the data-import dialog's preview grid, for the header row
// (the file's column names) and the data rows alike.
#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::crawl {

// A header cell's number is its column; a data cell's is row × 1000 + column,
// rows counted in the grid, where the header row is row 0.
std::uint64_t preview_cell_number(bool header, std::uint64_t row, std::uint64_t column);
// One text per preview column; a short row gets empty texts at its end.
std::vector<std::string> preview_row_texts(const std::vector<std::string>& row, std::size_t columns);

// "import-cell-<number>", `width_px` wide, 0.75 rem, cut with an ellipsis
// when longer and its whole text as its tooltip; a header cell in medium
// weight and the text colour, a data cell in the muted one.
inline constexpr int kPreviewCellWidth = 90;
QWidget* import_column_cell(const QString& text, bool header, std::uint64_t number, const ui::UiPalette& palette,
                            QWidget* parent = nullptr, int width_px = kPreviewCellWidth);

// Each column as wide as its widest cell: at least 90 px; the URL column up
// to 480 px, so that the addresses read whole, any other up to 200.
std::vector<int> preview_column_widths(const std::vector<std::string>& names,
                                       const std::vector<std::vector<std::string>>& rows,
                                       std::optional<std::uint64_t> url_column, const ui::UiPalette& palette);

}  // namespace quarnel::app::crawl
