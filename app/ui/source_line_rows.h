// The rows of the page-source view: per line its number in a 44 px gutter
// and its text with the highlight runs in their colours, a line that only
// the rendered page has tinted in the success colour. The rows are painted
// as they scroll into view (a list view over the lines), so a page of many
// thousand lines costs no widget per line.
#pragma once

#include <QColor>
#include <QListView>
#include <QString>
#include <vector>

#include "app/ui/ui_palette.h"
#include "parse/pretty_print.h"

namespace quarnel::app::ui {

// A display line: its text, runs by byte (kinds: tag, attribute name,
// attribute value, comment) and its nesting level.
using SourceLine = parse::HighlightedLine;

// One stretch of a line's text in one colour; an invalid colour is the
// inherited text colour.
struct SourceRun {
  QString text;
  QColor colour;
  friend bool operator==(const SourceRun&, const SourceRun&) = default;
};

// The line's text cut at its runs: tags info, attribute names warning,
// attribute values success, comments muted. Runs outside the text or out of
// order are clipped, never read past the end; empty stretches are left out.
std::vector<SourceRun> source_line_runs(const SourceLine& line, const UiPalette& palette);
// The left padding of a line's text: 0.45 rem a nesting level.
int source_indent_px(const SourceLine& line, const UiPalette& palette);

// One row per line while both lists last, numbered from 1 (never grouped);
// `changed[i]` tints row i. The list owns copies of both.
QListView* source_line_rows(std::vector<SourceLine> lines, std::vector<bool> changed, const UiPalette& palette,
                            QWidget* parent = nullptr);
// A list made by source_line_rows given other lines (or a theme) in place.
void set_source_lines(QListView* list, std::vector<SourceLine> lines, std::vector<bool> changed,
                      const UiPalette& palette);

}  // namespace quarnel::app::ui
