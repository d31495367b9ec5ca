/*
 * Turns loaded import rows into cell texts and fits a column's width to them. Columns 0 to 2 are
 * fixed; from 3 on, the column minus 3 is the index among the imported values, a mapping the text
 * and width functions share. imported_row_cell_text() supplies both the text shown and the text
 * measured, so widths follow what the cells read.
 */
#include "app/screens/crawl/imported_cells.h"

#include <QFontMetricsF>
#include <algorithm>
#include <cmath>

#include "app/i18n/translate.h"
#include "app/screens/crawl/side/imported_delegate.h"
#include "core/url/iri_form.h"

namespace quarnel::app::crawl {
namespace {

// A rem of 16 gives 14 px.
QFont measuring_font(const QFont& font, double rem) {
  QFont f = font;
  f.setPixelSize(static_cast<int>(std::lround(rem * 0.875)));
  return f;
}

float text_width(const std::string& text, const QFontMetricsF& metrics) {
  return static_cast<float>(metrics.horizontalAdvance(QString::fromStdString(text)));
}

}  // namespace

std::string imported_row_cell_text(const store::ImportedRow& row, std::uint64_t column, std::size_t imported) {
  switch (std::min<std::uint64_t>(column, 3)) {
    case 0: return core::iri_form(row.url);
    case 1: return translate(row.matched ? "crawl.imported.state.matched" : "crawl.imported.state.not_in_crawl").str();
    case 2: return row.source;
    default:
      if (imported < row.values.size() && !row.values[imported].text.empty()) return row.values[imported].text;
      return "\u2013";
  }
}

float imported_header_width(std::uint64_t column, const std::vector<store::ImportColumn>& columns, const QFont& font,
                            double rem) {
  // Column 5 becomes kind 3 with imported index 2.
  const auto kind = static_cast<std::uint8_t>(std::min<std::uint64_t>(column, 3));
  const std::string label = screens::imported_column_label(kind, column >= 3 ? column - 3 : 0, columns);
  return screens::header_width_of(text_width(label, QFontMetricsF(measuring_font(font, rem))));
}

std::optional<std::string> imported_cell_text(const LoadedImportedRows& rows, std::uint64_t row, std::uint64_t column) {
  const auto it = rows.find(row);
  // An entry holding a null pointer counts as not loaded, just like a missing one.
  if (it == rows.end() || !it->second) return std::nullopt;
  return imported_row_cell_text(*it->second, column, column >= 3 ? column - 3 : 0);
}

std::optional<float> imported_content_width(const LoadedImportedRows& rows,
                                            const std::vector<store::ImportColumn>& columns, std::uint64_t column,
                                            const QFont& font, double rem) {
  if (column >= columns.size() + 3) return std::nullopt;
  const QFontMetricsF metrics(measuring_font(font, rem));
  // Starting from the header's width means that an empty map still gives a result.
  float width = imported_header_width(column, columns, font, rem);
  for (const auto& [index, row] : rows) {
    if (!row) continue;
    const float measured = text_width(imported_row_cell_text(*row, column, column >= 3 ? column - 3 : 0), metrics) + 19;
    if (!std::isnan(measured)) width = std::max(width, measured);
  }
  const float largest = column == 0 ? 340.0f : column < 3 ? 200.0f : 260.0f;
  // A width of 30.2 rounds up to 31 and is raised to 48; 500.5 becomes 501 and is cut to the
  // column's largest.
  return std::min(std::max(std::ceil(width), 48.0f), largest);
}

}  // namespace quarnel::app::crawl
