// Text colours of the crawl screen's many small labels as a property the
// screen's one style sheet resolves ("tone"), so that rebuilding a panel
// does not parse a style sheet per label. A colour that is no theme role
// keeps a style sheet of its own.
#pragma once

#include <QColor>
#include <QLabel>
#include <QString>

#include "app/ui/ui_palette.h"

namespace quarnel::app::screens {

// The colour of the bot-hit texts and tabs: the primary in the dark theme, a
// deep amber in the light one, dark enough for 4.5:1 on a hovered tab too.
QColor bots_colour(const ui::UiPalette& palette);

void set_tone(QLabel* label, const QColor& colour, const ui::UiPalette& palette);
// A label of `rem` rem in that tone and weight.
QLabel* label_of(const QString& text, double rem, const QColor& colour, const ui::UiPalette& palette, QWidget* parent,
                 int weight = QFont::Normal);
// A fixed cell of `width` px (ui::fixed_cell) with the text of label_of.
QLabel* fixed_cell_of(const QString& text, int width, bool right_aligned, double rem, const QColor& colour,
                      const ui::UiPalette& palette, QWidget* parent);
// Marks a row whose background follows the pointer, or shows it selected.
void set_row_look(QWidget* row, bool selected);
// The rules of the tones and row looks, for the screen's style sheet.
QString tone_rules(const ui::UiPalette& palette);

}  // namespace quarnel::app::screens
