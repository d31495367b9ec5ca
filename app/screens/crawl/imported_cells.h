// The cells of the crawl screen's imported-data table: the three fixed
// columns (URL, crawl state, source) and one per imported column, as plain
// texts of the rows loaded so far, and the width that fits a column to its
// header and those rows. Neither calls the backend nor changes the rows.
#pragma once

#include <QFont>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/imported_data.h"

namespace quarnel::app::crawl {

using LoadedImportedRows = std::map<std::uint64_t, std::shared_ptr<const store::ImportedRow>>;

// `column` is capped at 3; 3 reads the imported value at `imported`; an
// empty or absent value reads "–".
std::string imported_row_cell_text(const store::ImportedRow& row, std::uint64_t column, std::size_t imported);
// The header label of column `column` (the fixed ones translated, an
// imported one by its name) measured at 0.875 rem plus 37, rounded up.
float imported_header_width(std::uint64_t column, const std::vector<store::ImportColumn>& columns, const QFont& font,
                            double rem);

// None for a row not loaded yet.
std::optional<std::string> imported_cell_text(const LoadedImportedRows& rows, std::uint64_t row, std::uint64_t column);
// None for a column past the imported ones; else within [48, the column's
// largest width]: 340 for the URL, 200 for state and source, 260 imported.
std::optional<float> imported_content_width(const LoadedImportedRows& rows,
                                            const std::vector<store::ImportColumn>& columns, std::uint64_t column,
                                            const QFont& font, double rem);

}  // namespace quarnel::app::crawl
