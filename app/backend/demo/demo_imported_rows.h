// The rows of an imported data source in the demo, generated from the shop
// whenever they are asked for: matched row i is page i, the rows not in the
// crawl start at page 10000.
#pragma once

#include <cstdint>

#include "app/backend/backend.h"

namespace quarnel::app::demo {

store::ImportedRow demo_imported_row(const ImportedSourceRow& source, std::uint64_t i, bool matched);
// The cell of column `position` on page g; the first column is the URL.
store::ImportedCell demo_imported_value(const store::ImportColumn& column, std::size_t position,
                                        const std::string& url, std::uint64_t g);

}  // namespace quarnel::app::demo
