// Small builders the AI pages screen's views share: text labels at a size
// in rem and their updates in place, icon labels and rows.
#pragma once

#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

#include "app/screens/ai_pages/cards_columns.h"
#include "app/ui/ui_palette.h"

class QHBoxLayout;
class QScrollArea;

namespace quarnel::app::ai_pages {

struct TextStyle {
  double rem = 0.875;
  QColor colour{};  // invalid: the foreground
  int weight = 400;
  bool monospace = false;
  bool elide = false;  // one line, cut with an ellipsis
};
QLabel* text_label(const QString& text, const TextStyle& style, const ui::UiPalette& palette,
                   QWidget* parent = nullptr);
QLabel* icon_label(std::string_view icon, double rem, const QColor& colour, const ui::UiPalette& palette,
                   QWidget* parent = nullptr);
// A label of text_label told another text in place (an eliding one cuts
// the new text to its width); the colour of text_label's style set again.
void set_label_text(QLabel* label, const QString& text);
void set_label_style(QLabel* label, const QColor& colour);
// An icon label of icon_label showing another icon or colour.
void set_icon(QLabel* label, std::string_view icon, double rem, const QColor& colour, const ui::UiPalette& palette);
// A vertical scroll area without a frame, drawn on whatever is under it;
// its content follows its width.
QScrollArea* plain_scroll(const char* id, QWidget* parent = nullptr);
// A horizontal row of children without margins.
QWidget* hbox(QWidget* parent, int spacing, QHBoxLayout** layout);

QColor tone(CellTone tone, const ui::UiPalette& palette);

// A drop-down picker's button in the theme's colours.
QWidget* themed_picker(QWidget* button, const ui::UiPalette& palette);

}  // namespace quarnel::app::ai_pages
