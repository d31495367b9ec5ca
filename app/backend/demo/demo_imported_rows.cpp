/*
 * Computes imported rows on demand and stores none of them. The row number picks a page, and that
 * page number with the column's position determines each cell, so rows can be built in any order.
 */
#include "app/backend/demo/demo_imported_rows.h"

#include <cmath>
#include <cstdio>

#include "app/backend/demo/demo_site.h"
#include "app/ui/number_format.h"

namespace quarnel::app::demo {
namespace {

// Halves away from zero.
double nearest(double v) { return std::round(v); }

std::string fixed(double v, int decimals) { return ui::format_decimal_places(v, decimals); }

}  // namespace

store::ImportedCell demo_imported_value(const store::ImportColumn& column, std::size_t position,
                                        const std::string& url, std::uint64_t g) {
  if (position == 0) return {url, std::nullopt};
  if (!column.numeric) {
    // Changes every eight pages: g 0 to 7 gives brand, 8 to 15 organic, 16 to 23 blog, then brand
    // again.
    static constexpr std::string_view kWords[] = {"brand", "organic", "blog"};
    return {std::string(kWords[(g >> 3) % 3]), std::nullopt};
  }
  const std::uint64_t h = mix64(position * 7919 + g);
  // From 0 to 999.99 in hundredths; h ending in 12345 gives 123.45.
  const double x = static_cast<double>(h % 100000) / 100.0;
  if (column.name == "CTR") {
    // Rounded before formatting so the text and the number agree; x = 123.45 gives 3.09 and
    // "3.09%".
    const double value = nearest(x / 40.0 * 100.0) / 100.0;
    return {fixed(value, 2) + "%", value};
  }
  if (column.name == "Clicks") {
    const double value = nearest(x);
    return {fixed(value, 0), value};
  }
  if (column.name == "Position") {
    const double value = nearest(x / 10.0 * 10.0 + 1.0) / 10.0;
    return {fixed(value, 1), value};
  }
  if (column.name == "Impressions") {
    const double value = nearest(x * 40.0);
    return {fixed(value, 0), value};
  }
  return {ui::format_decimal(x), x};
}

store::ImportedRow demo_imported_row(const ImportedSourceRow& source, std::uint64_t i, bool matched) {
  // Unmatched row 5 becomes page 10005.
  const std::uint64_t g = matched ? i : i + 10000;
  store::ImportedRow row;
  row.source = source.name;
  row.url = demo_page_url(demo_page(g));
  row.matched = matched;
  row.values.reserve(source.columns.size());
  for (std::size_t j = 0; j < source.columns.size(); ++j) {
    row.values.push_back(demo_imported_value(source.columns[j], j, row.url, g));
  }
  return row;
}

}  // namespace quarnel::app::demo
