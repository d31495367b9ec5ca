// Small builders for counters and source text: four fixed count cells, a
// stat tile (label above figure) and the rows of the page-source view.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/ui/ui_palette.h"

namespace quarnel::app::ui {

// Grouped, right-aligned, 44 px; a zero is muted.
std::array<QLabel*, 4> count_cells(const std::array<std::uint64_t, 4>& counts, const UiPalette& palette,
                                   QWidget* parent = nullptr);
QWidget* stat_tile(const QString& label, const QString& value, const UiPalette& palette, QWidget* parent = nullptr);

struct SourceSpan {
  std::size_t start = 0;  // bytes, end exclusive
  std::size_t end = 0;
  std::uint8_t kind = 0;  // 0 info, 1 warning, 2 success, 3 muted
};
struct SourceLine {
  std::string text;
  std::vector<SourceSpan> spans;
  unsigned indent = 0;
};

// The line's text as rich text with its runs coloured; runs outside the
// text or out of order are clipped, never read past the end.
QString source_line_html(const SourceLine& line, const UiPalette& palette);
// One row per line while both lists last, numbered from 1; a changed line
// is tinted in the success colour.
std::vector<QWidget*> source_line_rows(const std::vector<SourceLine>& lines, const std::vector<bool>& changed,
                                       const UiPalette& palette, QWidget* parent = nullptr);

}  // namespace quarnel::app::ui
